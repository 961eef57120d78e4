#pragma once

#include <optional>

#include "base/files.hpp"

// Each run prints one line per file and a summary. A bad file is named on standard error and the
// others are still done; a failure is what keeps the run from starting.
namespace velka::dxforge {

enum class ExitCode { Done = 0, Failed = 1, NothingConverted = 4 };

// A container is a zip archive with every byte inverted.
Result<ExitCode> unpack_container(const fs::path& container, const fs::path& folder);

// Converts the binary drawings in and below `source` to the same places below `destination`.
Result<ExitCode> convert_dir(const fs::path& source, const fs::path& destination);

// Both, in `workdir` or else in "<stem>_out" beside the container.
Result<ExitCode> run_pipeline(const fs::path& container, const std::optional<fs::path>& workdir);

}  // namespace velka::dxforge

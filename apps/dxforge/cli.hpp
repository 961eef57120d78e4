#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace velka::dxforge {

enum class CliCommand { Unpack, Convert, Pipeline };

struct Cli {
    CliCommand command;
    std::filesystem::path src;
    std::optional<std::filesystem::path> dst;  // only the pipeline's work folder may be missing
    // The watcher names the order; no run looks at it.
    std::optional<std::string> order_dir;
};

// `arguments` are without the program's name. Help, the version and usage errors are printed here,
// and give the exit code in place of a command.
tl::expected<Cli, int> parse_cli(std::vector<std::string> arguments);

}  // namespace velka::dxforge

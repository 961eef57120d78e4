#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json_fwd.hpp"
#include "base/result.hpp"

// What the launcher hands over at the start: a command line that names a document.
namespace velka::dialpop {

struct LaunchOptions {
    bool help = false;
    std::string config_path;
};

// `arguments` are those after the program's name.
Result<LaunchOptions> parse_arguments(std::span<const std::string> arguments);

// JSON in UTF-8, else GBK, else Latin-1, without a byte-order mark.
std::optional<Json> parse_document(std::string_view bytes);

// Null, false, zero, or a text, list or object with nothing in it.
bool is_empty_or_false(const Json& document);

// Run from there, the menu stays alive after a click on its centre.
bool is_temporary_folder(const std::filesystem::path& folder);

}  // namespace velka::dialpop

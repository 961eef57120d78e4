#pragma once

#include <map>
#include <string>

#include "base/json.hpp"

// How tests talk to a stand-in: the line ["name", argument...] on its standard input is answered by
// {"reply": value} or {"error": text} on its standard output.
namespace velka::rig {

using CommandTable = std::map<std::string, Json (*)(const Json& arguments)>;

void answer_command(const CommandTable& table, const std::string& line);

}  // namespace velka::rig

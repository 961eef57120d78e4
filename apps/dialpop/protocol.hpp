#pragma once

#include <string>
#include <string_view>

#include "base/json_fwd.hpp"

// The launcher writes one command on each line and reads one event or note on each line.
namespace velka::dialpop {

enum class CommandKind { DebugOn, DebugOff, Show, Hide, Exit, Reposition, Scale, Unknown };

struct RadialCommand {
    CommandKind kind = CommandKind::Unknown;
    // Of a Scale command; 0, which no menu takes, where its number cannot be read.
    double scale = 0;
};

// `line` has been trimmed. Commands are case-sensitive.
RadialCommand parse_command(std::string_view line);

// What follows "SELECTED:": one line of ASCII, with a blank after each comma and colon.
std::string selection_text(const Json& value);

}  // namespace velka::dialpop

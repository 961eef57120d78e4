#include "tests/rig/commands.hpp"

#include "base/log.hpp"

namespace velka::rig {

void answer_command(const CommandTable& table, const std::string& line) {
    Json answer;
    try {
        Json arguments = parse_json(line).value();
        const auto command = table.at(arguments.at(0));
        arguments.erase(0);
        answer["reply"] = command(arguments);
    } catch (const std::exception& error) {
        answer["error"] = fmt::format("{}: {}", line, error.what());
    }
    print_line("{}", compact_json(answer));
}

}  // namespace velka::rig

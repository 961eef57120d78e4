// The rig's operator as a program, for tests that run outside Wine.

#include "os/process.hpp"
#include "os/window_info.hpp"
#include "tests/rig/commands.hpp"
#include "tests/rig/operator.hpp"

namespace velka::rig {
namespace {

std::string first_text(const Json& arguments) {
    return arguments.at(0);
}

const CommandTable COMMANDS = {
    {"play", [](const Json& arguments) { return play(first_text(arguments)), Json(); }},
    {"type", [](const Json& arguments) { return type(first_text(arguments)), Json(); }},
    {"held_keys", [](const Json&) { return Json(held_keys()); }},
    {"use_tray",
     [](const Json& arguments) { return Json(use_tray(first_text(arguments), arguments.at(1))); }},
    {"is_visible",
     [](const Json& arguments) { return Json(visible_window(first_text(arguments)) != nullptr); }},
    {"close_window",
     [](const Json& arguments) {
         HWND window = visible_window(first_text(arguments));
         return Json(window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0));
     }},
    {"programs",
     [](const Json&) {
         Json names = Json::array();
         for (const auto& process : os::running_processes()) names.push_back(process.image_name);
         return names;
     }},
};

}  // namespace
}  // namespace velka::rig

int wmain() {
    velka::os::LineReader input(GetStdHandle(STD_INPUT_HANDLE));
    while (const auto line = input.next()) velka::rig::answer_command(velka::rig::COMMANDS, *line);
    return 0;
}

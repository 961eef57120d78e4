#include "tests/rig/target.hpp"

#include "base/text.hpp"
#include "tests/rig/wait.hpp"

namespace velka::rig {

Target::Target(std::string_view file, std::vector<std::string> arguments)
    : program_(standin_file(file), std::move(arguments)) {
    bring_to_front();
}

Target Target::bystander(const std::string& title) {
    return {"Bystander.exe", {title}};
}

Json Target::exchange(const Json& command) const {
    auto next_line = program_.lines().size();
    program_.send_line(compact_json(command));
    std::optional<Json> reply;
    const auto answered = [&] {
        for (const auto& line : program_.lines(next_line)) {
            ++next_line;
            const Json message = parse_json(line).value_or(Json());
            if (const auto error = text_member(message, "error")) throw std::runtime_error(*error);
            if (message.contains("reply")) reply.emplace(message["reply"]);
        }
        return reply.has_value();
    };
    if (!eventually(answered)) throw std::runtime_error("no answer to " + compact_json(command));
    return *reply;
}

HWND Target::window(std::string_view title) const {
    return reinterpret_cast<HWND>(ask("window", title).get<std::uintptr_t>());
}

HWND Target::open_dialog(std::string_view title) const {
    ask("open", title);
    return window(title);
}

POINT Target::centre(std::string_view control) const {
    const Json point = ask("centre", control);
    return {point[0], point[1]};
}

std::string Target::pointer_to(POINT point) const {
    return ask("pointer_to", point.x, point.y);
}

std::vector<InputEvent> Target::events() const {
    std::vector<InputEvent> events;
    for (const auto& line : program_.lines(first_line_)) {
        const Json event = parse_json(line).value_or(Json());
        if (!event.contains("key")) continue;
        events.push_back({event["key"],
                          event["down"],
                          event["tag"],
                          {event["x"], event["y"]},
                          event["window"],
                          event["summary"],
                          Clock::time_point(Clock::duration(event["time"].get<Clock::rep>()))});
    }
    return events;
}

std::string Target::summary(bool tagged) const {
    std::vector<std::string> pieces;
    for (const auto& event : events()) {
        if ((event.tag != 0) == tagged && !event.summary.empty()) pieces.push_back(event.summary);
    }
    return replace_all(join(pieces, " "), "\" \"", "");
}

}  // namespace velka::rig

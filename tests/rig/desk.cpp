#include "tests/rig/desk.hpp"

#include "base/text.hpp"
#include "config/named_coordinates.hpp"
#include "config/settings.hpp"
#include "os/window_info.hpp"

namespace velka::rig {
namespace {

constexpr std::pair<const char*, const char*> CONTROLS[] = {
    {"尺寸宽度", "width"}, {"高度编辑框", "height"}, {"深度编辑框", "depth"}, {"常用_删除", "ok"}};

constexpr auto RETRY_AFTER = 3s;

// Throws, as no later step of the test could succeed.
void await(std::string_view what, const std::function<bool()>& condition) {
    if (!eventually(std::cref(condition)))
        throw std::runtime_error(fmt::format("waited in vain for {}", what));
}

}  // namespace

Desk::Desk() {
    LONG index = 0;
    for (const auto& coordinate : config::named_coordinates()) {
        points_[std::string(coordinate.name)] = {10 + index % 10 * 20, 10 + index / 10 * 20};
        ++index;
    }
    for (const auto& [name, control] : CONTROLS) points_.at(name) = target_.centre(control);

    Json coordinates;
    for (const auto& [name, point] : points_) coordinates[name] = {point.x, point.y};
    velka_.write_json("coordinates.json", {{"coordinates", coordinates}});
    velka_.write_json("hotkeys.json", config::default_settings());
    velka_.add_standin("bridge64.exe", "bin/bridge64.exe");
}

void Desk::TearDown() {
    EXPECT_BECOMES(held_keys(), "");
    EXPECT_SOON(mouse_is_free());
    // So that one failure does not spoil the tests after it.
    if (const auto held = held_keys(); !held.empty()) play("-" + replace_all(held, " ", " -"));
}

void Desk::set_setting(const char* key, const Json& value) const {
    velka_.patch_json("hotkeys.json", {{config::GLOBAL_SETTINGS, {{key, value}}}});
}

void Desk::save_action(const std::string& name, std::string_view steps, const Json& hotkey) const {
    velka_.write_json("actions/" + name + ".json",
                      {{"name", name}, {"hotkey", hotkey}, {"actions", parse_json(steps).value()}});
}

void Desk::lose_coordinate(const std::string& name) const {
    velka_.patch_json("coordinates.json", {{"coordinates", {{name, nullptr}}}});
}

void Desk::start() {
    play(target_.pointer_to(RESTING_POINT));
    if (target_.ask("caps_lock")) play("CapsLock");
    await("Caps Lock off", [&] { return !target_.ask("caps_lock"); });
    desktop_.emplace(velka_.start_desktop());
    // It goes on once the target is bound and known to have the focus.
    await("Caps Lock on", [&] { return target_.ask("caps_lock").get<bool>(); });
    play_until("+Shift F3 F4 -Shift", "文本调试已开启");
    await("F4", [&] { return contains(target_.passed_through(), "F4"); });
    target_.clear();
}

void Desk::play_until(std::string_view script, std::string_view text) const {
    const int before = desktop_->count(text);
    play(script);
    await(text, [&] { return desktop_->count(text) > before; });
}

void Desk::repeat_until(std::string_view script, std::string_view text) const {
    const int before = desktop_->count(text);
    await(text, [&] {
        play(script);
        return eventually([&] { return desktop_->count(text) > before; }, RETRY_AFTER);
    });
}

void Desk::play_job(std::string_view script, std::string_view job) const {
    play_until(script, fmt::format("[action_queue] ✓ {}", job));
}

HWND Desk::open_dialog(const std::string& title) const {
    HWND dialog = target_.open_dialog(title);
    // A window's details are logged at every sorting, and the next one begins after this has ended.
    const auto details = fmt::format("窗口详情: 句柄={} ", os::handle_text(dialog));
    await(details, [&] { return desktop_->count(details) >= 2; });
    return dialog;
}

void Desk::switch_to(const Target& program) const {
    const auto* const change =
        &program == &target_ ? "[事件消费] 焦点进入Velka" : "[事件消费] 离开Velka";
    program.bring_to_front();
    await(change, [&] {
        auto lines = desktop_->lines();
        std::erase_if(lines, [](const auto& line) { return !contains(line, "Velka | "); });
        return !lines.empty() && contains(lines.back(), change);
    });
}

std::string Desk::received() const {
    std::vector<std::string> words;
    const auto all = target_.received();
    for (const auto word : split(all, " ")) {
        if (!word.ends_with("CapsLock") && word != key_name(VK_NUMLOCK)) words.emplace_back(word);
    }
    auto text = join(words, " ");
    for (const auto& [name, point] : points_) {
        text = replace_all(text, fmt::format("Left({},{})", point.x, point.y), name);
    }
    int key = VK_NUMPAD0;
    for (const char sign : std::string_view("0123456789*+,-./")) {
        text = replace_all(text, key_name(key++), {std::string{'#', sign}});
    }
    return text;
}

void Desk::expect_received(const std::string& expected) {
    EXPECT_BECOMES(received(), expected);
    EXPECT_BECOMES(held_keys(), "");
    target_.clear();
}

int Desk::posted_clicks(const std::string& name) const {
    const POINT point = points_.at(name);
    return static_cast<int>(std::ranges::count_if(target_.events(), [&](const InputEvent& event) {
        return event.down && event.key == "Left" && event.point.x == point.x &&
               event.point.y == point.y;
    }));
}

HWND Desk::input_box() {
    return visible_window("VelkaFloatingInput");
}

std::string Desk::input_box_text() {
    wchar_t text[256] = {};
    SendMessageW(GetWindow(input_box(), GW_CHILD), WM_GETTEXT, std::size(text),
                 reinterpret_cast<LPARAM>(text));
    return to_utf8(text);
}

}  // namespace velka::rig

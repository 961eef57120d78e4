#include <string_view>

#include "base/thread.hpp"
#include "dlls/dialring/dialring.hpp"
#include "dlls/dialring/menu_process.hpp"
#include "dlls/dialring/menu_settings.hpp"

struct RadialHandle {
    explicit RadialHandle(std::string_view config_path) : settings(config_path, callbacks) {}

    velka::dialring::Callbacks callbacks;
    velka::dialring::MenuSettings settings;
    velka::dialring::MenuProcess process{callbacks};
};

namespace {

std::string_view text_of(const char* text) {
    return text != nullptr ? text : "";
}

// 1 when there is a handle and `body` ran to its end.
int act(const RadialHandle* handle, auto body) {
    return handle != nullptr && velka::run_guarded("dialring", body) ? 1 : 0;
}

// 1 when there is a handle and `body` answered true.
int ask(const RadialHandle* handle, auto body) {
    bool answer = false;
    act(handle, [&] { answer = body(); });
    return answer ? 1 : 0;
}

}  // namespace

RadialHandle* radial_create(const char* config_path) {
    RadialHandle* handle = nullptr;
    velka::run_guarded("dialring", [&] { handle = new RadialHandle(text_of(config_path)); });
    return handle;
}

void radial_destroy(RadialHandle* handle) {
    radial_close(handle);
    delete handle;
}

void radial_set_on_selected(RadialHandle* handle, RadialSelectedFn callback) {
    act(handle, [&] { handle->callbacks.on_selected.set(callback); });
}

void radial_set_on_cancel(RadialHandle* handle, RadialCancelFn callback) {
    act(handle, [&] { handle->callbacks.on_cancel.set(callback); });
}

void radial_set_on_log(RadialHandle* handle, RadialLogFn callback) {
    act(handle, [&] { handle->callbacks.on_log.set(callback); });
}

void radial_set_on_state_change(RadialHandle* handle, RadialStateFn callback) {
    act(handle, [&] { handle->callbacks.on_state_change.set(callback); });
}

int radial_load_config(RadialHandle* handle) {
    return act(handle, [&] { handle->settings.load_radial_config(); });
}

void radial_add_action(RadialHandle* handle, const char* file, const char* name) {
    act(handle, [&] { handle->settings.add_action(text_of(file), text_of(name)); });
}

void radial_clear_actions(RadialHandle* handle) {
    act(handle, [&] { handle->settings.clear_actions(); });
}

int radial_set_actions_from_json(RadialHandle* handle, const char* json) {
    return ask(handle, [&] { return handle->settings.set_actions_from_json(text_of(json)); });
}

void radial_set_sector_icon(RadialHandle* handle, int sector, const char* path) {
    act(handle, [&] { handle->settings.set_sector_icon(sector, text_of(path)); });
}

int radial_set_sector_icons_from_json(RadialHandle* handle, const char* json) {
    return ask(handle, [&] { return handle->settings.set_sector_icons_from_json(text_of(json)); });
}

void radial_set_debug_mode(RadialHandle* handle, int on) {
    act(handle, [&] { handle->settings.set_debug_mode(on != 0); });
}

int radial_show(RadialHandle* handle) {
    return ask(handle, [&] {
        handle->settings.load_radial_config();
        if (handle->process.running()) return handle->process.write_command_line("SHOW");
        return handle->process.launch(handle->settings.launch_config());
    });
}

int radial_hide(RadialHandle* handle) {
    return radial_send_command(handle, "HIDE");
}

void radial_close(RadialHandle* handle) {
    act(handle, [&] { handle->process.close(); });
}

int radial_send_command(RadialHandle* handle, const char* line) {
    return ask(handle, [&] { return handle->process.write_command_line(text_of(line)); });
}

int radial_is_visible(RadialHandle* handle) {
    return ask(handle, [&] { return handle->process.visible(); });
}

int radial_is_active(RadialHandle* handle) {
    return ask(handle, [&] { return handle->process.active(); });
}

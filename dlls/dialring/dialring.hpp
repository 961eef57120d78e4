#pragma once

// dialring.dll puts the ring menu on the screen for any program and reports the operator's choice.
//
// Texts handed in are UTF-8, and null counts as empty. Results are 1 or 0; a null handle gives 0.
// Calls on one handle come from one thread at a time. Set the callbacks before the first show:
// they run on the library's reader thread (the log callback also on the caller's), their texts
// last for the call only, and they must not show, close or destroy their own handle.
extern "C" {

struct RadialHandle;

// The chosen action as JSON, in ASCII.
using RadialSelectedFn = void (*)(const char* json);
using RadialCancelFn = void (*)();
// The library's own words are in code page 936; what it quotes keeps its bytes.
using RadialLogFn = void (*)(const char* text);
// The key is "menu_visible", "canceled" or "is_active".
using RadialStateFn = void (*)(const char* key, int value);

// An empty path means "radial_menu_config.json" beside the host. A missing file is created.
RadialHandle* radial_create(const char* config_path);
void radial_destroy(RadialHandle* handle);

void radial_set_on_selected(RadialHandle* handle, RadialSelectedFn callback);
void radial_set_on_cancel(RadialHandle* handle, RadialCancelFn callback);
void radial_set_on_log(RadialHandle* handle, RadialLogFn callback);
void radial_set_on_state_change(RadialHandle* handle, RadialStateFn callback);

// What these set reaches the menu program only when it is started.
int radial_load_config(RadialHandle* handle);
void radial_add_action(RadialHandle* handle, const char* file, const char* name);
void radial_clear_actions(RadialHandle* handle);
// An array of paths, or of objects with "file" and "name".
int radial_set_actions_from_json(RadialHandle* handle, const char* json);
void radial_set_sector_icon(RadialHandle* handle, int sector, const char* path);
// Paths by sector, as an object or an array.
int radial_set_sector_icons_from_json(RadialHandle* handle, const char* json);
void radial_set_debug_mode(RadialHandle* handle, int on);

// Starts the menu program, or tells the running one to show itself.
int radial_show(RadialHandle* handle);
int radial_hide(RadialHandle* handle);
// Ends the menu program; a later show starts another.
void radial_close(RadialHandle* handle);
int radial_send_command(RadialHandle* handle, const char* line);
int radial_is_visible(RadialHandle* handle);
int radial_is_active(RadialHandle* handle);
}

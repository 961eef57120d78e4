#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "base/log.hpp"

// The process-wide switches and numbers. Each is one atomic cell, so hook procedures may read them.
namespace velka::state {

// --- Diagnostics

// Most diagnostic lines are written only while this is on; the most detailed need DEBUG_MODE too.
inline std::atomic<bool> TEXT_DEBUG = false;
inline std::atomic<bool> DEBUG_MODE = false;

// log_line, while TEXT_DEBUG is on.
template <typename... Args>
void log_debug(fmt::format_string<Args...> format, Args&&... args) {
    if (TEXT_DEBUG) log_line(format, std::forward<Args>(args)...);
}

// log_line, while DEBUG_MODE is on.
template <typename... Args>
void log_verbose(fmt::format_string<Args...> format, Args&&... args) {
    if (DEBUG_MODE) log_line(format, std::forward<Args>(args)...);
}

// log_line, while both switches are on.
template <typename... Args>
void log_trace(fmt::format_string<Args...> format, Args&&... args) {
    if (DEBUG_MODE) log_debug(format, std::forward<Args>(args)...);
}

// --- The target and its focus

inline std::atomic<HWND> TARGET_HWND = nullptr;
inline std::atomic<bool> TARGET_FOCUSED = true;
inline std::atomic<bool> LEFT_TARGET = false;
// The focus is followed through window events rather than by polling.
inline std::atomic<bool> EVENT_DRIVEN_HOTKEYS = false;
inline std::atomic<bool> HOOK2_ACTIVE = false;
// Until then (unix_time_ms) focus changes are taken to come from our own activation.
inline std::atomic<std::uint64_t> SELF_ACTIVATION_UNTIL_MS = 0;
inline std::atomic<bool> EXCLUDE_WINDOWS_CHANGED = false;

// --- The physical mouse

inline std::atomic<bool> MOUSE_BLOCK_ACTIVE = false;
// When (monotonic_ms) the main loop releases the block by force; 0 for never.
inline std::atomic<std::uint64_t> MOUSE_BLOCK_DEADLINE_MS = 0;
// Counts the blocks, so that the end of an old one does not release a newer one.
inline std::atomic<std::uint64_t> MOUSE_BLOCK_TOKEN = 0;
inline std::atomic<bool> RIGHT_BUTTON_HELD = false;
// The held right button has served another purpose, so its release is no right click.
inline std::atomic<bool> RIGHT_CLICK_CONSUMED = false;

// --- Hotkeys and gestures

// An Alt+click is under way: no hotkey fires until Alt is released.
inline std::atomic<bool> skip_hotkeys = false;
// The batch-attribute window is up: digit keys stand for preset texts.
inline std::atomic<bool> DIGIT_CAPTURE_ACTIVE = false;
// A chord or Alt+click is on its way to its handler; until then no other one is reported.
inline std::atomic<bool> chord_pending = false;
// X2 is held as a modifier: letter keys are its combos, not hotkeys.
inline std::atomic<bool> X2_MIDDLE_MODE = false;
// X1 is not armed yet: its next press only clears this.
inline std::atomic<bool> CAPS_CHECK = true;

// --- Our own windows

inline std::atomic<bool> OVERLAY_ACTIVE = false;
inline std::atomic<bool> RADIAL_ACTIVE = false;
// The ring menu's program while it runs, else 0.
inline std::atomic<DWORD> RING_PROCESS_ID = 0;
// One of the shell's windows is open.
inline std::atomic<bool> HOTKEYS_PAUSED = false;

// --- Caps Lock

// Caps Lock follows the focus.
inline std::atomic<bool> auto_caps = true;
// With auto_caps, Caps Lock goes off when the focus leaves the target.
inline std::atomic<bool> off_safe = true;
// The foreground window is one that keeps Caps Lock on.
inline std::atomic<bool> skip_turn_off_caps = false;

// --- Settings

inline std::atomic<bool> SEARCH_DROPDOWN = true;
inline std::atomic<bool> CENTER_ATTRIBUTE_WINDOW = true;
// While off, every window gets the factor 1.
inline std::atomic<bool> SPEED_ENABLED = true;
// The factor where no speed window matches.
inline std::atomic<double> USER_SPEED_FACTOR = 1.0;

}  // namespace velka::state

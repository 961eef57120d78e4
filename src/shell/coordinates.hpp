#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "config/coordinates.hpp"
#include "win/target_finder.hpp"

namespace velka::shell {

// The shell's own copy of coordinates.json, which the pages edit, and the window that it is for.
class CoordinateState {
public:
    // Takes the default profile when the file cannot be read or parsed.
    void load();
    // A file that `load` could not use is first copied to a name ending in ".bad".
    Result<> save();

    // Whether any coordinate is other than (0, 0).
    [[nodiscard]] bool has_any_point() const;
    // Null when nothing is saved under the key.
    [[nodiscard]] const Json& window_position(std::string_view key) const;

    // The target's main window, or null: the engine's if it has one.
    HWND find_target_window();
    // The same by a fresh search.
    HWND bind_target();
    // What either of them found last; it may be gone.
    [[nodiscard]] HWND bound_target() const { return finder_.cached(); }

    config::CoordinateProfile profile;

private:
    bool file_unusable_ = false;
    win::TargetFinder finder_;
};

// What can be used of an entry of window_positions.
struct SavedGeometry {
    std::optional<POINT> position;
    std::optional<SIZE> size;
};
SavedGeometry saved_geometry(const Json& entry);

}  // namespace velka::shell

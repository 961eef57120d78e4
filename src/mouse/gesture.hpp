#pragma once

#include <windows.h>

#include <cstdint>

namespace velka::mouse {

enum class GestureKind : std::uint8_t {
    LeftOrRightDown,  // comes before any other gesture of the same press
    LeftUp,
    MiddleShort,
    MiddleModeOn,
    MiddleModeOff,
    X1Short,
    X1Long,
    X2Short,
    X2Long,
    X2MiddleModeOn,
    X2MiddleModeOff,
    RightEnter,
    ChordLeftRight,
    ChordRightLeft,
    AltLeft,
    AltRight,
    ComboShort,  // W, A, S, D, E or Q during a middle mode
    ComboLong,
};

struct MouseGesture {
    GestureKind kind = GestureKind::LeftUp;
    char key = 0;  // a combo's letter, in lower case
    // The window in front at the edge that made the gesture, which it was meant for however late
    // it is taken.
    HWND foreground = nullptr;

    bool operator==(const MouseGesture&) const = default;
};

}  // namespace velka::mouse

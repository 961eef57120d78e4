#pragma once

#include <cstdint>

#include "state/hook_event.hpp"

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
    // Whom the edge that made the gesture was meant for, as it was judged when it happened.
    state::Recipient recipient = state::Recipient::Elsewhere;

    bool operator==(const MouseGesture&) const = default;
};

}  // namespace velka::mouse

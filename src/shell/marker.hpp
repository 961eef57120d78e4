#pragma once

#include <windows.h>

#include "base/clock.hpp"

// The circle that flashes where a coordinate was captured, or where a stored one lies.
namespace velka::shell {

struct MarkerRequest {
    POINT point;  // on the screen
    int size;
    COLORREF colour;  // not black, which is the transparent colour
    Millis duration;
};

struct MarkerFrame {
    float scale;  // of the radius
    BYTE alpha;
};

// It grows during the first fifth of its time and shrinks during the rest.
MarkerFrame marker_frame(Millis elapsed, Millis duration);

// Returns at once; the marker lives on a thread of its own and takes neither focus nor clicks.
void show_marker(const MarkerRequest& request);

}  // namespace velka::shell

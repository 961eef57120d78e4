#pragma once

#include <string>

namespace velka::hotkey {

// A binding that fired, or a digit captured for the batch-attribute window.
struct HotkeyHit {
    std::string hotkey;
    std::string function;
    std::string category;
    bool repeat = false;  // the key is being held, and this press is the keyboard's own repeat
};

}  // namespace velka::hotkey

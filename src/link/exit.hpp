#pragma once

#include "base/clock.hpp"

// The ways in which the server ends the program.
namespace velka::link {

// Lets go of whatever a running action holds down, and ends the process.
[[noreturn]] void exit_now(int code);
// With the code 0. Returns at once, and cannot be called off.
void exit_after_delay(Clock::duration delay = 3s);

}  // namespace velka::link

#include "link/exit.hpp"

#include "base/thread.hpp"
#include "os/system.hpp"
#include "state/slots.hpp"

namespace velka::link {

void exit_now(int code) {
    state::release_input();
    os::exit_process(code);
}

void exit_after_delay(Clock::duration delay) {
    const auto started = start_detached("velka-exit", [delay] {
        sleep_for(delay);
        exit_now(0);
    });
    if (!started) exit_now(0);
}

}  // namespace velka::link

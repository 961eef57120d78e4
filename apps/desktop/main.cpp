#include "base/thread.hpp"
#include "os/system.hpp"
#include "radial/radial_process.hpp"
#include "runner/engine.hpp"

int wmain() {
    velka::set_thread_name("velka-engine");
    velka::runner::run_engine();
    velka::radial::cleanup_child_processes();
    velka::os::exit_process(0);
}

#include "apps/desktop/prerequisites.hpp"
#include "os/system.hpp"
#include "shell/run.hpp"
#include "shell/single_instance.hpp"

int wmain() {
    using namespace velka;

    os::take_nothing_from_where_it_was_started();
    if (desktop::hand_over_to_elevated_copy()) return 0;
    if (!shell::claim_single_instance()) return 0;
    desktop::warn_of_a_changeable_program_folder();
    if (!desktop::ensure_webview2_runtime()) return 1;
    shell::run();
}

#include "apps/desktop/prerequisites.hpp"
#include "shell/run.hpp"
#include "shell/single_instance.hpp"

int wmain() {
    using namespace velka;

    if (desktop::hand_over_to_elevated_copy()) return 0;
    desktop::forget_what_the_environment_would_steer();
    if (!shell::claim_single_instance()) return 0;
    desktop::warn_of_a_changeable_program_folder();
    if (!desktop::ensure_webview2_runtime()) return 1;
    shell::run();
}

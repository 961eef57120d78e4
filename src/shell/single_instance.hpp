#pragma once

namespace velka::shell {

// True for the first instance, which stays that until it ends. A later one wakes the first.
bool claim_single_instance();

// From now on, each later start is answered with a toast.
void listen_for_later_starts();

}  // namespace velka::shell

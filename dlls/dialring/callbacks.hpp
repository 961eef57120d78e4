#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "dlls/dialring/dialring.hpp"
#include "os/code_page.hpp"

namespace velka::dialring {

// One of the host's functions; calling one that is not set does nothing.
template <typename Function>
class Callback {
public:
    void set(Function function) { function_ = function; }
    void operator()(auto... arguments) const {
        if (const Function function = function_) function(arguments...);
    }

private:
    std::atomic<Function> function_ = nullptr;
};

struct Callbacks {
    Callback<RadialSelectedFn> on_selected;
    Callback<RadialCancelFn> on_cancel;
    Callback<RadialLogFn> on_log;
    Callback<RadialStateFn> on_state_change;

    // Logs the library's own `words` in code page 936, followed by `quoted` as it is.
    void report(std::string_view words, std::string_view quoted = {}) const {
        on_log(os::encode_code_page(os::GBK, words).append(quoted).c_str());
    }
};

}  // namespace velka::dialring

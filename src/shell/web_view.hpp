#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velka::shell {

// Where the browser runtime is installed for all users, as the machine's registry names it (its
// folder and version): the only one that an elevated program takes, as one installed for the
// operator alone lies in the operator's folders, and the loader would bring its code in. Nothing
// when there is none.
std::optional<std::filesystem::path> machine_wide_runtime();
// Whether a runtime is installed that this program takes, elevated or not.
bool runtime_installed(bool elevated);

// A WebView2 that fills a window and shows one of the embedded pages. It is built in the
// background; what is asked of it before that is dropped. For the user-interface thread only.
class WebView {
public:
    struct Options {
        std::string page;  // "coord.html"
        bool transparent = false;
        // Both are called from inside the runtime, where no dialog may open and the view may not
        // be destroyed: they should only queue their work.
        std::function<void(std::string)> on_message;  // from a page of our own origin
        std::function<void(const CommonError&)> on_failure;
    };

    static Result<WebView> create(HWND parent, Options options);

    WebView() = default;

    void fit_to_parent() const;
    void notify_parent_moved() const;
    void take_focus() const;
    void post_json(std::string_view json) const;
    void run_script(std::string_view script) const;

private:
    struct State;

    std::shared_ptr<State> state_;
};

}  // namespace velka::shell

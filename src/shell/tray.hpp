#pragma once

#include <memory>

#include "os/tray.hpp"

namespace velka::shell {

struct App;

// Its quit item ends this thread's message loop.
Result<std::unique_ptr<os::TrayIcon>> build_tray(App& app);

}  // namespace velka::shell

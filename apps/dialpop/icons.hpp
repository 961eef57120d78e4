#pragma once

#include <QIcon>
#include <QPixmap>
#include <map>

#include "apps/dialpop/menu_config.hpp"

namespace velka::dialpop {

// Pictures by global sector index.
using IconCache = std::map<int, QPixmap>;

// An icon that cannot be loaded is left out, and mentioned in the debug log at most.
IconCache preload_icons(const MenuConfig& config);

QIcon draw_tray_icon();

}  // namespace velka::dialpop

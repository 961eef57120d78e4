#include "apps/dialpop/icons.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "apps/dialpop/debug_log.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "os/system.hpp"

namespace velka::dialpop {
namespace {

// Returns what the debug log should say about it.
std::string load_icon(const std::string& path, int index, IconCache& cache) {
    // Even asking whether a file of the network exists would connect to its host.
    if (!os::lies_on_local_drive(to_path(path)))
        return "DEBUG: 图标不在本机磁盘上，不加载: " + path;
    if (!path_exists(to_path(path))) return "DEBUG: 图标文件不存在: " + path;
    QPixmap picture(QString::fromStdString(path));
    if (picture.isNull())
        return fmt::format("DEBUG: 图标加载失败: {} (QPixmap.isNull()返回True)", path);
    picture.setDevicePixelRatio(QGuiApplication::primaryScreen()->devicePixelRatio());
    cache[index] = picture;
    return fmt::format("DEBUG: 已加载图标: {} -> 扇形{}", path, index);
}

}  // namespace

IconCache preload_icons(const MenuConfig& config) {
    IconCache cache;
    for (const SectorIcon& icon : config.sector_icons) {
        const auto index = parse_number<int>(trim(icon.index_text));
        if (!index || !icon.is_text) {
            log_to_file(fmt::format("DEBUG: 加载图标失败 {}: {}", icon.path,
                                    index ? "路径不是文本" : "扇形序号不是整数"));
            continue;
        }
        const auto outcome = load_icon(icon.path, *index, cache);
        if (config.debug_mode) log_to_file(outcome);
    }
    return cache;
}

QIcon draw_tray_icon() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(59, 154, 237));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(4, 4, 24, 24);
    painter.end();
    return picture;
}

}  // namespace velka::dialpop

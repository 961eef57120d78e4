#pragma once

#include <QWidget>
#include <optional>

#include "apps/dialpop/geometry.hpp"
#include "apps/dialpop/icons.hpp"
#include "apps/dialpop/menu_config.hpp"

namespace velka::dialpop {

// Everything that the menu looks like at one moment.
struct MenuState {
    MenuConfig config;
    MenuGeometry geometry;
    IconCache icon_cache;
    std::optional<SectorKey> hovered_sector;
    Point mouse_pos;
};

inline QPoint to_qt(Point point) {
    return {point.x, point.y};
}
inline Point from_qt(QPoint point) {
    return {point.x(), point.y()};
}

// Paints the menu. Pointer and key events pass through it to the window.
class RadialMenuWidget : public QWidget {
public:
    // `menu` must outlive every paint.
    explicit RadialMenuWidget(const MenuState& menu);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scale_icons();

    const MenuState& menu_;
    // Scaling a large picture takes longer than a whole paint, so it is done once for each size.
    IconCache scaled_icons_;
    int scaled_icon_pixels_ = 0;
};

}  // namespace velka::dialpop

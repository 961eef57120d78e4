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
    void update_layers();

    const MenuState& menu_;
    // What the pointer does not change takes many frames' time to draw, so it is drawn once for
    // each scale.
    QPixmap sector_layer_;
    QPixmap label_layer_;
    double layer_scale_ = 0;
};

}  // namespace velka::dialpop

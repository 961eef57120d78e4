#include "apps/dialpop/radial_menu_widget.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "apps/dialpop/console.hpp"
#include "apps/dialpop/debug_log.hpp"

namespace velka::dialpop {
namespace {

constexpr int GLOW_ALPHA = 80;
constexpr int OVERLAY_ALPHA = 50;
constexpr int PIE_OVERLAY_ALPHA = 30;
// How far the overlay of something hovered reaches beyond it.
constexpr double OVERLAY_BLEED = 0.2;
constexpr double CENTER_OUTLINE_WIDTH = 0.5;
constexpr double BASE_ICON_SIZE = 50;
constexpr int MAX_ICON_SIZE = 1000;
constexpr double BASE_CURSOR_SIZE = 6;

QColor to_color(Color color) {
    return {color.red, color.green, color.blue, color.alpha};
}

QColor with_alpha(Color color, int alpha) {
    return {color.red, color.green, color.blue, alpha};
}

void report_failure(std::string_view note, std::string_view where) {
    queue_line(note);
    log_to_file(fmt::format("{}\n  {}", note, where));
}

void apply_rendering_hints(QPainter& painter, const MenuConfig& config) {
    const bool high = config.drawing_quality == "high";
    if (high || config.drawing_quality == "medium") {
        painter.setRenderHint(QPainter::Antialiasing, config.antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
    }
    if (high) {
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::LosslessImageRendering);
    }
    if (config.text_rendering == "grayscale" || config.text_rendering == "subpixel") {
        painter.setRenderHint(QPainter::TextAntialiasing);
    }
}

struct SectorStyle {
    bool hovered = false;
    QColor fill;
    QPen outline;
};

SectorStyle resting_style(const MenuConfig& config, const SectorRecord& sector) {
    return {false, to_color(sector.bg_color),
            QPen(to_color(config.colors.sector_border), std::max(0.0, config.border_width))};
}

SectorStyle hovered_style(const MenuConfig& config) {
    return {true, to_color(config.colors.sector_hover),
            QPen(to_color(config.colors.highlight), std::max(1.0, config.border_width * 1.5))};
}

Result<QPainterPath> create_sector_path(const MenuState& menu, const SectorShape& shape) {
    const auto outline = sector_outline(menu.geometry.center, shape, menu.config);
    if (!outline) return fail(outline.error());
    QPolygonF polygon;
    for (const PointF& point : *outline) polygon.emplace_back(point.x, point.y);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// A hovered sector replaces the resting one below it, which translucent colours would let through.
void fill_sector(QPainter& painter, const QPainterPath& path, const SectorStyle& style) {
    if (style.hovered) painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillPath(path, style.fill);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

Result<> draw_ring_piece(QPainter& painter, const MenuState& menu, const SectorRecord& sector,
                         const SectorStyle& style) {
    const Color highlight = menu.config.colors.highlight;
    const bool has_border = menu.config.border_width > 0;

    const auto path = create_sector_path(menu, sector.shape);
    if (!path) return fail(path.error());
    fill_sector(painter, *path, style);
    if (has_border) painter.strokePath(*path, style.outline);
    if (!style.hovered) return {};

    if (has_border) {
        painter.strokePath(*path,
                           QPen(with_alpha(highlight, GLOW_ALPHA), style.outline.widthF() / 2));
    }
    SectorShape grown = sector.shape;
    grown.inner_radius -= OVERLAY_BLEED;
    grown.outer_radius += OVERLAY_BLEED;
    const auto overlay = create_sector_path(menu, grown);
    if (!overlay) return fail(overlay.error());
    painter.fillPath(*overlay, with_alpha(highlight, OVERLAY_ALPHA));
    return {};
}

void draw_pie(QPainter& painter, const MenuState& menu, const SectorRecord& sector,
              const SectorStyle& style) {
    const SectorShape& shape = sector.shape;
    const double radius = shape.outer_radius;
    const QRectF bounds(menu.geometry.center.x - radius, menu.geometry.center.y - radius,
                        2 * radius, 2 * radius);
    // Qt counts its angles counter-clockwise.
    QPainterPath pie(bounds.center());
    pie.arcTo(bounds, 360 - shape.end_angle, shape.end_angle - shape.start_angle);
    pie.closeSubpath();

    fill_sector(painter, pie, style);
    painter.strokePath(pie, style.outline);
    if (style.hovered) {
        painter.fillPath(pie, with_alpha(menu.config.colors.highlight, PIE_OVERLAY_ALPHA));
    }
}

void draw_sector(QPainter& painter, const MenuState& menu, const SectorRecord& sector,
                 const SectorStyle& style) {
    if (sector.shape.inner_radius <= 0) {
        draw_pie(painter, menu, sector, style);
    } else if (const auto drawn = draw_ring_piece(painter, menu, sector, style); !drawn) {
        report_failure(fmt::format("绘制扇形错误: {}", drawn.error()),
                       fmt::format("扇形{}", sector.global_index.value_or(-1)));
    }
}

// From the outside in, none of them hovered.
void draw_all_sectors(QPainter& painter, const MenuState& menu) {
    for (auto ring = std::ssize(menu.geometry.radii) - 1; ring >= 0; --ring) {
        for (const SectorRecord& sector : menu.geometry.all_sectors) {
            if (sector.key.ring_index != ring) continue;
            draw_sector(painter, menu, sector, resting_style(menu.config, sector));
        }
    }
}

void draw_center_circle(QPainter& painter, const MenuState& menu) {
    const ColorTable& colors = menu.config.colors;
    const bool hovered = menu.hovered_sector == CENTER_KEY;
    const QPointF center = to_qt(menu.geometry.center);
    const double radius = menu.geometry.center_radius();

    painter.setBrush(to_color(hovered ? colors.highlight_light : colors.center_circle));
    painter.setPen(
        QPen(to_color(hovered ? colors.highlight : colors.center_border), CENTER_OUTLINE_WIDTH));
    painter.drawEllipse(center, radius, radius);
    if (!hovered) return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(with_alpha(colors.highlight, OVERLAY_ALPHA), 1));
    painter.drawEllipse(center, radius + OVERLAY_BLEED, radius + OVERLAY_BLEED);
}

QFont label_font(const MenuConfig& config) {
    const int points = std::max({5, static_cast<int>(8 * config.scale_factor),
                                 static_cast<int>(config.font_size * config.scale_factor)});
    QFont font("Microsoft YaHei UI", points);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(config.font_weight, 1, 1000)));
    return font;
}

void draw_sector_text(QPainter& painter, const MenuConfig& config, const SectorRecord& sector) {
    const QString text = QString::fromStdString(sector.text);
    const QRect bounds = painter.fontMetrics().boundingRect(text);
    const QPoint baseline(-((bounds.width() + 1) / 2), bounds.height() / 2);
    const auto shadow_alpha =
        static_cast<int>(std::clamp(10 + config.shadow_blur * 10, 0.0, 255.0));

    painter.save();
    painter.translate(to_qt(sector.text_pos));
    painter.rotate(sector.text_angle);
    if (config.text_shadow) {
        painter.setPen(QColor(0, 0, 0, shadow_alpha));
        painter.drawText(baseline + QPoint(1, 1), text);
    }
    painter.setPen(to_color(config.colors.text_color));
    painter.drawText(baseline, text);
    painter.restore();
}

// A picture that is not square is stretched to a square.
void draw_sector_icon(QPainter& painter, const MenuConfig& config, const SectorRecord& sector,
                      const QPixmap& icon) {
    const int size =
        std::clamp(static_cast<int>(BASE_ICON_SIZE * config.icon_size_factor * config.scale_factor),
                   0, MAX_ICON_SIZE);
    const int half = size / 2;
    const QSize pixels = QSize(size, size) * painter.device()->devicePixelRatio();
    const auto mode =
        config.icon_quality == "high" ? Qt::SmoothTransformation : Qt::FastTransformation;
    painter.drawPixmap(static_cast<int>(sector.icon_center.x - half),
                       static_cast<int>(sector.icon_center.y - half), size, size,
                       icon.scaled(pixels, Qt::KeepAspectRatio, mode));
}

// Each label is drawn twice, which gives the light typeface its body; the second coat comes after
// every icon, so that an icon reaching into the next ring never covers a label there.
void draw_icons_and_texts(QPainter& painter, const MenuState& menu) {
    painter.setFont(label_font(menu.config));
    const auto icon_of = [&](const SectorRecord& sector) {
        return sector.global_index ? menu.icon_cache.find(*sector.global_index)
                                   : menu.icon_cache.end();
    };
    for (const SectorRecord& sector : menu.geometry.all_sectors) {
        if (!sector.global_index) continue;
        if (const auto icon = icon_of(sector); icon != menu.icon_cache.end()) {
            draw_sector_icon(painter, menu.config, sector, icon->second);
        } else if (!sector.text.empty()) {
            draw_sector_text(painter, menu.config, sector);
        }
    }
    for (const SectorRecord& sector : menu.geometry.all_sectors) {
        if (sector.global_index && icon_of(sector) == menu.icon_cache.end() &&
            !sector.text.empty()) {
            draw_sector_text(painter, menu.config, sector);
        }
    }
}

void draw_cursor(QPainter& painter, const MenuState& menu) {
    const QColor highlight = to_color(menu.config.colors.highlight);
    const auto radius = static_cast<int>(BASE_CURSOR_SIZE * menu.config.scale_factor);
    painter.setBrush(highlight);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(to_qt(menu.mouse_pos), radius, radius);
    if (const auto line = cursor_line(menu.geometry, menu.mouse_pos)) {
        painter.setPen(QPen(highlight, 2));
        painter.drawLine(to_qt(line->start), to_qt(line->end));
    }
}

// What `draw` paints, on a transparent sheet that covers the window.
QPixmap draw_layer(const MenuState& menu, double pixel_ratio,
                   void (*draw)(QPainter&, const MenuState&)) {
    QPixmap layer(QSize(menu.geometry.side, menu.geometry.side) * pixel_ratio);
    layer.setDevicePixelRatio(pixel_ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    apply_rendering_hints(painter, menu.config);
    draw(painter, menu);
    return layer;
}

}  // namespace

RadialMenuWidget::RadialMenuWidget(const MenuState& menu) : menu_(menu) {
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AlwaysStackOnTop);
    setStyleSheet("background: transparent;");
    setAutoFillBackground(false);
}

// Qt clears a translucent window before it paints, so what is not drawn here stays transparent.
void RadialMenuWidget::paintEvent(QPaintEvent* /*event*/) {
    try {
        update_layers();
        QPainter painter(this);
        painter.drawPixmap(0, 0, sector_layer_);
        apply_rendering_hints(painter, menu_.config);
        if (menu_.hovered_sector) {
            draw_sector(painter, menu_, menu_.geometry.sector(*menu_.hovered_sector),
                        hovered_style(menu_.config));
        }
        draw_center_circle(painter, menu_);
        painter.drawPixmap(0, 0, label_layer_);
        draw_cursor(painter, menu_);
    } catch (const std::exception& error) {
        report_failure(fmt::format("绘制错误: {}", error.what()), "paintEvent");
    }
}

void RadialMenuWidget::update_layers() {
    const double pixel_ratio = devicePixelRatio();
    if (layer_scale_ == menu_.config.scale_factor &&
        sector_layer_.devicePixelRatio() == pixel_ratio)
        return;
    sector_layer_ = draw_layer(menu_, pixel_ratio, draw_all_sectors);
    label_layer_ = draw_layer(menu_, pixel_ratio, draw_icons_and_texts);
    layer_scale_ = menu_.config.scale_factor;
}

}  // namespace velka::dialpop

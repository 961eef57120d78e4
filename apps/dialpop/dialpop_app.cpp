#include "apps/dialpop/dialpop_app.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "apps/dialpop/console.hpp"
#include "apps/dialpop/debug_log.hpp"
#include "apps/dialpop/launch.hpp"
#include "apps/dialpop/protocol.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/process.hpp"
#include "os/system.hpp"

namespace velka::dialpop {
namespace {

constexpr auto ANIMATION_TICK = 16ms;
constexpr auto LONG_PRESS_THRESHOLD = 500ms;
constexpr auto EXIT_DELAY_AFTER_TOOL = 100ms;

bool is_onefile_mode() {
    return is_temporary_folder(os::program_folder());
}

// Whether the tool is installed and was started.
Result<bool> start_configuration_tool(bool debug_mode) {
    const auto folder = os::program_folder();
    log_to_file(
        (is_onefile_mode() ? "DEBUG: 单文件模式目录: " : "DEBUG: 文件夹模式或开发环境目录: ") +
        path_text(folder));
    const auto tool = folder / "dialtune.exe";
    if (debug_mode) log_to_file("DEBUG: 配置工具路径: " + path_text(tool));
    if (!is_file(tool)) return false;

    if (debug_mode) log_to_file("DEBUG: 打开配置工具: " + path_text(tool));
    if (const auto started = os::start_own_program({.program = tool}); !started) {
        return fail(started.error());
    }
    return true;
}

}  // namespace

DialpopApp::DialpopApp(MenuConfig config) {
    menu_.config = std::move(config);
    menu_.icon_cache = preload_icons(menu_.config);
    init_ui();
    update_dimensions();
    create_tray_icon();
}

void DialpopApp::init_ui() {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setCentralWidget(&central_widget_);

    long_press_timer_.setSingleShot(true);
    long_press_timer_.setTimerType(Qt::PreciseTimer);
    connect(&long_press_timer_, &QTimer::timeout, this, &DialpopApp::on_center_long_press);
    connect(&animation_timer_, &QTimer::timeout, this, &DialpopApp::update_animation);
    if (menu_.config.enable_animation) animation_timer_.start(ANIMATION_TICK);
}

void DialpopApp::create_tray_icon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (menu_.config.debug_mode) queue_line("系统不支持托盘图标");
        return;
    }
    tray_menu_.addAction("显示圆盘菜单", this, &DialpopApp::show_menu);
    tray_menu_.addAction("重新定位到鼠标", this, &DialpopApp::reposition_to_cursor);
    tray_menu_.addSeparator();
    tray_menu_.addAction("退出", this, &DialpopApp::exit_application);

    tray_icon_.setIcon(draw_tray_icon());
    tray_icon_.setToolTip(APP_NAME);
    tray_icon_.setContextMenu(&tray_menu_);
    connect(&tray_icon_, &QSystemTrayIcon::activated, this, [this](auto reason) {
        if (reason == QSystemTrayIcon::Trigger) toggle_menu_visibility();
    });
    tray_icon_.show();
    if (menu_.config.debug_mode) queue_line("托盘图标已创建");
}

Result<> DialpopApp::start_command_listener() {
    connect(command_listener_.get(), &CommandListener::command_received, this,
            &DialpopApp::handle_command, Qt::QueuedConnection);
    return start_detached("dialpop-commands", [listener = command_listener_] { listener->run(); });
}

void DialpopApp::handle_command(const QString& line) {
    // "EXIT" is the last line written, whatever was queued behind it.
    if (!command_listener_->running()) return;
    const auto text = line.toStdString();
    write_line("收到命令: " + text);
    switch (const auto command = parse_command(text); command.kind) {
    case CommandKind::DebugOn:
        menu_.config.debug_mode = true;
        break;
    case CommandKind::DebugOff:
        menu_.config.debug_mode = false;
        break;
    case CommandKind::Show:
        show_menu();
        break;
    case CommandKind::Hide:
        hide_menu();
        break;
    case CommandKind::Exit:
        exit_application();
        break;
    case CommandKind::Reposition:
        reposition_to_cursor();
        break;
    case CommandKind::Scale:
        resize_menu(command.scale);
        break;
    case CommandKind::Unknown:
        write_line("未知命令: " + text);
        break;
    }
}

void DialpopApp::show_menu() {
    if (!isVisible()) {
        move_to_cursor();
        hover_center();
        showNormal();  // it may have been hidden by minimising
        raise();
        activateWindow();
        QCursor::setPos(pos() + to_qt(menu_.geometry.center));
    }
    write_line("MENU_SHOW");
}

void DialpopApp::hide_menu() {
    if (!isVisible()) return;
    // A hidden window never learns that its buttons came up.
    long_press_timer_.stop();
    drag_start_pos_.reset();
    hide();
    write_line("MENU_HIDE");
}

void DialpopApp::toggle_menu_visibility() {
    if (isVisible()) {
        hide_menu();
    } else {
        show_menu();
    }
}

void DialpopApp::reposition_to_cursor() {
    if (isVisible()) {
        move_to_cursor();
    } else {
        show_menu();
    }
}

void DialpopApp::exit_application() {
    if (!command_listener_->running()) return;
    write_line("EXIT");
    command_listener_->stop();
    animation_timer_.stop();
    long_press_timer_.stop();
    hide();
    tray_icon_.hide();
    // Not quit(): that first asks the window to close, which it always refuses.
    QCoreApplication::exit(0);
}

void DialpopApp::update_dimensions() {
    menu_.geometry = build_geometry(menu_.config);
    hover_center();
    resize(menu_.geometry.side, menu_.geometry.side);
}

void DialpopApp::resize_menu(double scale_factor) {
    const bool allowed = scale_factor >= MIN_SCALE && scale_factor <= MAX_SCALE;
    if (!allowed) return;
    menu_.config.scale_factor = scale_factor;
    update_dimensions();
    central_widget_.update();
}

void DialpopApp::move_to_cursor() {
    const QPoint cursor = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        write_line("窗口位置计算错误: 没有可用的屏幕");
        return;
    }
    const QRect area = screen->availableGeometry();
    move(to_qt(get_window_position(from_qt(cursor), menu_.geometry.side,
                                   {area.left(), area.top(), area.right(), area.bottom()})));
}

void DialpopApp::hover_center() {
    menu_.mouse_pos = menu_.geometry.center;
    menu_.hovered_sector = CENTER_KEY;
}

void DialpopApp::mousePressEvent(QMouseEvent* event) {
    const auto key = get_sector_at_pos(menu_.geometry, from_qt(event->pos()));
    if (event->button() == Qt::RightButton) {
        drag_start_pos_ = event->globalPosition().toPoint();
    } else if (event->button() != Qt::LeftButton || !key) {
        event->ignore();
    } else if (key == CENTER_KEY) {
        long_press_timer_.start(LONG_PRESS_THRESHOLD);
    } else {
        execute_sector_action(key);
    }
}

void DialpopApp::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && long_press_timer_.isActive()) {
        long_press_timer_.stop();
        execute_sector_action(CENTER_KEY);
    } else if (event->button() == Qt::RightButton && drag_start_pos_) {
        drag_start_pos_.reset();
    } else {
        event->ignore();
    }
}

void DialpopApp::mouseMoveEvent(QMouseEvent* event) {
    menu_.mouse_pos = from_qt(event->pos());
    menu_.hovered_sector = get_sector_at_pos(menu_.geometry, menu_.mouse_pos);
    if (drag_start_pos_) {
        const QPoint pointer = event->globalPosition().toPoint();
        move(pos() + pointer - *drag_start_pos_);
        drag_start_pos_ = pointer;
    }
    central_widget_.update();
}

void DialpopApp::wheelEvent(QWheelEvent* event) {
    const double scale = scale_after_wheel(menu_.config.scale_factor, event->angleDelta().y());
    if (scale != menu_.config.scale_factor) resize_menu(scale);
    event->accept();
}

void DialpopApp::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        exit_application();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) {
        execute_sector_action(menu_.hovered_sector);
    } else {
        event->ignore();
    }
}

void DialpopApp::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide_menu();
}

void DialpopApp::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isMinimized()) hide_menu();
    QMainWindow::changeEvent(event);
}

void DialpopApp::execute_sector_action(std::optional<SectorKey> sector_key) {
    // Input that was queued behind a choice, such as a double click, must not choose again.
    if (!sector_key || !isVisible()) return;
    if (const auto& action = menu_.geometry.sector(*sector_key).action) {
        write_line("SELECTED:" + action->json_text);
        hide_menu();
    } else if (sector_key == CENTER_KEY && is_onefile_mode()) {
        hide_menu();
    } else if (sector_key == CENTER_KEY) {
        exit_application();
    }
}

void DialpopApp::on_center_long_press() {
    const auto started = start_configuration_tool(menu_.config.debug_mode);
    if (!started) {
        log_to_file(fmt::format("DEBUG: 打开配置工具失败: {}", started.error()));
        log_to_file(fmt::format("CreateProcess 错误码: {}", started.error().code.value()));
        return;
    }
    if (*started) QTimer::singleShot(EXIT_DELAY_AFTER_TOOL, this, &DialpopApp::exit_application);
    write_line("CANCELED");
}

// The fade runs once; then its timer stops, so that a hidden menu costs nothing.
void DialpopApp::update_animation() {
    if (const auto level = next_fade_level(animation_progress_, menu_.config.fade_speed)) {
        animation_progress_ = *level;
    } else {
        animation_timer_.stop();
    }
    setWindowOpacity(animation_progress_);
}

}  // namespace velka::dialpop

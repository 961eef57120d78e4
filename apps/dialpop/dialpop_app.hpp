#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <optional>

#include "apps/dialpop/command_listener.hpp"
#include "apps/dialpop/radial_menu_widget.hpp"

namespace velka::dialpop {

inline constexpr const char* APP_NAME = "圆盘菜单";

// The menu's window: obeys the launcher, the pointer, the keys and the tray, and reports events.
class DialpopApp : public QMainWindow {
public:
    // Builds the window, hidden.
    explicit DialpopApp(MenuConfig config);

    // Commands are carried out once the event loop runs.
    Result<> start_command_listener();
    void show_menu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init_ui();
    void create_tray_icon();
    void handle_command(const QString& line);

    void hide_menu();
    void toggle_menu_visibility();
    void reposition_to_cursor();
    void exit_application();

    void update_dimensions();
    void resize_menu(double scale_factor);
    void move_to_cursor();
    void hover_center();

    void execute_sector_action(std::optional<SectorKey> sector_key);
    void on_center_long_press();
    void update_animation();

    MenuState menu_;
    RadialMenuWidget central_widget_{menu_};
    QMenu tray_menu_;
    QSystemTrayIcon tray_icon_;
    // Shared with the thread that reads, which is never waited for.
    std::shared_ptr<CommandListener> command_listener_ = std::make_shared<CommandListener>();

    QTimer animation_timer_;
    double animation_progress_ = 0;
    // Runs while the centre is held down.
    QTimer long_press_timer_;
    // Where on the screen the pointer was at the last step of a drag.
    std::optional<QPoint> drag_start_pos_;
};

}  // namespace velka::dialpop

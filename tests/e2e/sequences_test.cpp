// Saved actions, attribute batches and texture searches, from the operator's key to the target.

#include "os/clipboard.hpp"
#include "tests/rig/desk.hpp"

namespace velka {
namespace {

class Sequences : public rig::Desk {
protected:
    // Holds the button for the key, and waits until the input box takes keys.
    void open_box(const std::string& button, const std::string& key) const {
        play_until("+" + button + " 150ms " + key, "→ 弹");
        rig::play("-" + button);
        ASSERT_SOON(GetForegroundWindow() == rig::visible_window("VelkaFloatingInput"));
    }

    void expect_pointer_at_rest() const {
        const auto pointer = [] {
            POINT point{};
            GetCursorPos(&point);
            return fmt::format("@{},{}", point.x, point.y);
        };
        EXPECT_BECOMES(pointer(), target_.pointer_to(RESTING_POINT));
    }
};

TEST_F(Sequences, ASavedActionRunsEveryKindOfStep) {
    save_action("全 部", R"([
        {"type": "click", "x": 300, "y": 40, "window_title": "主窗口"},
        {"type": "ctrl_click", "x": 320, "y": 40, "window_title": "Velka设计拆单软件 旧订单"},
        {"type": "drag", "start_x": 300, "start_y": 60, "end_x": 360, "end_y": 90, "window_title": "主窗口"},
        {"type": "delay", "seconds": 0.05},
        {"type": "key", "key": "ctrl+shift+k", "window_title": "主窗口"},
        {"type": "click", "x": 780, "y": 173, "window_title": "主窗口"},
        {"type": "input", "text": "白橡木 18厘", "window_title": "主窗口"},
        {"type": "delay", "seconds": 0.3},
        {"type": "paste", "paste_type": "在数字后粘贴", "window_title": "主窗口"},
        {"type": "click", "x": 780, "y": 53, "window_title": "主窗口"},
        {"type": "input", "input_type": "在数字后输入", "text": "-18*2", "window_title": "主窗口"},
        {"type": "delay", "seconds": 0.3},
        {"type": "auto_calculate", "window_title": "主窗口"},
        {"type": "click", "x": 780, "y": 93, "window_title": "主窗口"},
        {"type": "edit", "action": "全选并清空", "window_title": "主窗口"},
        {"type": "jiantouzuo"},
        {"type": "jiantouyou"}])",
                "ctrl+f5");
    target_.set_text("width", "1200");
    target_.set_text("height", "2400");
    start();

    play_job("+Ctrl F5", "动作热键: 全 部");
    rig::play("-Ctrl");
    EXPECT_EQ(desktop_->count("✅ 执行完成（17 步）"), 1);
    EXPECT_BECOMES(posted_clicks("箭头左"), 100);
    EXPECT_BECOMES(posted_clicks("箭头右"), 100);
    expect_received(
        "Left(300,40) Ctrl+Left(320,40) Left(300,60) to(360,90) Ctrl+Shift+K "
        "Left(780,173) Ctrl+A Delete Ctrl+V End Ctrl+V "
        "尺寸宽度 End #- #1 #8 #* #2 End 高度编辑框 Ctrl+A Delete");
    EXPECT_EQ(target_.text("search"), "白橡木 18厘白橡木 18厘");
    EXPECT_EQ(target_.text("width"), "1164");
    EXPECT_EQ(target_.text("height"), "");
    expect_pointer_at_rest();
}

TEST_F(Sequences, StepsInADialogHoldTheMouseAndFailuresLetGoOfIt) {
    save_action("改名", R"([
        {"type": "ctrl_click", "x": 10, "window_title": "添加层板"},
        {"type": "click", "x": 10, "y": 200, "window_title": "添加层板"},
        {"type": "delay", "seconds": 1.5},
        {"type": "key", "key": "ctrl+nokey", "window_title": "添加层板"}])",
                "f5");
    velka_.patch_json("hotkeys.json", {{"核心功能", {{"f6", "action:../hotkeys"}}}});
    start();
    open_dialog("添加层板");
    const auto namesake = rig::Target::bystander("添加层板 - 记事本");
    switch_to(namesake);
    switch_to(target_);

    rig::play("F5");
    ASSERT_BECOMES(received(), "Left(10,200)@添加层板");
    EXPECT_FALSE(rig::mouse_is_free());
    ASSERT_TRUE(desktop_->prints("✓ 动作热键: 改名"));
    EXPECT_EQ(desktop_->count("总数=4 执行=2 跳过=0 失败=2 取消=false"), 1);
    EXPECT_TRUE(rig::mouse_is_free());
    expect_received("Left(10,200)@添加层板");
    expect_pointer_at_rest();

    play_job("F6", "动作热键: ../hotkeys");
    EXPECT_EQ(desktop_->count("动作不存在: ../hotkeys"), 1);
    expect_received("");
}

TEST_F(Sequences, AnAttributeBatchGoesTabByTabAndF1RepeatsIt) {
    set_setting("拦截物理鼠标功能", true);
    lose_coordinate("板件_偏移");
    start();
    open_box("Middle", "A");
    rig::type("600|");
    ASSERT_TRUE(os::Clipboard::open().value().set_text("前基准12.5"));
    play_job("+Ctrl V -Ctrl Enter", "formula: 宽度|600|前基准12.5");
    const auto* const batch =
        "属性栏_空间 深度前基准 深度编辑框 Ctrl+A #1 #2 #. #5 空间_应用 "
        "属性栏_柜体 尺寸宽度 Ctrl+A #6 #0 #0 柜体_应用";
    expect_received(batch);
    EXPECT_EQ(target_.text("width"), "600");
    EXPECT_EQ(target_.text("depth"), "12.5");
    expect_pointer_at_rest();

    play_job("F1", "快速执行命令");
    expect_received(batch);

    open_box("Left", "F");
    rig::type("9");
    play_job("Enter", "formula: ");
    EXPECT_EQ(desktop_->count("[formula] exec err: 坐标不存在: 板件_偏移"), 1);
    expect_received("属性栏_板件");
    expect_pointer_at_rest();
}

TEST_F(Sequences, ATextureSearchTypesOnlyAfterItsButtonWasClicked) {
    lose_coordinate("柜体纹理");
    start();
    open_box("Middle", "Z");
    rig::type("白橡#木");
    play_until("Space", "[纹理] ✅ 已发送搜索请求");
    expect_received(
        "菜单_视图 板件纹理 Ctrl+F Ctrl+F Ctrl+F Ctrl+F Ctrl+F Ctrl+F Ctrl+A Delete Ctrl+V");
    target_.focus("search");
    rig::play("+Ctrl V -Ctrl");
    EXPECT_BECOMES(target_.text("search"), "白橡木");

    // The first Enter takes the name from the history.
    open_box("Middle", "X");
    rig::type("橡");
    play_until("Enter Space", "[纹理] ❌ 坐标不存在: 柜体纹理");
    EXPECT_EQ(desktop_->count("[纹理] 搜索: 白橡木 (柜体纹理)"), 1);
    EXPECT_FALSE(contains(received(), "Delete"));
}

}  // namespace
}  // namespace velka

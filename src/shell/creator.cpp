#include "shell/creator.hpp"

#include "base/text.hpp"

namespace velka::shell {
namespace {

using Steps = CreatorState::Steps;

template <typename T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json();
}

std::string prompt_for(const Capture& capture) {
    switch (capture.kind) {
    case CaptureKind::Click:
        return "请在Velka窗口点击目标位置...";
    case CaptureKind::CtrlClick:
        return "请点击要 Ctrl+左键单击的目标位置...";
    case CaptureKind::Drag:
        return "请点击拖拽的起始位置...";
    case CaptureKind::Input:
        return fmt::format("请点击要输入的目标位置（{}）...", capture.text);
    case CaptureKind::CalcInput:
        return fmt::format("请点击要输入并计算的目标位置（{}）...", capture.text);
    case CaptureKind::Paste:
        return fmt::format("请点击要粘贴的目标位置（{}）...", capture.choice);
    case CaptureKind::Edit:
        return fmt::format("请点击要编辑的目标位置（{}）...", capture.choice);
    case CaptureKind::PasteDirect:
        return "请点击要粘贴的目标位置（Ctrl+V）...";
    }
    return {};
}

// Completes a step with the window that it was recorded in and the line that the page shows.
Json step_in(const CapturedClick& click, Json step, std::string description) {
    step["window_hwnd"] = reinterpret_cast<std::intptr_t>(click.window);
    step["window_title"] = click.title;
    step["description"] = std::move(description);
    return step;
}

Json click_step(const CapturedClick& click, std::string_view type, std::string description) {
    return step_in(click, {{"type", type}, {"x", click.client.x}, {"y", click.client.y}},
                   std::move(description));
}

// A drag runs in one window, so its end counts from where it starts, whatever lies under the end.
Json drag_step(const CapturedClick& start, POINT screen_end) {
    const POINT from = start.client;
    const POINT to{from.x + screen_end.x - start.screen.x, from.y + screen_end.y - start.screen.y};
    return step_in(
        start,
        {{"type", "drag"},
         {"start_x", from.x},
         {"start_y", from.y},
         {"end_x", to.x},
         {"end_y", to.y}},
        fmt::format("鼠标拖拽 ({},{}) → ({},{}) - {}", from.x, from.y, to.x, to.y, start.title));
}

Json input_step(const CapturedClick& click, std::string_view mode, std::string_view text) {
    return step_in(click, {{"type", "input"}, {"input_type", mode}, {"text", text}},
                   fmt::format("输入: {} - \"{}\"", mode, text));
}

struct Recording {
    Steps steps;
    std::string status;
};

// For a drag, `click` is its start; for the rest, `screen_end` is the click's own point.
Recording recording_of(const Capture& capture, const CapturedClick& click, POINT screen_end) {
    const auto& [kind, choice, text] = capture;
    const auto place = fmt::format("({}, {})", click.client.x, click.client.y);
    const auto single = [&](std::string_view type, std::string_view what) {
        return Steps(1,
                     click_step(click, type, fmt::format("{} {} - {}", what, place, click.title)));
    };
    const Json into_field = click_step(click, "click", "点击输入框 " + place);

    switch (kind) {
    case CaptureKind::Click:
        return {single("click", "鼠标左键单击"), "已添加点击 " + place};
    case CaptureKind::CtrlClick:
        return {single("ctrl_click", "Ctrl+鼠标左键单击"), "已添加Ctrl+点击 " + place};
    case CaptureKind::Drag:
        return {Steps(1, drag_step(click, screen_end)), "已添加拖拽"};
    case CaptureKind::Input:
        return {{into_field, input_step(click, choice, text)}, "已添加输入: " + text};
    case CaptureKind::CalcInput:
        return {{into_field, input_step(click, choice.empty() ? "在数字后输入" : choice, text),
                 step_in(click, {{"type", "auto_calculate"}}, "执行自动计算")},
                "已添加输入并计算: " + text};
    case CaptureKind::Paste:
        return {{into_field,
                 step_in(click, {{"type", "paste"}, {"paste_type", choice}}, "粘贴: " + choice)},
                "已添加粘贴: " + choice};
    case CaptureKind::Edit:
        return {
            {into_field, step_in(click, {{"type", "edit"}, {"action", choice}}, "编辑: " + choice)},
            "已添加编辑: " + choice};
    case CaptureKind::PasteDirect:
        return {{into_field, step_in(click, {{"type", "key"}, {"key", "ctrl+v"}}, "粘贴 (Ctrl+V)")},
                "已添加粘贴(Ctrl+V)"};
    }
    return {};
}

Steps plain_step(Json step, std::string description) {
    step["description"] = std::move(description);
    Steps steps;
    steps.push_back(std::move(step));
    return steps;
}

}  // namespace

Json CreatorState::snapshot() const {
    return {{"name", name_},
            {"actions", steps_},
            {"hotkey", or_null(hotkey_)},
            {"selected", or_null(selected_)},
            {"status", status_},
            {"capturing", capturing()},
            {"insert_after", or_null(insert_after_)}};
}

void CreatorState::start_new(std::string name) {
    *this = {};
    name_ = std::move(name);
    status_ = fmt::format("当前动作: {} - 可以开始添加步骤", name_);
}

void CreatorState::load(std::string name, Steps steps, const std::optional<std::string>& hotkey) {
    start_new(std::move(name));
    steps_ = std::move(steps);
    set_hotkey(hotkey);
    status_ = fmt::format("已加载 \"{}\"（{} 步）", name_, steps_.size());
}

void CreatorState::rename(std::string name) {
    name_ = std::move(name);
    status_ = fmt::format("当前动作: {}", name_);
}

void CreatorState::set_hotkey(const std::optional<std::string>& hotkey) {
    hotkey_.reset();
    if (hotkey && !trim(*hotkey).empty()) hotkey_ = trim(*hotkey);
}

void CreatorState::begin_capture(Capture capture) {
    status_ = prompt_for(capture);
    capture_ = std::move(capture);
    drag_start_.reset();
}

void CreatorState::cancel_capture() {
    if (capture_) status_ = "已取消捕获";
    capture_.reset();
}

Steps CreatorState::record(const CapturedClick& click) {
    if (!capture_) return {};
    if (capture_->kind == CaptureKind::Drag && !drag_start_) {
        drag_start_ = click;
        status_ = "请点击拖拽的结束位置...";
        return {};
    }
    auto recording = recording_of(*capture_, drag_start_.value_or(click), click.screen);
    capture_.reset();
    add(recording.steps, std::move(recording.status));
    return std::move(recording.steps);
}

void CreatorState::add_delay(double seconds) {
    const auto text = number_text(seconds);
    add(plain_step({{"type", "delay"}, {"seconds", seconds}}, fmt::format("等待延迟: {}秒", text)),
        fmt::format("已添加延时: {}秒", text));
}

void CreatorState::add_arrow_left() {
    add(plain_step({{"type", "jiantouzuo"}}, "执行箭头左"), "已添加箭头左");
}

void CreatorState::add_arrow_right() {
    add(plain_step({{"type", "jiantouyou"}}, "执行箭头右"), "已添加箭头右");
}

void CreatorState::add_select_all() {
    add(plain_step({{"type", "key"}, {"key", "ctrl+a"}}, "全选 (Ctrl+A)"), "已添加全选");
}

void CreatorState::add_auto_calc() {
    add(plain_step({{"type", "auto_calculate"}}, "执行自动计算"), "已添加自动计算");
}

void CreatorState::add(const Steps& steps, std::string status) {
    const std::size_t row = insert_after_ ? *insert_after_ + 1 : steps_.size();
    steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(row), steps.begin(), steps.end());
    if (insert_after_) *insert_after_ += steps.size();
    if (selected_ && *selected_ >= row) *selected_ += steps.size();
    status_ = std::move(status);
}

void CreatorState::select(int row) {
    selected_.reset();
    if (row >= 0 && std::cmp_less(row, steps_.size())) selected_ = row;
}

void CreatorState::delete_selected() {
    if (!selected_) return;
    erase(*selected_);
    status_ = "已删除选中步骤";
}

void CreatorState::clear() {
    steps_.clear();
    selected_.reset();
    insert_after_.reset();
    status_ = "已清空所有步骤";
}

void CreatorState::undo() {
    if (steps_.empty()) return;
    erase(steps_.size() - 1);
    status_ = "已撤销最后一步";
}

// The selection stays with its step, and the place of insertion stays between its neighbours.
void CreatorState::erase(std::size_t row) {
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(row));
    if (selected_ == row) selected_.reset();
    if (selected_ && *selected_ > row) --*selected_;
    if (insert_after_ == row && row == 0) insert_after_.reset();
    if (insert_after_ && *insert_after_ >= row) --*insert_after_;
}

void CreatorState::move_up() {
    if (selected_ && *selected_ > 0) move_selected_to(*selected_ - 1);
}

void CreatorState::move_down() {
    if (selected_ && *selected_ + 1 < steps_.size()) move_selected_to(*selected_ + 1);
}

void CreatorState::move_selected_to(std::size_t row) {
    std::swap(steps_[row], steps_[selected_.value_or(row)]);
    selected_ = row;
}

Result<bool> CreatorState::toggle_insert() {
    if (insert_after_) {
        insert_after_.reset();
        status_ = "已退出插入模式";
        return false;
    }
    if (!selected_) return fail("请先选中一行再点插入");
    insert_after_ = selected_;
    status_ = fmt::format("插入模式：后续步骤将插在 #{} 之后", *selected_ + 1);
    return true;
}

}  // namespace velka::shell

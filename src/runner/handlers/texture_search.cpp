#include "runner/handlers/texture_search.hpp"

#include "actions/action_context.hpp"
#include "actions/mouse_block.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/window_control.hpp"
#include "runner/handlers/texture_names.hpp"
#include "state/flags.hpp"

namespace velka::runner {
namespace {

using overlays::CandidateResult;
using overlays::CharOutcome;
using overlays::KeyOutcome;
using overlays::SpecialKey;
using state::log_debug;

constexpr std::string_view HISTORY_PREFIX = "历史: ";
constexpr auto PAUSE_AFTER_FRONTING = 50ms;
constexpr Millis LONGEST_MOUSE_BLOCK = 3s;
constexpr int EARLY_FIND_PRESSES = 5;
constexpr auto DIALOG_WAIT = 1s;
constexpr auto DIALOG_POLL_INTERVAL = 20ms;

Locked<TextureHistory> TEXTURE_HISTORY;

void bring_forward(HWND target) {
    if (!IsWindow(target)) return;
    os::restore_if_minimized(target);
    SetForegroundWindow(target);
    sleep_for(PAUSE_AFTER_FRONTING);
}

Result<> click_with_mouse_blocked(actions::ActionContext& context, const actions::MenuItem& item) {
    const actions::MouseBlock block(LONGEST_MOUSE_BLOCK, actions::BlockTaking::OnlyIfFree);
    if (!block.held()) {
        log_debug("[纹理] 拦截跳过：已有其他动作在拦截物理鼠标");
        return context.click_menu_item(item);
    }
    log_debug("[纹理] ▶ 开始拦截物理鼠标 (token={})", block.token());
    auto clicked = context.click_menu_item(item);
    const bool still_ours = block.release();
    log_debug("[纹理] ◀ {} (token={})", still_ours ? "解除拦截物理鼠标" : "拦截已由他人解除",
              block.token());
    return clicked;
}

void wait_for_dialog() {
    state::EXCLUDE_WINDOWS_CHANGED = false;
    const auto deadline = Clock::now() + DIALOG_WAIT;
    while (!state::EXCLUDE_WINDOWS_CHANGED.exchange(false)) {
        if (Clock::now() >= deadline) {
            log_debug("[纹理] ⚠️ 1s 内未检测到打开对话框，继续尝试输入");
            return;
        }
        sleep_for(DIALOG_POLL_INTERVAL);
    }
}

Result<> search_texture(actions::ActionContext& context, const actions::MenuItem& item,
                        std::string_view name) {
    bring_forward(context.current_target_hwnd());
    log_debug("[纹理] 搜索: {} ({})", name, item.name);
    // Without its dialog, the keys below would select and delete the design itself.
    if (auto clicked = click_with_mouse_blocked(context, item); !clicked) return clicked;

    auto& driver = context.driver();
    for (int press = 0; press < EARLY_FIND_PRESSES; ++press) driver.send_key_combo(VK_CONTROL, 'F');
    wait_for_dialog();
    driver.send_key_combo(VK_CONTROL, 'F');
    if (!driver.input_text_via_clipboard(name, true, win::Caret::Stay)) {
        return fail("输入 '{}' 失败", name);
    }
    log_debug("[纹理] ✅ 已发送搜索请求");
    return {};
}

void log_failure(const Result<>& result) {
    if (!result) log_line("[纹理] ❌ {}", result.error());
}

std::string name_in(std::string_view candidate) {
    if (candidate.starts_with(HISTORY_PREFIX)) candidate.remove_prefix(HISTORY_PREFIX.size());
    return std::string(candidate);
}

class TextureSearchInput final : public overlays::InputMode {
public:
    TextureSearchInput(std::shared_ptr<actions::ActionContext> context,
                       const actions::MenuItem& item)
        : context_(std::move(context)), item_(item) {}

    [[nodiscard]] std::string title() const override { return "纹理"; }
    [[nodiscard]] overlays::TitleColor mode() const override {
        return overlays::TitleColor::Purple;
    }

    CharOutcome on_char(char32_t character, std::string_view /*text*/) override {
        return {is_texture_name_char(character) ? CharOutcome::Pass : CharOutcome::Consumed};
    }

    KeyOutcome on_special_key(SpecialKey key, UINT /*virtual_key*/,
                              std::string_view /*text*/) override {
        if (key == SpecialKey::Enter || key == SpecialKey::Space) return {KeyOutcome::Submit};
        return {key == SpecialKey::Escape ? KeyOutcome::Close : KeyOutcome::Pass};
    }

    void on_submit(std::string_view text) override {
        const std::string name(trim(text));
        if (name.empty()) return;
        TEXTURE_HISTORY.lock()->remember(name);
        log_failure(
            start_detached("velka-texture-search", [context = context_, item = item_, name] {
                log_failure(search_texture(*context, item, name));
            }));
    }

    [[nodiscard]] std::vector<std::string> candidates() const override {
        if (!state::SEARCH_DROPDOWN) return {};
        auto rows = TEXTURE_HISTORY.lock()->matching(text_);
        for (auto& row : rows) row.insert(0, HISTORY_PREFIX);
        return rows;
    }

    CandidateResult apply_candidate(std::string_view candidate, std::string_view /*text*/,
                                    std::size_t /*caret*/) override {
        text_ = name_in(candidate);
        return {.submit = false, .text = text_};
    }

    CandidateResult apply_candidate_alt(std::string_view candidate, std::string_view /*text*/,
                                        std::size_t /*caret*/) override {
        return {.submit = true, .text = name_in(candidate)};
    }

    void set_text(std::string_view text) override { text_ = text; }

private:
    std::shared_ptr<actions::ActionContext> context_;
    actions::MenuItem item_;
    std::string text_;
};

}  // namespace

std::unique_ptr<overlays::InputMode> create_texture_search_input(
    std::shared_ptr<actions::ActionContext> context, const actions::MenuItem& item) {
    return std::make_unique<TextureSearchInput>(std::move(context), item);
}

}  // namespace velka::runner

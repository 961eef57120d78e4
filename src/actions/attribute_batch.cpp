#include "actions/attribute_batch.hpp"

#include "actions/mouse_block.hpp"
#include "base/thread.hpp"
#include "formula/attributes.hpp"
#include "formula/expression.hpp"
#include "state/flags.hpp"

namespace velka::actions {
namespace {

using formula::AttributeEdit;
using formula::AttributeGroup;

constexpr auto AFTER_TAB_CLICK = 50ms;
constexpr auto AFTER_APPLY_CLICK = 50ms;
constexpr std::size_t HISTORY_LENGTH = 10;

struct Tab {
    AttributeGroup group;
    std::string_view coordinate;
    std::string_view apply_button;
};

// In the order in which they are applied, whatever the order of the line.
constexpr Tab TABS[] = {
    {AttributeGroup::Plate, "属性栏_板件", "板件_应用"},
    {AttributeGroup::Space, "属性栏_空间", "空间_应用"},
    {AttributeGroup::Cabinet, "属性栏_柜体", "柜体_应用"},
};

// Holds the mouse for the length of a batch, and leaves everything as the operator had it.
class BatchScope {
public:
    explicit BatchScope(ActionContext& context) : context_(context) {
        context_.saved_cursor.set(win::cursor_pos());
        if (context_.intercept_physical_mouse) block_.emplace();
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
    ~BatchScope() {
        if (block_) {
            block_.reset();
            sleep_for(MOUSE_UNBLOCK_PAUSE);
        }
        context_.driver().release_all_keys();
        context_.driver().release_mouse_buttons();
        if (const auto cursor = context_.saved_cursor.exchange(std::nullopt)) {
            SetCursorPos(cursor->x, cursor->y);
        }
    }

private:
    ActionContext& context_;
    std::optional<MouseBlock> block_;
};

Result<> enter_value(const AttributeEdit& edit, ActionContext& context) {
    const auto& field = *formula::find_attribute_field(edit.name);
    if (!field.reference_button.empty()) {
        auto chosen = context.click_named_coordinate(field.reference_button);
        if (!chosen) return chosen;
    }
    return context.click_and_type_number(field.edit_box, edit.value);
}

Result<> apply_tab(const Tab& tab, std::vector<AttributeEdit> edits, ActionContext& context) {
    std::erase_if(edits, [&](const AttributeEdit& edit) { return edit.group != tab.group; });
    if (edits.empty()) return {};

    if (auto opened = context.click_named_coordinate(tab.coordinate); !opened) return opened;
    // The remembered menu may be another tab, which this click has just left.
    context.forget_open_menu();
    sleep_for(AFTER_TAB_CLICK);
    for (const auto& edit : edits) {
        if (auto entered = enter_value(edit, context); !entered) return entered;
    }
    if (auto applied = context.click_named_coordinate(tab.apply_button); !applied) return applied;
    sleep_for(AFTER_APPLY_CLICK);
    return {};
}

// The last value becomes the one that Space recalls into the next line.
void remember(const std::string& line, ActionContext& context) {
    context.last_run.lock()->kind = RunKind::Command;
    const auto edits = formula::parse_formula_targets(line);
    if (edits.empty()) return;
    context.last_formula_result.set(formula::format_formula_number(edits.back().value));
    const auto history = context.formula_history.lock();
    history->push_back(line);
    if (history->size() > HISTORY_LENGTH) history->erase(history->begin());
}

// Keeps formula_busy set until the job is destroyed, whether it has run or not.
class FormulaJob {
public:
    FormulaJob(std::string line, std::shared_ptr<ActionContext> context)
        : line_(std::move(line)), context_(std::move(context)) {}
    FormulaJob(const FormulaJob&) = delete;
    FormulaJob& operator=(const FormulaJob&) = delete;
    ~FormulaJob() { context_->formula_busy = false; }

    void run() const {
        if (const auto applied = apply_attribute_batch(line_, *context_); !applied) {
            log_line("[formula] exec err: {}", applied.error());
        } else {
            state::log_verbose("[formula] exec ok: {}", line_);
        }
    }

private:
    std::string line_;
    std::shared_ptr<ActionContext> context_;
};

}  // namespace

Result<> apply_attribute_batch(std::string_view line, ActionContext& context) {
    const auto edits = formula::parse_formula_targets(line);
    if (edits.empty()) return fail("无有效命令");

    const BatchScope scope(context);
    const auto unthrottled = context.driver().suspend_throttle();
    for (const Tab& tab : TABS) {
        if (auto applied = apply_tab(tab, edits, context); !applied) return applied;
    }
    return {};
}

void submit_attribute_batch(const std::string& line,
                            const std::shared_ptr<ActionContext>& context) {
    remember(line, *context);
    if (context->formula_busy.exchange(true)) {
        log_line("[formula] ⚠️ 有命令正在执行，忽略本次提交: {}", line);
        return;
    }
    auto run = [job = std::make_shared<FormulaJob>(line, context)] { job->run(); };
    const auto name = "formula: " + line;
    const auto queue = context->action_queue.get();
    if (!queue) {
        std::ignore = start_detached("velka-formula", std::move(run));
    } else if (!queue->submit(name, std::move(run))) {
        log_line("[formula] ⚠️ 队列已满，丢弃: {}", name);
    }
}

}  // namespace velka::actions

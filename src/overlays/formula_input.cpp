/*
 * Turns single keys into a line of names and values separated by "|", and hands the finished line
 * to the attribute batch. The box holds the line: each handler gets the whole text and returns
 * what becomes of it. Between calls the mode keeps only the byte range of the last inserted value,
 * the place in the cycle and the values on offer. Value letters set these and a chosen candidate
 * uses them to find what it replaces. Computed results are kept in the action context, from where
 * Space can recall them.
 */
#include "overlays/formula_input.hpp"

#include <algorithm>

#include "actions/attribute_batch.hpp"
#include "base/text.hpp"
#include "config/coordinates.hpp"
#include "formula/attributes.hpp"
#include "formula/expression.hpp"

namespace velka::overlays {
namespace {

struct ModeStyle {
    std::string_view title;
    TitleColor color;
};

// In the order of FormulaMode.
constexpr ModeStyle MODE_STYLES[] = {
    {"空间", TitleColor::Blue},
    {"板件", TitleColor::Green},
    {"柜体", TitleColor::Purple},
};

struct NameLetter {
    FormulaMode mode;
    std::string_view letter;
    std::string_view name;
};

// The letters are lower case because on_char lowers the key before it compares. Space has no rows,
// so no letter inserts a name in that mode.
constexpr NameLetter NAME_LETTERS[] = {
    {FormulaMode::Plate, "a", "左延"},   {FormulaMode::Plate, "d", "右延"},
    {FormulaMode::Plate, "e", "后延"},   {FormulaMode::Plate, "q", "缩进"},
    {FormulaMode::Plate, "s", "下延"},   {FormulaMode::Plate, "w", "上延"},
    {FormulaMode::Cabinet, "a", "宽度"}, {FormulaMode::Cabinet, "d", "高度"},
    {FormulaMode::Cabinet, "q", "板厚"}, {FormulaMode::Cabinet, "s", "深度"},
    {FormulaMode::Cabinet, "w", "背厚"},
};

constexpr std::string_view VALUE_LETTERS = "zxcf";
constexpr std::string_view PLAIN_CHARS = "0123456789*+-./|";

bool is_name(std::string_view segment) {
    return formula::find_attribute_field(segment) != nullptr;
}

std::string without_compute_keys(std::string_view segment) {
    return replace_all(replace_all(segment, "=", ""), "`", "");
}

bool is_number(std::string_view segment) {
    return parse_number<double>(trim(without_compute_keys(segment))).has_value();
}

// Both tests are needed, as a bare number such as "15" does not count as an expression.
bool is_value(std::string_view segment) {
    return is_number(segment) || formula::looks_like_expression(without_compute_keys(segment));
}

// Esc takes the last segment back, until only a lone name or nothing is left.
KeyOutcome take_back_segment(std::string_view text) {
    auto segments = formula::split_segments(text);
    if (segments.empty()) return {KeyOutcome::Close};
    const bool ends_in_value = is_value(segments.back());
    const bool ends_in_name = is_name(segments.back());
    segments.pop_back();
    const bool has_more =
        std::ranges::any_of(segments, is_name) || std::ranges::any_of(segments, is_value);
    // Traced: "宽度|600" loses its value and becomes "宽度|", while a lone number leaves an empty box.
    // A lone name closes the box, and so does a last segment that is neither a name nor a value.
    if (!ends_in_value && !(ends_in_name && has_more)) return {KeyOutcome::Close};

    // A name left at the end gets its separator back, so that the next value can be typed straight
    // after it.
    const bool awaits_value = !segments.empty() && is_name(segments.back());
    return {KeyOutcome::Replace, join(segments, "|") + (awaits_value ? "|" : "")};
}

class FormulaInput final : public InputMode {
public:
    FormulaInput(std::shared_ptr<actions::ActionContext> context, FormulaMode mode)
        : context_(std::move(context)), formula_mode_(mode) {}

    [[nodiscard]] std::string title() const override { return std::string(style().title); }
    [[nodiscard]] TitleColor mode() const override { return style().color; }

    CharOutcome on_char(char32_t character, std::string_view text) override {
        if (is_control_char(character)) return {CharOutcome::Pass};
        const auto key = to_lower(to_utf8(std::u32string(1, character)));
        if (key == "=" || key == "`") {
            // A segment that cannot be computed leaves the line and the cycle untouched, and the
            // key is swallowed.
            const auto computed = evaluate_formula_line(text);
            if (!computed) return {CharOutcome::Consumed};
            end_cycle();
            return {CharOutcome::Replace, *computed};
        }
        // Judged before end_cycle, since a repeated value letter needs the remembered range to
        // replace its previous value instead of appending another.
        if (contains(VALUE_LETTERS, key)) return {CharOutcome::Replace, cycle_value(key, text)};

        end_cycle();
        for (const auto& [mode, letter, name] : NAME_LETTERS) {
            // A name that already occurs anywhere in the line is not entered twice; its letter
            // then falls through to the last return and is swallowed.
            if (mode == formula_mode_ && letter == key && !contains(text, name)) {
                return {CharOutcome::Replace, formula::append_segment(text, name) + "|"};
            }
        }
        return {contains(PLAIN_CHARS, key) ? CharOutcome::Pass : CharOutcome::Consumed};
    }

    KeyOutcome on_special_key(SpecialKey key, UINT /*virtual_key*/,
                              std::string_view text) override {
        switch (key) {
        case SpecialKey::Enter:
            return {KeyOutcome::Submit};
        case SpecialKey::Escape:
            return take_back_segment(text);
        case SpecialKey::Space:
            return complete_line(text);
        default:
            return {KeyOutcome::Pass};
        }
    }

    void on_submit(std::string_view text) override {
        context_->driver().release_all_keys();
        context_->driver().release_mouse_buttons();
        const std::string line(trim(text));
        if (!line.empty()) actions::submit_attribute_batch(line, context_);
    }

    [[nodiscard]] std::vector<std::string> candidates() const override { return offered_values_; }

    // The candidate replaces the last inserted value while the caret touches that.
    CandidateResult apply_candidate(std::string_view candidate, std::string_view text,
                                    std::size_t caret) override {
        // A length of zero makes the replacement below a plain insertion at the caret. Otherwise,
        // with "600" remembered at byte 7 of "宽度|600" and the caret at byte 10, the candidate
        // "1200" takes the place of those three bytes, and the new range is 7 with length 4.
        Insertion replaced{caret, 0};
        if (last_insert_ && last_insert_->is_around(caret, text)) replaced = *last_insert_;
        last_insert_ = {replaced.start, candidate.size()};
        offered_values_.clear();
        return {.text = std::string(text).replace(replaced.start, replaced.length, candidate)};
    }

private:
    // In bytes.
    struct Insertion {
        std::size_t start;
        std::size_t length;

        // Editing may have shifted the line, so that the range cuts through a character.
        [[nodiscard]] bool is_around(std::size_t caret, std::string_view text) const {
            // The comparison with the caret comes first: it keeps start within the text, without
            // which substr could throw.
            return start <= caret && caret <= start + length &&
                   is_valid_utf8(text.substr(0, start)) &&
                   is_valid_utf8(text.substr(start, length));
        }
    };

    [[nodiscard]] const ModeStyle& style() const {
        return MODE_STYLES[static_cast<int>(formula_mode_)];
    }

    // The cycle index is left alone, so the next value letter goes on from where the cycle stood.
    void end_cycle() {
        last_insert_.reset();
        offered_values_.clear();
    }

    [[nodiscard]] std::vector<std::string> cycle_values_for_letter(
        const std::string& letter) const {
        const auto profile = context_->coordinate_profile();
        const auto own = profile->cycle_patterns.find(letter);
        // An empty list counts as none, because cycle_value takes an index modulo the list's size.
        if (own != profile->cycle_patterns.end() && !own->second.empty()) return own->second;
        return config::default_coordinate_profile().cycle_patterns.at(letter);
    }

    // Appends the letter's next value, or puts it in place of one of its values just inserted.
    std::string cycle_value(const std::string& letter, std::string_view text) {
        offered_values_ = cycle_values_for_letter(letter);
        // The index may come from another letter's longer list, so it is wrapped on reading too:
        // index 4 in a list of three gives the second value, and 2 is stored for the next press.
        const auto& value = offered_values_[cycle_index_ % offered_values_.size()];
        cycle_index_ = (cycle_index_ + 1) % offered_values_.size();

        // Both conditions matter: a number typed by hand is not overwritten, because typing it
        // ended the cycle, and a value that this letter does not offer is kept and followed by a
        // new one.
        const bool replaces =
            last_insert_ && std::ranges::count(offered_values_, formula::last_segment(text)) > 0;
        auto line = replaces ? formula::replace_last_segment(text, value)
                             : formula::append_segment(text, value);
        // The value now ends the line, so its start is counted back from the end.
        last_insert_ = {line.size() - value.size(), value.size()};
        return line;
    }

    // The line with its last segment computed; the result is kept for the recall.
    [[nodiscard]] std::optional<std::string> evaluate_formula_line(std::string_view text) const {
        const auto expression = without_compute_keys(formula::last_segment(text));
        if (!formula::looks_like_expression(expression)) return std::nullopt;
        const auto value = formula::evaluate_expression(expression);
        if (!value) return std::nullopt;
        const auto result = formula::format_formula_number(*value);
        // The context outlives a single box, so a later input that shares it can recall this
        // result.
        context_->last_formula_result.set(result);
        return formula::replace_last_segment(text, result);
    }

    // Space does what the line lacks: compute, recall the last result, or submit.
    [[nodiscard]] KeyOutcome complete_line(std::string_view text) const {
        const auto segments = formula::split_segments(text);
        // This comes before computing, because "-5" is a number and an expression at once and
        // Space would otherwise replace it with itself and never submit. So "宽度|2*300" becomes
        // "宽度|600" on the first Space and is submitted on the second.
        if (!segments.empty() && is_number(segments.back())) return {KeyOutcome::Submit};
        if (const auto computed = evaluate_formula_line(text)) {
            return {KeyOutcome::Replace, *computed};
        }
        const auto recalled = context_->last_formula_result.get();
        if (!recalled) return {KeyOutcome::Submit};
        // Added without a separator, which suits a line that ends in the "|" set after a name.
        return {KeyOutcome::Replace, std::string(text) + *recalled};
    }

    std::shared_ptr<actions::ActionContext> context_;
    FormulaMode formula_mode_;
    std::optional<Insertion> last_insert_;
    std::size_t cycle_index_ = 0;  // shared by all value letters
    std::vector<std::string> offered_values_;
};

}  // namespace

std::unique_ptr<InputMode> create_formula_input(std::shared_ptr<actions::ActionContext> context,
                                                FormulaMode mode) {
    return std::make_unique<FormulaInput>(std::move(context), mode);
}

}  // namespace velka::overlays

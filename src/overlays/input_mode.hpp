#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::overlays {

enum class TitleColor { Red, Blue, Green, Purple };

enum class SpecialKey {
    Enter,
    Escape,
    Space,
    Tab,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Backspace,
    Delete,
    Other
};

// What becomes of a typed character: `return {CharOutcome::Pass};`
struct CharOutcome {
    enum Kind { Pass, Consumed, Replace, Close };
    Kind kind;
    std::string text;  // the box's new text, for Replace
};

// What becomes of a key. Submit hands the box's text to on_submit and closes the box.
struct KeyOutcome {
    enum Kind { Pass, Submit, Close, Replace };
    Kind kind;
    std::string text;  // the box's new text, for Replace
};

// The text is submitted, or else it replaces that of the box.
struct CandidateResult {
    bool submit = false;
    std::string text;
};

// Posted to a floating input from any thread, this arrives at its mode's on_notify.
inline constexpr UINT NOTIFY_MODE_MESSAGE = WM_USER + 200;

inline bool is_control_char(char32_t character) {
    return character < 32 || (character >= 127 && character <= 159);
}

// Decides what a floating input does with keys and with its final text. The box owns its mode and
// calls it on its own thread; `text` is always the whole text of the box.
class InputMode {
public:
    virtual ~InputMode() = default;

    [[nodiscard]] virtual std::string title() const = 0;
    [[nodiscard]] virtual TitleColor mode() const = 0;

    // Before the box inserts the character. Blanks and Esc come only as special keys.
    virtual CharOutcome on_char(char32_t character, std::string_view text) = 0;
    // Every key press, except that an open list takes Enter, Escape, Up and Down.
    virtual KeyOutcome on_special_key(SpecialKey key, UINT virtual_key, std::string_view text) = 0;
    // The box has just closed, so input sent from here reaches the window below it.
    virtual void on_submit(std::string_view text) = 0;

    // The rows of the list, asked for after every change.
    [[nodiscard]] virtual std::vector<std::string> candidates() const = 0;
    // A row was chosen with Enter or the left button. `caret` is a byte offset into `text`.
    virtual CandidateResult apply_candidate(std::string_view candidate, std::string_view text,
                                            std::size_t caret) = 0;
    // A row was chosen with the right button.
    virtual CandidateResult apply_candidate_alt(std::string_view candidate, std::string_view text,
                                                std::size_t caret) {
        return apply_candidate(candidate, text, caret);
    }

    // Once, before the box is shown.
    virtual void on_window_created(HWND /*window*/) {}
    [[nodiscard]] virtual std::optional<std::string> initial_text() const { return std::nullopt; }
    virtual KeyOutcome on_notify(WPARAM /*wparam*/, LPARAM /*lparam*/) {
        return {KeyOutcome::Pass};
    }
    // After the box itself handled a key, a character, a cut or a paste; not after a replacement.
    virtual void set_text(std::string_view /*text*/) {}
};

}  // namespace velka::overlays

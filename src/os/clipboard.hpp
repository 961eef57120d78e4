#pragma once

#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace velka::os {

// The open clipboard. No other program can use it while this lives.
class Clipboard {
public:
    // Fails at once when another program holds it.
    static Result<Clipboard> open();

    Clipboard(Clipboard&& other) noexcept : open_(std::exchange(other.open_, false)) {}
    ~Clipboard();

    // Replaces all that the clipboard holds.
    Result<> set_text(std::string_view text) const;

private:
    Clipboard() = default;

    bool open_ = true;
};

}  // namespace velka::os

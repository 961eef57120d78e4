#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velka::runner {

// Letters and numbers of any script, "_- .()（）" and the editing keys' control characters.
bool is_texture_name_char(char32_t character);

// The last five names that were searched for, the newest first and none twice.
class TextureHistory {
public:
    void remember(std::string_view name);
    // Those that hold the typed text anywhere and in any case.
    [[nodiscard]] std::vector<std::string> matching(std::string_view typed) const;

private:
    std::vector<std::string> names_;
};

}  // namespace velka::runner

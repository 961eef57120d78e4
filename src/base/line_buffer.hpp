#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velka {

// Cuts a stream of bytes into lines, however it was divided into reads.
class LineBuffer {
public:
    void append(std::string_view bytes);
    // The next whole line, without its "\n" or "\r\n".
    std::optional<std::string> take_line();
    // At the end of the stream: a last line that had no line feed.
    std::optional<std::string> take_rest();
    // Bytes that have not been taken yet.
    [[nodiscard]] std::size_t size() const { return bytes_.size() - start_; }

private:
    std::string bytes_;
    std::size_t start_ = 0;
    std::size_t searched_ = 0;  // no line feed lies between start_ and here
};

}  // namespace velka

#include "base/line_buffer.hpp"

namespace velka {

void LineBuffer::append(std::string_view bytes) {
    bytes_.erase(0, start_);
    searched_ -= start_;
    start_ = 0;
    bytes_ += bytes;
}

std::optional<std::string> LineBuffer::take_line() {
    const auto end = bytes_.find('\n', searched_);
    if (end == std::string::npos) {
        searched_ = bytes_.size();
        return std::nullopt;
    }
    auto line = bytes_.substr(start_, end - start_);
    if (line.ends_with('\r')) line.pop_back();
    start_ = searched_ = end + 1;
    return line;
}

std::optional<std::string> LineBuffer::take_rest() {
    if (size() == 0) return std::nullopt;
    auto rest = bytes_.substr(start_);
    start_ = searched_ = bytes_.size();
    return rest;
}

}  // namespace velka

#pragma once

#include <random>

#include "base/files.hpp"
#include "base/text.hpp"

namespace velka {

// For tests: an empty folder, with Chinese characters and a blank in its name, removed afterwards.
class TestFolder {
public:
    TestFolder() { fs::create_directories(path_); }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

    [[nodiscard]] const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const {
        return (path_ / to_path(name)).make_preferred();
    }

private:
    fs::path path_ =
        fs::temp_directory_path() / to_path(fmt::format("测试 {}", std::random_device()()));
};

}  // namespace velka

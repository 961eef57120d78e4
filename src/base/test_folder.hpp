#pragma once

#include <fstream>
#include <random>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/text.hpp"

namespace velka {

// For tests, which write as any other program of the operator's would: by path, through links.
inline Result<> create_folders(const fs::path& folder) {
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) return fail(error);
    return {};
}

inline Result<> write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush()) {
        return fail(std::make_error_code(std::errc::io_error));
    }
    return {};
}

// Open for writing, as a program that is still exporting into the file holds it; `mode` as for
// fopen.
inline File open_to_write(const fs::path& path, std::string_view mode = "w") {
#ifdef _WIN32
    return File(_wfopen(path.c_str(), (to_wide(mode) + L"b").c_str()));
#else
    return File(std::fopen(path.c_str(), (std::string(mode) + "b").c_str()));
#endif
}

inline Result<> write_json_file(const fs::path& path, const Json& value) {
    return write_file(path, pretty_json(value));
}

// The names of what a folder holds, in their order, with a blank between; "" where it holds
// nothing, and the error where it cannot be listed.
inline std::string names_in(const fs::path& folder) {
    const auto entries = list_folder(folder);
    if (!entries) return fmt::format("{}", entries.error());
    std::vector<std::string> names;
    for (const auto& entry : *entries) names.push_back(path_text(entry.filename()));
    return join(names, " ");
}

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

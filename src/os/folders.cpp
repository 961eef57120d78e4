#include "os/folders.hpp"

#include "base/files.hpp"
#include "os/handle.hpp"

namespace velka::os {

Result<> remove_tree(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return fail_last_error(error);
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        const auto entries = list_folder(path);
        if (!entries) return fail(entries.error());
        for (const auto& entry : *entries) {
            if (auto removed = remove_tree(entry); !removed) return removed;
        }
    }
    if (!(folder ? RemoveDirectoryW : DeleteFileW)(path.c_str())) return fail_last_error();
    return {};
}

bool is_link(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::wstring name_key(const fs::path& path) {
    auto text = path.wstring();
    text.erase(text.find_last_not_of(L". ") + 1);
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace velka::os

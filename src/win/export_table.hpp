#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "os/library.hpp"

namespace velka::win {

// The base of a helper library's binding, which lists its exports with VELKA_EXPORT. It may be
// used only when none is missing.
class ExportTable {
public:
    struct Missing {
        std::string_view name;
        DWORD error = 0;
    };

    explicit ExportTable(os::Library library) : library_(std::move(library)) {}

    // The first export that the library lacks.
    [[nodiscard]] const std::optional<Missing>& missing() const { return missing_; }
    void keep_loaded() { library_.keep_loaded(); }

protected:
    template <typename FunctionPointer>
    FunctionPointer resolve(const char* name) {
        const auto function = library_.find<FunctionPointer>(name);
        if (function == nullptr && !missing_) missing_ = Missing{name, GetLastError()};
        return function;
    }

private:
    os::Library library_;
    std::optional<Missing> missing_;
};

}  // namespace velka::win

// A member that points to the export `name`, typed by its declaration in the library's header.
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is a declarator
#define VELKA_EXPORT(name) decltype(&::name) const name = resolve<decltype(&::name)>(#name)

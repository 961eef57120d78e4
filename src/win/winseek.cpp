#include "win/winseek.hpp"

#include "base/files.hpp"
#include "base/text.hpp"
#include "os/held_file.hpp"

namespace velka::win {

HWND Winseek::find_child_window(HWND main_window, const Keywords& excluded) const {
    std::vector<const char*> texts;
    for (const std::string& keyword : excluded) {
        // Cut at its NUL, a keyword would match more than it says.
        if (keyword.find('\0') == std::string::npos) texts.push_back(keyword.c_str());
    }
    return find_child_window_background(main_window, texts.data(), static_cast<int>(texts.size()));
}

Result<std::shared_ptr<const Winseek>> load_winseek(const fs::path& folder) {
    const fs::path path = folder / "winseek.dll";
    if (!path_exists(path)) return fail(ErrorKind::DllLoad, "DLL not found: {}", path_text(path));
    const auto file = os::program_file(path, os::ProgramKind::Library, folder);
    if (!file) {
        return fail(ErrorKind::DllLoad, "{} {}，不加载", path_text(path), file.error().detail);
    }
    auto library = os::Library::load(*file);
    if (!library) {
        return fail(ErrorKind::DllLoad, "load {} failed: {}", path_text(path),
                    library.error().detail);
    }
    auto winseek = std::make_shared<const Winseek>(std::move(*library));
    if (const auto& missing = winseek->missing()) {
        return fail(ErrorKind::DllSymbol, "{}: {}", missing->name, os::error_text(missing->error));
    }
    return winseek;
}

}  // namespace velka::win

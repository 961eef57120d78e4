#include "win/uia_probe.hpp"

#include <objbase.h>

#include <algorithm>
#include <cwchar>

#include "base/files.hpp"
#include "base/text.hpp"
#include "dlls/uiaprobe/exports.hpp"
#include "os/folders.hpp"
#include "os/held_file.hpp"
#include "os/system.hpp"
#include "win/export_table.hpp"

namespace velka::win {

struct UiaExports : ExportTable {
    using ExportTable::ExportTable;
    ~UiaExports() {
        if (!missing()) cleanup_uia();
    }

    VELKA_EXPORT(find_element_by_automationid_and_type);
    VELKA_EXPORT(find_element_by_name_and_type);
    VELKA_EXPORT(element_from_point);
    VELKA_EXPORT(get_focused_element);
    VELKA_EXPORT(get_root_element_from_window);
    VELKA_EXPORT(get_element_rect);
    VELKA_EXPORT(get_text_from_element);
    VELKA_EXPORT(set_text_to_element);
    VELKA_EXPORT(set_element_focus);
    VELKA_EXPORT(click_element);
    VELKA_EXPORT(is_text_edit_control_from_element);
    VELKA_EXPORT(is_element_valid);
    VELKA_EXPORT(is_element_enabled);
    VELKA_EXPORT(get_element_info);
    VELKA_EXPORT(get_element_automation_id);
    VELKA_EXPORT(get_element_refcount);
    VELKA_EXPORT(free_string);
    VELKA_EXPORT(release_element);
    VELKA_EXPORT(find_all_buttons_in_window);
    VELKA_EXPORT(find_buttons_by_automationid_in_window);
    VELKA_EXPORT(release_button_array);
    VELKA_EXPORT(click_button_in_element);
    VELKA_EXPORT(click_button_in_window);
    VELKA_EXPORT(click_button_by_automationid_in_window);
    VELKA_EXPORT(click_element_by_name_and_type);
    VELKA_EXPORT(cleanup_uia);
    VELKA_EXPORT(clear_control_cache);
    VELKA_EXPORT(get_cache_size);
};

namespace {

constexpr std::size_t MAX_TEXT_UNITS = 4096;

// Every call into the library goes through this. A thread that cannot join an apartment calls all
// the same, and gets the library's failure values.
const UiaExports& in_apartment(const std::shared_ptr<const UiaExports>& exports) {
    [[maybe_unused]] thread_local const HRESULT JOINED =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    return *exports;
}

std::optional<std::string> take_text(const UiaExports& exports, wchar_t* units) {
    if (units == nullptr) return std::nullopt;
    const std::unique_ptr<wchar_t, decltype(&free_string)> owned(units, exports.free_string);
    return to_utf8(std::wstring_view(units, wcsnlen(units, MAX_TEXT_UNITS)));
}

}  // namespace

UiaElement::UiaElement(const std::shared_ptr<const UiaExports>& exports,
                       IUIAutomationElement* element)
    : exports_(exports),
      element_(element, [exports](auto* owned) { in_apartment(exports).release_element(owned); }) {}

std::optional<bool> UiaElement::is_text_edit() const {
    const int verdict = in_apartment(exports_).is_text_edit_control_from_element(element_.get());
    if (verdict != 0 && verdict != 1) return std::nullopt;
    return verdict == 1;
}

std::optional<std::string> UiaElement::text() const {
    return take_text(*exports_, in_apartment(exports_).get_text_from_element(element_.get()));
}

std::optional<std::string> UiaElement::automation_id() const {
    wchar_t* id = nullptr;
    if (!in_apartment(exports_).get_element_automation_id(element_.get(), &id)) return std::nullopt;
    return take_text(*exports_, id);
}

std::optional<bool> UiaElement::is_enabled() const {
    const int enabled = in_apartment(exports_).is_element_enabled(element_.get());
    if (enabled != 0 && enabled != 1) return std::nullopt;
    return enabled == 1;
}

bool UiaElement::set_text(std::string_view text) const {
    return in_apartment(exports_).set_text_to_element(element_.get(), to_wide(text).c_str()) != 0;
}

Result<std::shared_ptr<UiaProbe>> UiaProbe::load(const os::HeldFile& file) {
    return take(os::Library::load(file));
}

Result<std::shared_ptr<UiaProbe>> UiaProbe::load(const UiaprobeSource& source) {
    if (source.file) return load(*source.file);
    const auto own = os::program_file(source.path, os::ProgramKind::Library);
    if (!own) {
        return fail(ErrorKind::DllLoad, "{} {}，不加载", path_text(source.path),
                    own.error().detail);
    }
    return load(*own);
}

Result<std::shared_ptr<UiaProbe>> UiaProbe::take(Result<os::Library> library) {
    if (!library) return fail(library.error());
    auto exports = std::make_shared<const UiaExports>(std::move(*library));
    if (const auto& missing = exports->missing()) {
        return fail("符号缺失: {}: {}", missing->name, os::error_text(missing->error));
    }
    return std::shared_ptr<UiaProbe>(new UiaProbe(std::move(exports)));
}

std::optional<UiaElement> UiaProbe::focused_element() const {
    return own(in_apartment(exports_).get_focused_element());
}

std::optional<UiaElement> UiaProbe::element_from_point(POINT screen_point) const {
    return own(in_apartment(exports_).element_from_point(screen_point.x, screen_point.y));
}

std::optional<bool> UiaProbe::focus_is_text_edit() const {
    const auto element = focused_element();
    return element ? element->is_text_edit() : std::nullopt;
}

bool UiaProbe::set_focused_element_text(std::string_view text) const {
    const auto element = focused_element();
    return element && element->set_text(text);
}

std::optional<UiaElement> UiaProbe::own(IUIAutomationElement* element) const {
    if (element == nullptr) return std::nullopt;
    return UiaElement(exports_, element);
}

UiaprobeSource uiaprobe_source(const std::optional<std::string>& uia_dll,
                               const fs::path& program_folder, bool elevated) {
    UiaprobeSource beside{.path = program_folder / "uiaprobe.dll", .ignored = uia_dll};
    if (!uia_dll) return beside;
    const auto path = to_path(*uia_dll);
    auto file = path.is_absolute() ? os::HeldFile::open(path)
                                   : Result<os::HeldFile>(fail(ErrorKind::Io, "不是完整路径"));
    if (file && elevated) {
        file = os::program_file(path, os::ProgramKind::Library, program_folder);
        if (!file) {
            beside.refusal = UiaDllRefusal::NotTheProgramsOwn;
            beside.reason = file.error().detail;
            return beside;
        }
    }
    if (!file) {
        beside.refusal = UiaDllRefusal::NotAFullPathOfAFile;
        return beside;
    }
    auto held = std::make_shared<const os::HeldFile>(std::move(*file));
    return {.path = held->path(), .from_environment = true, .file = std::move(held)};
}

UiaprobeSource uiaprobe_source() {
    return uiaprobe_source(os::environment_variable("UIA_DLL"), os::program_folder(),
                           os::is_elevated());
}

}  // namespace velka::win

#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "os/library.hpp"

struct IUIAutomationElement;

// Other programs' controls, through uiaprobe.dll. Any thread may call anything; its first call
// puts it into a single-threaded COM apartment for good.
namespace velka::win {

struct UiaExports;

// A control. It keeps the library loaded; texts are cut after 4096 UTF-16 units.
class UiaElement {
public:
    // Each gives nothing when the control cannot be asked.
    [[nodiscard]] std::optional<bool> is_text_edit() const;
    [[nodiscard]] std::optional<std::string> text() const;
    [[nodiscard]] std::optional<std::string> automation_id() const;
    [[nodiscard]] std::optional<bool> is_enabled() const;

    [[nodiscard]] bool set_text(std::string_view text) const;

private:
    friend class UiaProbe;
    UiaElement(const std::shared_ptr<const UiaExports>& exports, IUIAutomationElement* element);

    std::shared_ptr<const UiaExports> exports_;
    std::shared_ptr<IUIAutomationElement> element_;
};

// Where uiaprobe.dll comes from: UIA_DLL when it is the absolute path of an existing file, else
// beside the program. Anything else in UIA_DLL is passed over, lest a relative name lead the
// elevated program to a DLL in whatever folder it was started from. An elevated start takes its
// environment from where any program of the operator's may write, so then UIA_DLL counts only
// for what os::program_file takes of the program's own: a DLL in its folder that the operator
// could not have changed, judged on the held file, which no short name, link or case of a letter
// changes. Nothing that the program writes from outside is ever named so (os::Door).
enum class UiaDllRefusal { None, NotAFullPathOfAFile, NotTheProgramsOwn };
struct UiaprobeSource {
    std::filesystem::path path;
    bool from_environment = false;
    std::optional<std::string> ignored;  // the value of UIA_DLL that was passed over
    UiaDllRefusal refusal = UiaDllRefusal::None;
    std::string reason;  // why it is not the program's own
    // What is loaded when it comes from UIA_DLL: the file that was checked, held since.
    std::shared_ptr<const os::HeldFile> file;
};
UiaprobeSource uiaprobe_source(const std::optional<std::string>& uia_dll,
                               const std::filesystem::path& program_folder, bool elevated);

class UiaProbe {
public:
    static Result<std::shared_ptr<UiaProbe>> load(const os::HeldFile& file);
    // The one beside the program passes os::program_file here.
    static Result<std::shared_ptr<UiaProbe>> load(const UiaprobeSource& source);

    [[nodiscard]] std::optional<UiaElement> focused_element() const;
    [[nodiscard]] std::optional<UiaElement> element_from_point(POINT screen_point) const;

    // Nothing when the focus cannot be asked, as when its program does not answer in time: then
    // not even whether anything has the focus is known.
    [[nodiscard]] std::optional<bool> focus_is_text_edit() const;
    // False when nothing has the keyboard focus.
    [[nodiscard]] bool set_focused_element_text(std::string_view text) const;

private:
    explicit UiaProbe(std::shared_ptr<const UiaExports> exports) : exports_(std::move(exports)) {}
    static Result<std::shared_ptr<UiaProbe>> take(Result<os::Library> library);
    [[nodiscard]] std::optional<UiaElement> own(IUIAutomationElement* element) const;

    std::shared_ptr<const UiaExports> exports_;
};

// With this process's UIA_DLL, folder and elevation.
UiaprobeSource uiaprobe_source();

}  // namespace velka::win

#pragma once

#include "base/json.hpp"
#include "base/test_folder.hpp"
#include "tests/rig/program.hpp"

namespace velka::rig {

// The shipped files, freshly unpacked into a folder with Chinese characters and a blank in its
// name, which is thereby the configuration folder too; and an empty Documents folder. Whatever
// runs from that folder is killed when this goes. There is no WebView2Loader.dll until a test adds
// one, so no page's window opens, not even that of the first start.
class Installation {
public:
    Installation();
    ~Installation();

    [[nodiscard]] const fs::path& folder() const { return folder_.path(); }
    fs::path operator/(std::string_view name) const { return folder_ / name; }
    static fs::path documents();

    // These create missing folders, and throw when they fail.
    void write(std::string_view name, std::string_view bytes) const;
    void write_json(std::string_view name, const Json& value) const;
    // Merges `patch` into a JSON file, as RFC 7386 has it.
    void patch_json(std::string_view name, const Json& patch) const;
    void add_standin(std::string_view standin, std::string_view name) const;

    // Empty, or null, for a file that is missing.
    [[nodiscard]] std::string read(std::string_view name) const;
    [[nodiscard]] Json read_json(std::string_view name) const;

    // Starts velka-desktop.exe and waits until its engine is up.
    [[nodiscard]] Program start_desktop() const;

    // The processes that run that file of this installation.
    [[nodiscard]] std::vector<os::Process> running(std::string_view name) const;

private:
    TestFolder folder_;
};

}  // namespace velka::rig

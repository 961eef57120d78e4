#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/json.hpp"
#include "dlls/dialring/callbacks.hpp"

namespace velka::dialring {

struct RadialAction {
    std::string file;
    std::string name;
};

// What the next menu program will be started with.
class MenuSettings {
public:
    // Creates the file if it does not exist, and loads it. An empty path means the default one.
    MenuSettings(std::string_view config_path, const Callbacks& callbacks);

    // A file that is missing or broken leaves the built-in default in force, and stays as it is.
    void load_radial_config();

    void add_action(std::string_view file, std::string_view name);
    void clear_actions() { actions_.clear(); }
    void set_sector_icon(int sector, std::string_view path) { sector_icons_[sector] = path; }
    void set_debug_mode(bool on) { debug_mode_ = on; }

    // Text that is not JSON changes nothing; a bad item keeps the items before it.
    bool set_actions_from_json(std::string_view text);
    bool set_sector_icons_from_json(std::string_view text);

    // The content of the file that the menu program reads.
    [[nodiscard]] std::string launch_config() const;

private:
    Result<> replace_actions(std::string_view text);

    const Callbacks& callbacks_;
    fs::path config_path_;
    std::string logged_path_;
    Json config_;
    std::vector<RadialAction> actions_;
    std::map<int, std::string> sector_icons_;
    bool debug_mode_ = false;
};

}  // namespace velka::dialring

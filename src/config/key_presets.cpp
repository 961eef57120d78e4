#include "config/key_presets.hpp"

#include "config/config_dir.hpp"
#include "config/json_record.hpp"
#include "os/door.hpp"

namespace velka::config {

KeyPresets default_key_presets() {
    return {{"0", "层板"},         {"1", "门（切下）"}, {"2", "门（切上）"}, {"3", "抽脸（切下）"},
            {"4", "抽脸（切上）"}, {"5", "抽脸"},       {"6", "抽左"},       {"7", "抽右"},
            {"8", "抽堵"},         {"9", "抽底"}};
}

KeyPresets load_key_presets(const std::filesystem::path& config_dir) {
    const Json file = os::read_json_below(config_dir, KEY_PRESETS_FILE).value_or(Json());
    auto presets = as_map<KeyPresets, as_text>(file).value_or(KeyPresets());
    presets.merge(default_key_presets());
    return presets;
}

}  // namespace velka::config

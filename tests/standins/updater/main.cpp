// Stands in for the updater: records its arguments in updater2.json beside itself.

#include "base/json.hpp"
#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/system.hpp"

int wmain(int count, wchar_t** arguments) {
    using namespace velka;
    Json recorded = Json::array();
    for (int i = 1; i < count; ++i) recorded.push_back(to_utf8(arguments[i]));
    return write_json_file(os::program_folder() / "updater2.json", recorded) ? 0 : 1;
}

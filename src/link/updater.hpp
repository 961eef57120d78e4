#pragma once

#include <string>

namespace velka::link {

struct UpdateCommand {
    std::string version;
    std::string download_url;
    std::string checksum;  // SHA-256, in hexadecimal
    std::string changelog;
    bool force = false;  // without asking; and if the download fails, the program ends
};

// Downloads, verifies and unpacks the package on a thread of its own, hands it to updater2.exe and
// ends the program. A command that comes while one is under way is ignored.
void start_updater(const UpdateCommand& command);

}  // namespace velka::link

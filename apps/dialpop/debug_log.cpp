#include "apps/dialpop/debug_log.hpp"

#include <QDateTime>
#include <chrono>
#include <cstdlib>

#include "base/files.hpp"
#include "base/text.hpp"
#include "os/door.hpp"
#include "os/process.hpp"

namespace velka::dialpop {
namespace {

std::string timestamp() {
    using namespace std::chrono;
    const auto now = floor<microseconds>(system_clock::now().time_since_epoch());
    const auto whole = floor<seconds>(now);
    auto text =
        QDateTime::fromSecsSinceEpoch(whole.count()).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    if (now != whole) text += fmt::format(".{:06}", (now - whole).count());
    return text;
}

fs::path log_path() {
    const fs::path program = __wargv != nullptr ? __wargv[0] : L"";
    return program.parent_path() / "debug_log.txt";
}

}  // namespace

void log_to_file(std::string_view message) {
    const auto path = log_path();
    const auto folder = os::Door::open(path.parent_path());
    const auto file = folder ? folder->append(path.filename()) : fail(folder.error());
    if (!file) return;
    const auto line = replace_all(fmt::format("{} {}\n", timestamp(), message), "\n", "\r\n");
    std::ignore = os::write_all(file->get(), line);
}

}  // namespace velka::dialpop

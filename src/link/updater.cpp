#include "link/updater.hpp"

#include <atomic>
#include <cerrno>

#include "archive/zip_archive.hpp"
#include "base/log.hpp"
#include "base/scope_exit.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "link/exit.hpp"
#include "os/code_page.hpp"
#include "os/digest.hpp"
#include "os/folders.hpp"
#include "os/http.hpp"
#include "os/process.hpp"
#include "os/system.hpp"
#include "os/window.hpp"
#include "overlays/toast.hpp"

namespace velka::link {
namespace {

constexpr auto UPDATER = "updater2.exe";
constexpr auto UPDATE_FOLDER_PREFIX = "velka-update";
constexpr auto FORCED_UPDATE_PAUSE = 2s;
constexpr auto DOWNLOAD_LIMIT = 60s;
constexpr auto BEFORE_EXIT_PAUSE = 500ms;
constexpr std::string_view VERSION_CHARACTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";

std::atomic<bool> UPDATE_RUNNING = false;

bool is_wanted(const UpdateCommand& command) {
    if (command.force) {
        log_line("[更新] 收到管理员强制更新指令，跳过确认...");
        sleep_for(FORCED_UPDATE_PAUSE);
        return true;
    }
    const auto question =
        fmt::format("发现新版本 {}，是否立即更新？\n\n更新内容：\n{}\n\n更新过程将自动下载并重启。",
                    command.version, command.changelog.empty() ? "无" : command.changelog);
    return os::message_box("发现新版本", question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The package and what it holds, in a new folder that no program of the operator's can change:
// nothing there can be swapped or added between the check and the updater's start.
struct Package {
    os::Door door;  // the private folder, held since it was made
    fs::path folder;
    File file;  // open and unshared from the download to the end of unpacking

    [[nodiscard]] fs::path path(std::string_view suffix, const UpdateCommand& command) const {
        return folder / to_path(fmt::format("update_{}{}", command.version, suffix));
    }
};

Failure fail_with_errno() {
    return fail(std::error_code(errno, std::generic_category()));
}

// Gives the package only when it has the expected digest.
Result<Package> download(const UpdateCommand& command) {
    if (command.version.find_first_not_of(VERSION_CHARACTERS) != std::string::npos) {
        return fail("版本号无效: {}", command.version);
    }
    auto door = os::create_private_door(UPDATE_FOLDER_PREFIX, os::is_elevated());
    if (!door) return fail(door.error());
    const auto folder = door->path();
    Package package{std::move(*door), folder};
    auto file = os::create_unshared_file(package.path(".zip", command));
    if (!file) return fail(file.error());
    package.file = std::move(*file);

    os::Sha256 digest;
    const auto status = os::http_fetch(
        {command.download_url,
         DOWNLOAD_LIMIT,
         {"User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}},
        [&](std::string_view bytes) -> Result<> {
            digest.add(bytes);
            if (std::fwrite(bytes.data(), 1, bytes.size(), package.file.get()) != bytes.size()) {
                return fail_with_errno();
            }
            return {};
        });
    if (!status) return fail(status.error());
    if (!status->ok()) return fail("{}", status->text());
    if (std::fflush(package.file.get()) != 0) return fail_with_errno();

    const auto actual = digest.finish();
    if (!actual) return fail(actual.error());
    if (!equals_ignore_case(*actual, command.checksum))
        return fail("校验失败: 应为 '{}'，实为 '{}'", command.checksum, *actual);
    return package;
}

// The byte 0x81 is "ü" in code page 437, and gives a name away as GBK.
std::string decode_member_name(std::string_view bytes) {
    if (contains(bytes, "\x81")) return os::decode_gbk(bytes);
    return os::decode_code_page(437, bytes).value_or("");
}

// The member, whole or not at all, with the folders on its way.
Result<> extract(archive::ZipArchive& archive, const archive::ZipMember& member,
                 const os::Door& folder) {
    const auto name = archive::member_path({}, member.name);
    if (!name) return fail(name.error());
    const auto made = folder.make(member.is_folder() ? *name : name->parent_path());
    if (!made) return fail(made.error());
    if (member.is_folder()) return {};
    auto writer = folder.writer(*name);
    if (!writer) return fail(writer.error());
    auto written =
        archive.read(member, [&](std::string_view bytes) { return writer->write(bytes); });
    if (!written) return written;
    return writer->commit();
}

// From the file that was checked, which is closed afterwards; into the private folder.
Result<os::Door> unpack(Package& package, const UpdateCommand& command) {
    auto archive =
        archive::ZipArchive::open(std::move(package.file), {.decode_name = decode_member_name});
    if (!archive) return fail(archive.error());
    auto folder = package.door.make(package.path("_extracted", command).filename());
    if (!folder) return fail(folder.error());
    for (const auto& member : archive->members()) {
        auto extracted = extract(*archive, member, *folder);
        if (!extracted) return fail("{}: {}", member.name, extracted.error());
    }
    return std::move(*folder);
}

Result<> hand_over(const os::Door& unpacked_folder) {
    const auto installed = os::program_folder();
    if (installed.empty()) return fail("无法获取安装目录");
    const auto updater = installed / UPDATER;
    const auto& unpacked = unpacked_folder.path();
    if (is_file(unpacked / UPDATER)) {
        log_line("[更新] 发现新版更新器，正在静默替换...");
        if (const auto program_folder = os::Door::open(installed); program_folder) {
            if (auto copied = program_folder->copy_from(unpacked_folder, UPDATER); !copied) {
                log_line("[更新] ⚠️ 替换更新器失败: {}", copied.error());
            }
        }
    }
    if (!is_file(updater)) return fail("缺少 updater2.exe 更新组件");

    const auto pid = std::to_string(GetCurrentProcessId());
    log_line(R"([更新] 启动更新程序: "{}" --pid {} --source "{}" --dest "{}")", path_text(updater),
             pid, path_text(unpacked), path_text(installed));
    const auto started = os::start_own_program(
        {updater, {"--pid", pid, "--source", path_text(unpacked), "--dest", path_text(installed)}});
    if (!started) return fail("启动更新器失败: {}", started.error().detail);
    return {};
}

// Each attempt has a folder of its own, whose name nobody can guess; what a failed one leaves
// stays until the next begins.
void remove_earlier_attempts() {
    for (const auto& [folder, error] :
         os::remove_private_folders(UPDATE_FOLDER_PREFIX, os::is_elevated())) {
        log_line("[更新] 删除旧的更新目录失败: {}: {}", path_text(folder), error);
    }
}

// Returns only when it has failed.
CommonError update(const UpdateCommand& command) {
    log_line("[更新] 开始下载更新包: {}", command.download_url);
    remove_earlier_attempts();
    auto downloaded = download(command);
    if (!downloaded) {
        if (!command.force) return fail("下载失败: {}", downloaded.error().detail).value();
        os::message_box(
            "强制更新失败",
            fmt::format(
                "下载更新包失败（网络异常），无法继续使用。\n错误信息: {}\n\n请联系管理员。",
                downloaded.error().detail),
            MB_ICONERROR);
        exit_now(1);
    }
    const auto unpacked = unpack(*downloaded, command);
    if (!unpacked) return fail("解压失败: {}", unpacked.error().detail).value();
    if (const auto done = hand_over(*unpacked); !done) return done.error();

    std::ignore = os::remove_tree(downloaded->path(".zip", command));
    log_line("[更新] 更新程序已启动，准备退出");
    sleep_for(BEFORE_EXIT_PAUSE);
    exit_now(0);
}

void updater_main(const UpdateCommand& command) {
    std::optional<CommonError> failure;
    {
        const ScopeExit finish([] { UPDATE_RUNNING = false; });
        if (is_wanted(command)) failure = update(command);
    }
    if (!failure) return;
    log_line("[更新失败] {}", *failure);
    overlays::show_toast("更新失败", failure->text(), overlays::ToastKind::Error);
}

}  // namespace

void start_updater(const UpdateCommand& command) {
    if (UPDATE_RUNNING.exchange(true))
        return log_line("[更新] 已有更新在进行，忽略版本 {}", command.version);
    if (!start_detached("velka-updater", [command] { updater_main(command); }))
        UPDATE_RUNNING = false;
}

}  // namespace velka::link

#include "base/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>

#include "base/clock.hpp"
#include "base/text.hpp"

namespace velka {
namespace {

// Windows refuses to replace a file while a reader or a virus scanner has it open.
constexpr int RENAME_ATTEMPTS = 25;
constexpr auto RENAME_RETRY_PAUSE = 20ms;

Failure fail_with_errno() {
    return fail(std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

fs::path sibling_of(fs::path path) {
    return path += ".tmp";
}

// MinGW does not find a folder whose path ends in a separator.
fs::file_status status_of(const fs::path& path) {
    std::error_code ignored;
    return fs::status(path.empty() || path.has_filename() ? path : path / ".", ignored);
}

void discard(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Fails when anything is there already, a link too.
Result<File> create_new_file(const fs::path& path) {
#ifdef _WIN32
    const int descriptor =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
    File file(descriptor < 0 ? nullptr : _wfdopen(descriptor, L"wb"));
#else
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    File file(descriptor < 0 ? nullptr : fdopen(descriptor, "wb"));
#endif
    if (!file) {
        const auto failure = fail_with_errno();
        if (descriptor >= 0) close(descriptor);
        return failure;
    }
    return file;
}

Result<> close_on_disk(File file) {
#ifdef _WIN32
    const bool flushed = std::fflush(file.get()) == 0 && _commit(_fileno(file.get())) == 0;
#else
    const bool flushed = std::fflush(file.get()) == 0 && fsync(fileno(file.get())) == 0;
#endif
    if (!flushed || std::ferror(file.get()) != 0 || std::fclose(file.release()) != 0) {
        return fail_with_errno();
    }
    return {};
}

Result<> rename_over(const fs::path& from, const fs::path& to) {
    for (int attempt = 1;; ++attempt) {
        std::error_code error;
        fs::rename(from, to, error);
        if (!error) return {};
        if (attempt == RENAME_ATTEMPTS || is_folder(to)) return fail(error);
        sleep_for(RENAME_RETRY_PAUSE);
    }
}

bool is_device_name(std::string_view name) {
    // Windows ignores the extension and blanks before it: "nul .txt" is the device too.
    const auto stem = to_upper(trim_end(name.substr(0, name.find('.'))));
    constexpr std::array DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::ranges::find(DEVICES, stem) != DEVICES.end()) return true;
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
    const auto number = to_code_points(stem).substr(3);
    return number.size() == 1 && number.find_first_of(U"0123456789¹²³") == 0;
}

}  // namespace

Result<File> open_file(const fs::path& path, std::string_view mode) {
#ifdef _WIN32
    File file(_wfopen(path.c_str(), (to_wide(mode) + L"bN").c_str()));
#else
    File file(std::fopen(path.c_str(), (std::string(mode) + "be").c_str()));
#endif
    if (!file) return fail_with_errno();
    return file;
}

Result<std::string> read_file(const fs::path& path) {
    const auto file = open_file(path, "r");
    if (!file) return fail(file.error());

    std::string bytes;
    std::error_code unknown;
    if (const auto size = fs::file_size(path, unknown); !unknown) bytes.reserve(size);
    std::array<char, 64 * 1024> block;
    while (const auto count = std::fread(block.data(), 1, block.size(), file->get())) {
        bytes.append(block.data(), count);
    }
    if (std::ferror(file->get()) != 0) return fail_with_errno();
    return bytes;
}

bool path_exists(const fs::path& path) {
    return fs::exists(status_of(path));
}

bool is_file(const fs::path& path) {
    return fs::is_regular_file(status_of(path));
}

bool is_folder(const fs::path& path) {
    return fs::is_directory(status_of(path));
}

Result<> create_folders(const fs::path& folder) {
    if (folder.empty() || is_folder(folder)) return {};
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail(error);
    return {};
}

namespace {

std::vector<fs::path> list_until_failure(const fs::path& folder, std::error_code& error) {
    std::vector<fs::path> paths;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        paths.push_back(entry->path());
    }
    std::ranges::sort(paths);
    return paths;
}

}  // namespace

Result<std::vector<fs::path>> list_folder(const fs::path& folder) {
    std::error_code error;
    auto paths = list_until_failure(folder, error);
    if (error) return fail(error);
    return paths;
}

std::vector<fs::path> list_folder_as_far_as_readable(const fs::path& folder) {
    std::error_code ignored;
    return list_until_failure(folder, ignored);
}

Result<SafeFileWriter> SafeFileWriter::create(const fs::path& path) {
    // A new file, lest a link that another program put in its place lead the write elsewhere.
    discard(sibling_of(path));
    auto sibling = create_new_file(sibling_of(path));
    if (!sibling) return fail(sibling.error());
    return SafeFileWriter(path, std::move(*sibling));
}

SafeFileWriter::SafeFileWriter(fs::path path, File sibling)
    : path_(std::move(path)), sibling_(std::move(sibling)) {}

SafeFileWriter::~SafeFileWriter() {
    if (!sibling_) return;
    sibling_.reset();
    discard(sibling_of(path_));
}

Result<> SafeFileWriter::write(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), bytes.size(), 1, sibling_.get()) != 1) {
        return fail_with_errno();
    }
    return {};
}

Result<> SafeFileWriter::commit() {
    auto result = close_on_disk(std::move(sibling_));
    if (result) result = rename_over(sibling_of(path_), path_);
    if (!result) discard(sibling_of(path_));
    return result;
}

Result<> write_file(const fs::path& path, std::string_view bytes) {
    // Two threads saving one file would share its sibling.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);

    auto writer = SafeFileWriter::create(path);
    if (!writer) return fail(writer.error());
    if (auto written = writer->write(bytes); !written) return written;
    return writer->commit();
}

fs::path unused_bad_path(const fs::path& path) {
    auto candidate = fs::path(path) += ".bad";
    for (int number = 1; path_exists(candidate); ++number) {
        candidate = fs::path(path) += fmt::format(".{}.bad", number);
    }
    return candidate;
}

bool is_safe_file_name(std::string_view name) {
    const auto is_control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    // Windows drops trailing dots and blanks, so a name of nothing else is "." or "..".
    return name.find_first_not_of(". ") != std::string_view::npos &&
           name.find_first_of(R"(\/:*?"<>|)") == std::string_view::npos &&
           std::ranges::none_of(name, is_control) && !is_device_name(name);
}

}  // namespace velka

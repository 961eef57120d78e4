#include "os/door.hpp"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/signal.hpp"
#include "base/text.hpp"
#include "os/folders.hpp"
#include "os/held_file.hpp"
#include "os/process.hpp"
#include "os/system.hpp"

namespace velka::os {
namespace {

constexpr std::size_t LISTING_BUFFER = 64 * 1024;
// Windows refuses to replace a file while a reader or a virus scanner has it open.
constexpr int RENAME_ATTEMPTS = 25;
constexpr auto RENAME_RETRY_PAUSE = 20ms;

// ERROR_STOPPED_ON_SYMLINK, which MinGW does not declare.
constexpr DWORD LINK_REFUSED = 681;

// What Windows loads or runs by its name, or what steers a program's loading beside it (".local"
// folders and manifests redirect its DLLs).
constexpr std::wstring_view PROGRAM_KINDS[] = {
    L".exe",  L".dll",       L".sys",         L".drv",      L".cpl",   L".ocx",    L".ax",
    L".acm",  L".scr",       L".com",         L".pif",      L".bat",   L".cmd",    L".ps1",
    L".psm1", L".psd1",      L".vbs",         L".vbe",      L".js",    L".jse",    L".wsf",
    L".wsh",  L".hta",       L".msc",         L".msi",      L".msp",   L".mst",    L".lnk",
    L".url",  L".scf",       L".inf",         L".reg",      L".tlb",   L".mui",    L".efi",
    L".jar",  L".appref-ms", L".application", L".manifest", L".local", L".config", L".xll"};

// READ_CONTROL, so that what the operator may do there can be judged on the handle.
constexpr ACCESS_MASK FOLDER_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The attributes of what the handle holds, and the tag of its reparse point if it is one.
std::optional<FILE_ATTRIBUTE_TAG_INFO> attribute_tag(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag))) {
        return std::nullopt;
    }
    return tag;
}

// Whether what the handle holds is a link or junction itself, as Windows opens one that it is
// told not to follow. The placeholders of cloud storage are reparse points too, and no links.
bool is_open_link(HANDLE handle) {
    const auto tag = attribute_tag(handle);
    return tag && (tag->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(tag->ReparseTag);
}

bool is_open_folder(HANDLE handle) {
    const auto tag = attribute_tag(handle);
    return tag && (tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Failure fail_link(const fs::path& path) {
    return fail(CommonError{ErrorKind::Io,
                            fmt::format("{} 是链接，不经它写入或删除", path_text(path)),
                            std::error_code(LINK_REFUSED, std::system_category())});
}

// A file of more than one name (a hard link) counts as a link: another program may have given one
// of its own to a file that it could not read itself.
bool has_other_names(HANDLE file) {
    FILE_STANDARD_INFO standard{};
    return !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof(standard)) ||
           standard.NumberOfLinks != 1;
}

Failure fail_other_names(const fs::path& path) {
    return fail(CommonError{ErrorKind::Io,
                            fmt::format("{} 有多个名称（硬链接），不复制", path_text(path)),
                            std::error_code(LINK_REFUSED, std::system_category())});
}

Result<> refuse_program(const fs::path& path) {
    if (!is_program_name(path.filename())) return {};
    return fail(ErrorKind::Io, "{} 是 Windows 会加载或运行的文件类型，不写入", path_text(path));
}

bool is_missing(const CommonError& error) {
    return error.code.value() == ERROR_FILE_NOT_FOUND || error.code.value() == ERROR_PATH_NOT_FOUND;
}

// `name` in the open folder, itself and not what a link there leads to.
Result<Handle> open_below(HANDLE folder, const std::wstring& name, ACCESS_MASK access,
                          ULONG options, ULONG disposition = FILE_OPEN, ULONG share = SHARE_ALL) {
    auto length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    UNICODE_STRING text{length, length, const_cast<wchar_t*>(name.c_str())};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = nullptr;
    const NTSTATUS result =
        NtCreateFile(&opened, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &status,
                     nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                     options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                         FILE_SYNCHRONOUS_IO_NONALERT,
                     nullptr, 0);
    if (!NT_SUCCESS(result)) return fail_last_error(RtlNtStatusToDosError(result));
    return Handle(opened);
}

// Whether what was opened is the entry `name` of the open folder, and not what a link there leads
// to: Wine, which opens that even when told not to, then gives the path where it lies. Where the
// system tells no path, this cannot tell either.
bool is_entry_of(HANDLE opened, HANDLE folder, const fs::path& name) {
    // final_path keeps "\\?\" only on a path that needs it, which the folder's may not.
    const auto plain = [](const fs::path& path) {
        auto text = path.wstring();
        if (text.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + text.substr(8);
        return text.starts_with(LR"(\\?\)") ? text.substr(4) : text;
    };
    const auto there = final_path(opened);
    const auto here = final_path(folder);
    if (!there || !here) return true;
    return name_key(plain(there->parent_path())) == name_key(plain(*here)) &&
           name_key(there->filename()) == name_key(name);
}

// The same, refused where it is a link: by the handle, and under Wine by the path and by where
// the handle leads.
Result<Handle> open_step(HANDLE folder, const fs::path& path, ACCESS_MASK access, ULONG options,
                         ULONG disposition = FILE_OPEN, ULONG share = SHARE_ALL) {
    auto opened =
        open_below(folder, path.filename().wstring(), access, options, disposition, share);
    if (!opened) return opened;
    if (is_open_link(opened->get()) || is_link(path) ||
        !is_entry_of(opened->get(), folder, path.filename())) {
        return fail_link(path);
    }
    return opened;
}

// Opens what is there, else creates it: never creating anything where a link leads.
Result<Handle> open_or_create(HANDLE folder, const fs::path& path, ACCESS_MASK access,
                              ULONG options) {
    auto opened = open_step(folder, path, access, options);
    if (opened || !is_missing(opened.error())) return opened;
    opened = open_step(folder, path, access, options, FILE_CREATE);
    // Another thread made it meanwhile.
    if (!opened && opened.error().code.value() == ERROR_ALREADY_EXISTS) {
        return open_step(folder, path, access, options);
    }
    return opened;
}

// Goes when the last handle to it closes.
Result<> mark_for_deletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof(disposition))) {
        return fail_last_error();
    }
    return {};
}

// ERROR_ELEVATION_REQUIRED, which MinGW does not declare: what the operator would need to write
// there, or to do what is refused below.
constexpr DWORD TOP_REFUSED = 740;

// What is_refused_top tells.
Failure fail_refused(std::string detail) {
    return fail(CommonError{ErrorKind::Io, std::move(detail),
                            std::error_code(TOP_REFUSED, std::system_category())});
}

// What the operator could not have done without elevation, and so is not done.
Failure fail_operator(const fs::path& path, std::string_view work) {
    return fail_refused(fmt::format("{} 不提权时不可{}", path_text(path), work));
}

// While it lives, the thread acts with the operator's rights alone (unelevated_token), so that
// below an operator's top the system itself refuses what the operator could not do. The Door's own
// judgement stays, for where the system does not tell (Wine). Nested, the outermost reverts.
class AsTheOperator {
public:
    explicit AsTheOperator(bool operators) : acting_(operators) {
        if (acting_ && depth_++ == 0) {
            impersonating_ = token() != nullptr && SetThreadToken(nullptr, token()) != FALSE;
        }
    }
    AsTheOperator(const AsTheOperator&) = delete;
    AsTheOperator& operator=(const AsTheOperator&) = delete;
    ~AsTheOperator() {
        if (acting_ && --depth_ == 0 && impersonating_) RevertToSelf();
    }

private:
    static HANDLE token() {
        static const Handle made = [] {
            const auto primary = unelevated_token();
            HANDLE twin = nullptr;
            if (!primary ||
                !DuplicateTokenEx(primary->get(), TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr,
                                  SecurityImpersonation, TokenImpersonation, &twin)) {
                return Handle();
            }
            return Handle(twin);
        }();
        return made.get();
    }

    bool acting_;
    static thread_local int depth_;
    static thread_local bool impersonating_;
};

thread_local int AsTheOperator::depth_ = 0;
thread_local bool AsTheOperator::impersonating_ = false;

// Whether the operator could delete, or replace, what is held open in the folder held open: by
// the right to delete it, or by the folder's right to delete what it holds.
bool operator_may_delete(HANDLE folder, HANDLE entry) {
    return unelevated_may(entry, DELETE) || unelevated_may(folder, FILE_DELETE_CHILD);
}

// Renames the open file to `name` in the open folder. Wine's SetFileInformationByHandle would
// take the name as relative to the working folder.
Result<> rename_open(HANDLE file, HANDLE folder, const std::wstring& name, bool replace) {
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = folder;
    info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), info->FileNameLength);
    IO_STATUS_BLOCK status{};
    const NTSTATUS result =
        NtSetInformationFile(file, &status, info, static_cast<ULONG>(buffer.size()),
                             static_cast<FILE_INFORMATION_CLASS>(FileRenameInformation));
    if (!NT_SUCCESS(result)) return fail_last_error(RtlNtStatusToDosError(result));
    return {};
}

// The parts of a path below a folder; none may climb out of it.
Result<std::vector<fs::path>> parts_of(const fs::path& relative) {
    if (relative.has_root_name() || relative.has_root_directory()) {
        return fail(ErrorKind::Io, "{} 不是相对路径", path_text(relative));
    }
    std::vector<fs::path> parts;
    for (const auto& part : relative) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            return fail(ErrorKind::Io, "{} 不在所在目录之内", path_text(relative));
        }
        parts.push_back(part);
    }
    return parts;
}

// What the open folder holds, in the order in which it lists it.
Result<std::vector<DoorEntry>> list_open_folder(HANDLE folder) {
    std::vector<DoorEntry> found;
    std::vector<std::byte> buffer(LISTING_BUFFER);
    for (auto kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                          static_cast<DWORD>(buffer.size()))) {
            if (GetLastError() == ERROR_NO_MORE_FILES) return found;
            return fail_last_error();
        }
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(&buffer[offset]);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                found.push_back(
                    {std::move(name), (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
            }
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
}

// The parts of a name as Windows compares them, from the root of its drive; none for a name that
// cannot be made absolute.
fs::path absolute_name(const fs::path& name) {
    std::error_code error;
    auto absolute = fs::absolute(name.empty() ? fs::path(L".") : name, error);
    return error ? fs::path() : absolute.lexically_normal();
}

std::vector<std::wstring> name_parts(const fs::path& name) {
    std::vector<std::wstring> parts;
    for (const auto& part : absolute_name(name)) {
        if (part.empty() || part == "." || part == part.root_directory()) continue;
        parts.push_back(name_key(part));
    }
    return parts;
}

struct HeldEntry {
    const HeldTop* owner;
    std::vector<std::wstring> parts;
    fs::path rest;  // from the held folder to the name
    Door folder;
};

// Never destroyed: a HeldTop of a static may go after it.
struct HeldTops {
    Signal::Mutex mutex;
    std::vector<HeldEntry> entries;
};

HeldTops& held_tops() {
    static auto* const tops = new HeldTops;
    return *tops;
}

}  // namespace

bool is_refused_link(const CommonError& error) {
    return error.code == std::error_code(LINK_REFUSED, std::system_category());
}

bool is_program_name(const fs::path& name) {
    auto text = name.wstring();
    text.erase(std::min(text.find(L':'), text.size()));
    text = name_key(text);
    return std::ranges::any_of(PROGRAM_KINDS, [&](std::wstring_view kind) {
        return text.size() > kind.size() &&
               name_key(fs::path(kind)) == text.substr(text.size() - kind.size());
    });
}

bool is_refused_top(const CommonError& error) {
    return error.code == std::error_code(TOP_REFUSED, std::system_category());
}

HeldTop::HeldTop(fs::path name, const Door& held) : name_(std::move(name)) {
    auto folder = held.copy();
    const auto parts = name_parts(name_);
    const auto held_parts = name_parts(held.path());
    if (!folder || held_parts.empty() || parts.size() < held_parts.size() ||
        !std::equal(held_parts.begin(), held_parts.end(), parts.begin())) {
        return;
    }
    fs::path rest;
    for (const auto& part : absolute_name(name_).lexically_relative(absolute_name(held.path()))) {
        if (part != ".") rest /= part;
    }
    auto& tops = held_tops();
    const std::lock_guard lock(tops.mutex);
    tops.entries.push_back({this, parts, std::move(rest), std::move(*folder)});
}

HeldTop::~HeldTop() {
    auto& tops = held_tops();
    const std::lock_guard lock(tops.mutex);
    std::erase_if(tops.entries, [this](const HeldEntry& entry) { return entry.owner == this; });
}

std::optional<std::pair<Door, fs::path>> HeldTop::find(const fs::path& top) {
    const auto parts = name_parts(top);
    auto& tops = held_tops();
    const std::lock_guard lock(tops.mutex);
    const HeldEntry* found = nullptr;
    for (const auto& entry : tops.entries) {
        if (entry.parts.size() <= parts.size() &&
            std::equal(entry.parts.begin(), entry.parts.end(), parts.begin()) &&
            (found == nullptr || entry.parts.size() > found->parts.size())) {
            found = &entry;
        }
    }
    if (found == nullptr) return std::nullopt;
    auto folder = found->folder.copy();
    if (!folder) return std::nullopt;
    // The parts below the held name, as the caller wrote them.
    auto rest = found->rest;
    const auto below = absolute_name(top);
    auto part = below.begin();
    for (std::size_t skipped = 0; part != below.end(); ++part) {
        if (part->empty() || *part == part->root_directory()) continue;
        if (skipped++ == found->parts.size()) break;
    }
    for (; part != below.end(); ++part) {
        if (!part->empty()) rest /= *part;
    }
    return std::pair{std::move(*folder), std::move(rest)};
}

Result<Door> Door::open(const fs::path& top) {
    if (auto held = HeldTop::find(top)) {
        auto door = held->first.enter(held->second);
        if (door) door->path_ = top;
        return door;
    }
    return open_by_name(top);
}

Result<Door> Door::open_by_name(const fs::path& top) {
    auto handle =
        own_handle(CreateFileW(top.c_str(), FOLDER_ACCESS | FILE_READ_ATTRIBUTES, SHARE_ALL,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return fail_last_error();
    if (!is_open_folder(handle.get())) return fail_last_error(ERROR_DIRECTORY);
    return Door(top, std::move(handle), false);
}

Result<Door> Door::open_creating(const fs::path& top) {
    if (auto held = HeldTop::find(top)) {
        auto door = held->first.make(held->second);
        if (door) door->path_ = top;
        return door;
    }
    std::error_code error;
    auto existing = fs::absolute(top.empty() ? fs::path(L".") : top, error);
    if (error) return fail(error);
    fs::path missing;
    while (!is_folder(existing) && existing.has_relative_path()) {
        missing = existing.filename() / missing;
        existing = existing.parent_path();
    }
    if (missing.empty()) return open(top);
    const auto door = open(existing);
    if (!door) return fail(door.error());
    auto made = door->make(missing);
    if (made) made->path_ = top;
    return made;
}

Result<Door> Door::open_operators(const fs::path& top) {
    auto door = open(top);
    // Where it lies in a folder held, the way from that folder may be a link that the operator
    // chose: what the name leads to is taken, as any top, and judged alike.
    if (!door && is_refused_link(door.error())) door = open_by_name(top);
    if (!is_elevated()) return door;
    // Another program of the operator's can make the open fail on purpose, and then turn the
    // name elsewhere: a folder that cannot be judged is never taken.
    if (!door) {
        return fail_refused(fmt::format("{} 无法打开，不提权时能否写入无从判断: {}", path_text(top),
                                        door.error().detail));
    }
    if (!unelevated_may(door->handle(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY)) {
        return fail_refused(fmt::format("{} 不提权时不可写", path_text(top)));
    }
    door->operators_ = true;
    return door;
}

Result<Door> Door::open_operators_nearest(const fs::path& folder) {
    std::error_code error;
    auto existing = fs::absolute(folder, error);
    if (error) return fail(ErrorKind::Io, "{} 无法取得完整路径", path_text(folder));
    while (!is_folder(existing) && existing.has_relative_path()) existing = existing.parent_path();
    return open_operators(existing);
}

Result<Door> Door::copy() const {
    HANDLE twin = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle_.get(), GetCurrentProcess(), &twin, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return fail_last_error();
    }
    auto twin_door = Door(path_, Handle(twin), in_private_folder_);
    twin_door.operators_ = operators_;
    return twin_door;
}

Result<Door> Door::walk(const fs::path& relative, bool create) const {
    const AsTheOperator acting(operators_);
    const auto parts = parts_of(relative);
    if (!parts) return fail(parts.error());
    if (parts->empty()) return copy();
    Handle current;
    auto path = path_;
    for (const auto& part : *parts) {
        const HANDLE folder = current ? current.get() : handle_.get();
        path /= part;
        if (create && !in_private_folder_) {
            if (auto refused = refuse_program(path); !refused) return fail(refused.error());
        }
        auto opened = open_step(folder, path, FOLDER_ACCESS, FILE_DIRECTORY_FILE);
        if (!opened && create && is_missing(opened.error())) {
            if (operators_ && !unelevated_may(folder, FILE_ADD_SUBDIRECTORY)) {
                return fail_operator(path, "新建");
            }
            opened = open_or_create(folder, path, FOLDER_ACCESS, FILE_DIRECTORY_FILE);
        }
        if (!opened) return fail(opened.error());
        current = std::move(*opened);
    }
    auto door = Door(std::move(path), std::move(current), in_private_folder_);
    door.operators_ = operators_;
    return door;
}

Result<Door> Door::enter(const fs::path& relative) const {
    return walk(relative, false);
}

Result<Door> Door::make(const fs::path& relative) const {
    return walk(relative, true);
}

Result<std::pair<Door, std::wstring>> Door::parent_of(const fs::path& relative) const {
    const auto parts = parts_of(relative);
    if (!parts) return fail(parts.error());
    if (parts->empty()) return fail(ErrorKind::Io, "{} 不是文件", path_text(path_));
    auto parent = enter(fs::path(relative).parent_path());
    if (!parent) return fail(parent.error());
    return std::pair{std::move(*parent), parts->back().wstring()};
}

Result<std::vector<DoorEntry>> Door::entries() const {
    const AsTheOperator acting(operators_);
    if (operators_ && !unelevated_may(handle_.get(), FILE_LIST_DIRECTORY)) {
        return fail_operator(path_, "列出");
    }
    auto found = list_open_folder(handle_.get());
    if (found) std::ranges::sort(*found, {}, &DoorEntry::name);
    return found;
}

Result<std::string> Door::read(const fs::path& relative) const {
    return read_file(relative, false);
}

Result<std::string> Door::read_unlinked(const fs::path& relative) const {
    return read_file(relative, true);
}

Result<std::string> Door::read_file(const fs::path& relative, bool of_one_name) const {
    const AsTheOperator acting(operators_);
    const auto parent = parent_of(relative);
    if (!parent) return fail(parent.error());
    const auto& [folder, name] = *parent;
    const auto file =
        open_step(folder.handle(), folder / name, GENERIC_READ, FILE_NON_DIRECTORY_FILE);
    if (!file) return fail(file.error());
    if (of_one_name && has_other_names(file->get())) return fail_other_names(folder / name);
    if (operators_ && !unelevated_may(file->get(), FILE_READ_DATA)) {
        return fail_operator(folder / name, "读取");
    }
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file->get(), &size)) bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    std::array<char, 64 * 1024> block;
    for (DWORD count = 0;; bytes.append(block.data(), count)) {
        if (!ReadFile(file->get(), block.data(), block.size(), &count, nullptr)) {
            return fail_last_error();
        }
        if (count == 0) return bytes;
    }
}

Result<SafeFileWriter> Door::writer(const fs::path& relative) const {
    return writer(relative, false);
}

Result<SafeFileWriter> Door::writer(const fs::path& relative, bool program) const {
    const AsTheOperator acting(operators_);
    auto parent = parent_of(relative);
    if (!parent) return fail(parent.error());
    auto& [folder, name] = *parent;
    if (!program && !in_private_folder_) {
        if (auto refused = refuse_program(folder / name); !refused) return fail(refused.error());
    }
    if (operators_ && !unelevated_may(folder.handle(), FILE_ADD_FILE)) {
        return fail_operator(folder / name, "写入");
    }
    const auto sibling = name + L".tmp";
    // What a write that was cut off left; of a link in its place only the link goes. A folder of
    // that name stays, and the write fails.
    if (const auto stale = folder.remove_file(sibling); !stale && is_refused_link(stale.error())) {
        std::ignore = folder.remove(sibling);
    }
    // A new file, which nothing planted beforehand can lead elsewhere.
    auto file = open_below(folder.handle(), sibling, GENERIC_WRITE | DELETE,
                           FILE_NON_DIRECTORY_FILE, FILE_CREATE, FILE_SHARE_READ);
    if (!file) return fail(file.error());
    return SafeFileWriter(std::move(folder), std::move(name), std::move(*file));
}

Result<> Door::write(const fs::path& relative, std::string_view bytes) const {
    const AsTheOperator acting(operators_);
    // Two threads saving one file would share its sibling.
    static constinit Signal::Mutex mutex;
    const std::lock_guard lock(mutex);

    auto writer = this->writer(relative);
    if (!writer) return fail(writer.error());
    if (auto written = writer->write(bytes); !written) return written;
    return writer->commit();
}

Result<> Door::write_json(const fs::path& relative, const Json& value) const {
    return write(relative, pretty_json(value));
}

Result<Handle> Door::append(const fs::path& relative) const {
    const AsTheOperator acting(operators_);
    const auto parent = parent_of(relative);
    if (!parent) return fail(parent.error());
    const auto& [folder, name] = *parent;
    if (!in_private_folder_) {
        if (auto refused = refuse_program(folder / name); !refused) return fail(refused.error());
    }
    if (!operators_) {
        return open_or_create(folder.handle(), folder / name, FILE_APPEND_DATA,
                              FILE_NON_DIRECTORY_FILE);
    }
    auto opened = open_step(folder.handle(), folder / name, FILE_APPEND_DATA | READ_CONTROL,
                            FILE_NON_DIRECTORY_FILE);
    if (opened) {
        if (!unelevated_may(opened->get(), FILE_APPEND_DATA))
            return fail_operator(folder / name, "写入");
        return opened;
    }
    if (!is_missing(opened.error())) return opened;
    if (!unelevated_may(folder.handle(), FILE_ADD_FILE))
        return fail_operator(folder / name, "写入");
    return open_or_create(folder.handle(), folder / name, FILE_APPEND_DATA,
                          FILE_NON_DIRECTORY_FILE);
}

Result<> Door::rename(const fs::path& from, const fs::path& to) const {
    const AsTheOperator acting(operators_);
    const auto source = parent_of(from);
    const auto target = parent_of(to);
    if (!source) return fail(source.error());
    if (!target) return fail(target.error());
    const auto& [from_folder, from_name] = *source;
    if (!in_private_folder_) {
        const auto into = target->first / target->second;
        if (auto refused = refuse_program(into); !refused) return fail(refused.error());
    }
    const auto moved =
        open_step(from_folder.handle(), from_folder / from_name, DELETE | READ_CONTROL, 0);
    if (!moved) return fail(moved.error());
    if (operators_) {
        const auto adding = is_open_folder(moved->get()) ? FILE_ADD_SUBDIRECTORY : FILE_ADD_FILE;
        if (!operator_may_delete(from_folder.handle(), moved->get())) {
            return fail_operator(from_folder / from_name, "移动");
        }
        if (!unelevated_may(target->first.handle(), adding)) {
            return fail_operator(target->first / target->second, "写入");
        }
    }
    return rename_open(moved->get(), target->first.handle(), target->second, false);
}

Result<> Door::copy_from(const Door& source, const fs::path& relative) const {
    const auto bytes = source.read(relative);
    if (!bytes) return fail(bytes.error());
    auto writer = this->writer(relative, source.in_private_folder_);
    if (!writer) return fail(writer.error());
    if (auto written = writer->write(*bytes); !written) return written;
    return writer->commit();
}

Result<> Door::remove(const fs::path& relative) const {
    const AsTheOperator acting(operators_);
    auto parent = parent_of(relative);
    if (!parent) return is_missing(parent.error()) ? Result<>() : fail(parent.error());
    auto& [folder, name] = *parent;
    FolderRemoval removal(folder.path_, std::move(folder.handle_));
    removal.operators_ = operators_;
    auto removed = removal.remove(name);
    if (!removed && is_missing(removed.error())) return {};
    return removed;
}

Result<> Door::remove_file(const fs::path& relative) const {
    const AsTheOperator acting(operators_);
    const auto parent = parent_of(relative);
    if (!parent) return fail(parent.error());
    const auto& [folder, name] = *parent;
    const auto file =
        open_step(folder.handle(), folder / name, DELETE | READ_CONTROL, FILE_NON_DIRECTORY_FILE);
    if (!file) return fail(file.error());
    if (operators_ && !operator_may_delete(folder.handle(), file->get())) {
        return fail_operator(folder / name, "删除");
    }
    return mark_for_deletion(file->get());
}

SafeFileWriter::~SafeFileWriter() {
    if (sibling_) std::ignore = mark_for_deletion(sibling_.get());
}

Result<> SafeFileWriter::write(std::string_view bytes) {
    const AsTheOperator acting(folder_.operators_);
    return write_all(sibling_.get(), bytes);
}

Result<> SafeFileWriter::commit() {
    const AsTheOperator acting(folder_.operators_);
    if (folder_.operators_) {
        // What it replaces is gone as if deleted: of a link, the link itself.
        const auto present = open_below(folder_.handle(), name_, READ_CONTROL, 0);
        if (present && !operator_may_delete(folder_.handle(), present->get())) {
            return fail_operator(folder_ / name_, "替换");
        }
        if (!present && !is_missing(present.error())) return fail(present.error());
    }
    if (!FlushFileBuffers(sibling_.get())) return fail_last_error();
    for (int attempt = 1;; ++attempt) {
        auto renamed = rename_open(sibling_.get(), folder_.handle(), name_, true);
        if (renamed) {
            sibling_.reset();
            return renamed;
        }
        const auto error = renamed.error().code.value();
        if (attempt == RENAME_ATTEMPTS ||
            (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
            return renamed;
        }
        sleep_for(RENAME_RETRY_PAUSE);
    }
}

Result<> remove_tree(const fs::path& path) {
    if (!path.has_filename()) return fail(ErrorKind::Io, "{} 不是文件或目录", path_text(path));
    const auto parent =
        Door::open(path.parent_path().empty() ? fs::path(L".") : path.parent_path());
    if (!parent) return is_missing(parent.error()) ? Result<>() : fail(parent.error());
    return parent->remove(path.filename());
}

Result<FolderRemoval> FolderRemoval::open(const fs::path& folder) {
    auto handle = own_handle(CreateFileW(
        folder.c_str(), DELETE | READ_CONTROL | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
        SHARE_ALL, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return fail_last_error();
    // Wine follows a link even when asked not to; only the path tells it there.
    if (is_open_link(handle.get()) || is_link(folder)) return fail_link(folder);
    return FolderRemoval(folder, std::move(handle));
}

Result<std::vector<std::wstring>> FolderRemoval::entries() const {
    const AsTheOperator acting(operators_);
    auto found = list_open_folder(folder_.get());
    if (!found) return fail(found.error());
    std::vector<std::wstring> names;
    for (auto& entry : *found) names.push_back(std::move(entry.name));
    return names;
}

Result<> FolderRemoval::remove(const std::wstring& name) const {
    const AsTheOperator acting(operators_);
    auto opened = open_below(folder_.get(), name, DELETE | FILE_LIST_DIRECTORY | READ_CONTROL,
                             FILE_DIRECTORY_FILE);
    if (!opened && opened.error().code.value() == ERROR_DIRECTORY)
        opened = open_below(folder_.get(), name, DELETE | READ_CONTROL, FILE_NON_DIRECTORY_FILE);
    if (!opened) return fail(opened.error());
    const auto path = path_ / name;
    if (operators_ && !operator_may_delete(folder_.get(), opened->get())) {
        return fail_operator(path, "删除");
    }
    if (!is_open_link(opened->get())) {
        // The system followed a link that it was told to open as it is (Wine): what it holds is
        // what the link leads to, and the link's own name goes only with that. The link stays.
        if (is_link(path) || !is_entry_of(opened->get(), folder_.get(), name)) {
            return fail_link(path);
        }
        if (is_open_folder(opened->get())) {
            FolderRemoval inner(path, std::move(*opened));
            inner.operators_ = operators_;
            return inner.remove_all();
        }
    }
    return mark_for_deletion(opened->get());
}

Result<> FolderRemoval::remove_all() const {
    const AsTheOperator acting(operators_);
    const auto names = entries();
    if (!names) return fail(names.error());
    for (const auto& name : *names) {
        if (auto removed = remove(name); !removed) return removed;
    }
    return mark_for_deletion(folder_.get());
}

Result<> remove_file_below(const fs::path& folder, const fs::path& relative) {
    const auto door = Door::open(folder);
    if (!door) return fail(door.error());
    return door->remove_file(relative);
}

Result<> write_below(const fs::path& top, const fs::path& relative, std::string_view bytes) {
    const auto door = Door::open(top);
    if (!door) return fail(door.error());
    if (const auto made = door->make(relative.parent_path()); !made) return fail(made.error());
    return door->write(relative, bytes);
}

Result<> write_json_below(const fs::path& top, const fs::path& relative, const Json& value) {
    return write_below(top, relative, pretty_json(value));
}

Result<std::string> read_below(const fs::path& top, const fs::path& relative) {
    const auto door = Door::open(top);
    if (!door) return fail(door.error());
    return door->read(relative);
}

Result<std::string> read_in_folder(const fs::path& file) {
    if (!file.has_filename()) return fail(ErrorKind::Io, "{} 不是文件", path_text(file));
    return read_below(file.parent_path().empty() ? fs::path(L".") : file.parent_path(),
                      file.filename());
}

Result<std::vector<fs::path>> list_in_folder(const fs::path& folder) {
    const auto door = Door::open(folder);
    if (!door) return fail(door.error());
    const auto entries = door->entries();
    if (!entries) return fail(entries.error());
    std::vector<fs::path> paths;
    for (const auto& entry : *entries) paths.push_back(folder / entry.name);
    return paths;
}

Result<Json> read_json_below(const fs::path& top, const fs::path& relative) {
    const auto text = read_below(top, relative);
    if (!text) return fail(text.error());
    return parse_json(*text);
}

bool is_link(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    // Wine opens what its links lead to even when told not to, and then shows no reparse point:
    // only a tag that Windows read from the reparse point itself tells a placeholder.
    const auto opened = own_handle(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const auto tag = opened ? attribute_tag(opened.get()) : std::nullopt;
    if (!tag || (tag->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
    return IsReparseTagNameSurrogate(tag->ReparseTag);
}

std::optional<fs::path> link_below(const fs::path& folder, const fs::path& path) {
    auto current = folder;
    for (const auto& part : path.lexically_relative(folder)) {
        if (part == "." || part == "..") return std::nullopt;
        current /= part;
        if (is_link(current)) return current;
    }
    return std::nullopt;
}

}  // namespace velka::os

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/json_fwd.hpp"
#include "base/result.hpp"
#include "os/handle.hpp"

// The one way into the folders that another program of the operator's may change: Documents and
// the mirror in it, the configuration folder, %APPDATA%, the temporary folder, the watch and
// output folders. Whatever this system creates, writes, copies, renames or removes in them goes
// through a Door; elsewhere it writes only into the private folders of os/folders.hpp.
//
// The folder at the top is taken as it is named: the operator may have chosen a link. Each part
// below it is opened by handle from the one above, and a link or junction is refused at every
// step. Wine follows a link even when told not to, so the path is asked as well.
//
// Nor does a Door create, write or rename into a name of a kind that Windows would load or run,
// whatever its bytes: what is filled from outside must never become code. Only the Door of a
// private folder that this process made (create_private_door) may, and copy_from it, which is how
// an update unpacks and hands over what it checked.
//
// A top that the program chose once is held (HeldTop), and a Door opened at its name starts from
// what is held.
namespace velka::os {

class SafeFileWriter;

// An entry of a folder, as the folder lists it.
struct DoorEntry {
    std::wstring name;
    bool folder = false;
};

class Door {
public:
    // The folder must exist.
    static Result<Door> open(const fs::path& top);
    // Creates the folder, and those above it, where they are missing: below the nearest one that
    // exists, which is the top as named, by handle.
    static Result<Door> open_creating(const fs::path& top);
    // A top that the operator's side names: the environment, the operator's registry, a page.
    // It may be a link, or lead through one, also where it lies in a folder held. Elevated, it is
    // refused (is_refused_top) where it cannot be opened, or where the operator could not add
    // files and folders to it without elevation, judged on the handle. Below it, the Door then
    // does only what the operator could: it lists, reads, adds, replaces, renames and deletes
    // only where the operator's own rights on the handles held allow it.
    static Result<Door> open_operators(const fs::path& top);
    // The same for the nearest folder that exists of `folder` and those above it.
    static Result<Door> open_operators_nearest(const fs::path& folder);

    [[nodiscard]] const fs::path& path() const { return path_; }
    [[nodiscard]] fs::path operator/(const fs::path& relative) const { return path_ / relative; }

    // A folder below, which `make` creates with those on its way where they are missing.
    [[nodiscard]] Result<Door> enter(const fs::path& relative) const;
    [[nodiscard]] Result<Door> make(const fs::path& relative) const;
    [[nodiscard]] Result<std::vector<DoorEntry>> entries() const;

    // These take a file below; the folders on its way must exist.
    [[nodiscard]] Result<std::string> read(const fs::path& relative) const;
    // The same for a file that is copied elsewhere: one that has another name too (a hard link)
    // is refused as a link is.
    [[nodiscard]] Result<std::string> read_unlinked(const fs::path& relative) const;
    // Replaces the file whole or not at all (see SafeFileWriter); of a link only the link.
    [[nodiscard]] Result<> write(const fs::path& relative, std::string_view bytes) const;
    [[nodiscard]] Result<> write_json(const fs::path& relative, const Json& value) const;
    [[nodiscard]] Result<SafeFileWriter> writer(const fs::path& relative) const;
    // The file open for adding at its end, created where missing; others may read it meanwhile.
    [[nodiscard]] Result<Handle> append(const fs::path& relative) const;
    // Into a name that is free.
    [[nodiscard]] Result<> rename(const fs::path& from, const fs::path& to) const;
    // The file `relative` of `source`, read by handle, written here whole or not at all under the
    // same name. A program only from the Door of a private folder (create_private_door).
    [[nodiscard]] Result<> copy_from(const Door& source, const fs::path& relative) const;
    // A file, or a folder with all that it holds; of a link only the link. What is missing is no
    // failure.
    [[nodiscard]] Result<> remove(const fs::path& relative) const;
    // Only a file, and never a link.
    [[nodiscard]] Result<> remove_file(const fs::path& relative) const;

    [[nodiscard]] HANDLE handle() const { return handle_.get(); }

private:
    friend class FolderRemoval;
    friend class HeldTop;
    friend class SafeFileWriter;
    friend Result<Door> create_private_door(std::string_view prefix, bool elevated);
    // The top as the system finds it by its name, whatever is held.
    static Result<Door> open_by_name(const fs::path& top);
    Door(fs::path path, Handle handle, bool in_private_folder)
        : path_(std::move(path)),
          handle_(std::move(handle)),
          in_private_folder_(in_private_folder) {}
    [[nodiscard]] Result<Door> copy() const;
    [[nodiscard]] Result<SafeFileWriter> writer(const fs::path& relative, bool program) const;
    // The folder that holds `relative`, and its name there.
    [[nodiscard]] Result<std::pair<Door, std::wstring>> parent_of(const fs::path& relative) const;
    [[nodiscard]] Result<Door> walk(const fs::path& relative, bool create) const;
    [[nodiscard]] Result<std::string> read_file(const fs::path& relative, bool of_one_name) const;

    fs::path path_;
    Handle handle_;
    // Below create_private_door's folder, where nobody else can change what is written.
    bool in_private_folder_ = false;
    // Below a top that open_operators took elevated: what is done there is only what the
    // operator could do without elevation.
    bool operators_ = false;
};

// Whether the failure is a Door's refusal of a link, or of a file with more than one name.
bool is_refused_link(const CommonError& error);
// Whether it is open_operators' refusal of a folder that the operator could not write, or that
// could not be judged, or a Door's refusal below one of what the operator could not do.
bool is_refused_top(const CommonError& error);

// Holds a folder at the top while it lives. Meanwhile a Door opened at `name`, or at a name below
// it, starts from the folder held, wherever `name` leads by then; the name may be a link that is
// turned elsewhere, or a folder renamed away with another put in its place. `name` is the held
// folder's own name, or one below it that may not exist yet, and is then made from it by handle.
class HeldTop {
public:
    HeldTop(fs::path name, const Door& held);
    HeldTop(const HeldTop&) = delete;
    HeldTop& operator=(const HeldTop&) = delete;
    ~HeldTop();

    [[nodiscard]] const fs::path& name() const { return name_; }

    // The held Door for `top`, at or below some held name, with the rest of the way from it.
    static std::optional<std::pair<Door, fs::path>> find(const fs::path& top);

private:
    fs::path name_;
};

// Whether Windows would load or run a file or folder of this name, or let it steer what a program
// beside it loads: programs, libraries, drivers, scripts, shortcuts, installers, manifests. Judged
// on the name as Windows takes it: without a stream after ":", and without dots and blanks at its
// end.
bool is_program_name(const fs::path& name);

// Writes to the sibling "<name>.tmp" in the same folder, which nobody else may write or delete
// while it is open; `commit` flushes that to the disk and renames it over the file, by handle.
// Until then the file is as it was, and a writer that is dropped leaves no trace.
class SafeFileWriter {
public:
    SafeFileWriter(SafeFileWriter&&) noexcept = default;
    SafeFileWriter& operator=(SafeFileWriter&&) noexcept = default;
    ~SafeFileWriter();

    [[nodiscard]] Result<> write(std::string_view bytes);
    [[nodiscard]] Result<> commit();

private:
    friend class Door;
    SafeFileWriter(Door folder, std::wstring name, Handle sibling)
        : folder_(std::move(folder)), name_(std::move(name)), sibling_(std::move(sibling)) {}

    Door folder_;
    std::wstring name_;
    Handle sibling_;
};

// A folder held open while it is emptied. What it holds is listed from the open folder and opened
// relative to it, without following a link, so that a folder renamed away meanwhile, with a link
// put in its place, loses its own entries and the link's target nothing.
class FolderRemoval {
public:
    // The folder itself; a link in its place is refused.
    static Result<FolderRemoval> open(const std::filesystem::path& folder);

    // What it holds now, by name.
    [[nodiscard]] Result<std::vector<std::wstring>> entries() const;
    // One entry, with all that it holds; of a link only the link, by its own handle. Where the
    // system opens what a link leads to though told not to (Wine), the link is refused and stays.
    [[nodiscard]] Result<> remove(const std::wstring& name) const;
    // Every entry, then the folder.
    [[nodiscard]] Result<> remove_all() const;

    [[nodiscard]] HANDLE handle() const { return folder_.get(); }

private:
    friend class Door;
    FolderRemoval(std::filesystem::path path, Handle folder)
        : path_(std::move(path)), folder_(std::move(folder)) {}

    std::filesystem::path path_;  // where it was opened, for messages
    Handle folder_;
    // Of a Door below open_operators' top: only what the operator could delete goes.
    bool operators_ = false;
};

// Removes a file, or a folder with all that it holds, from the folder that holds it, taken as it
// is named; one that is missing is no failure. Of a link or junction only the link goes, where
// MinGW's remove_all would empty the folder it leads to.
Result<> remove_tree(const std::filesystem::path& path);

// Removes the file `relative` below `folder`, going down from the open folder without following a
// link on the way; `folder` itself may be one.
Result<> remove_file_below(const std::filesystem::path& folder,
                           const std::filesystem::path& relative);

// Writes the file `relative` below `top` whole or not at all, the folders on its way created
// where they are missing.
Result<> write_below(const std::filesystem::path& top, const std::filesystem::path& relative,
                     std::string_view bytes);
Result<> write_json_below(const std::filesystem::path& top, const std::filesystem::path& relative,
                          const Json& value);

// Reads the file `relative` below `top`, as a Door opened there does: from the folder held, where
// `top` lies in a HeldTop, and never through a link.
Result<std::string> read_below(const std::filesystem::path& top,
                               const std::filesystem::path& relative);
Result<Json> read_json_below(const std::filesystem::path& top,
                             const std::filesystem::path& relative);
// The same for a file named whole, read from the folder that holds it.
Result<std::string> read_in_folder(const std::filesystem::path& file);
// The entries of a folder, each with the folder's name before it, in the order of their names.
Result<std::vector<std::filesystem::path>> list_in_folder(const std::filesystem::path& folder);

// Whether the path is a symbolic link or a junction, to a folder or a file; the placeholders of
// cloud storage are none.
bool is_link(const std::filesystem::path& path);

// The first link or junction on the way from `folder` down to `path`, `folder` itself not
// counted: the operator may have chosen one.
std::optional<std::filesystem::path> link_below(const std::filesystem::path& folder,
                                                const std::filesystem::path& path);

}  // namespace velka::os

#!/usr/bin/env python3
"""Fails where the product's code creates, writes, copies, moves or removes a file or folder other
than through os::Door (src/os/door.cpp), or the few places named below. Run by ./dev test; its own
cases are in tools/check-file-calls-test.py.

Any program of the operator's may put a link into the folders that the elevated program writes;
only the door refuses one at every step of the way. A new writer that opens its own path would
follow it.

A call is named by what it does, however it is spelled or qualified (std::, ::, a namespace alias,
none at all, where the argument's namespace finds it), and by the rights or mode it asks for where
the same call may also only read. A member of the product's own (door.remove, removal.remove_all)
or a declaration is none of these."""

import re
import sys
from collections.abc import Callable
from dataclasses import dataclass

import product_code
from product_code import Token

# Win32 and native calls, by what their names say they do to a file or folder: creating, opening,
# deleting, moving, copying, replacing or changing one, a link, a mount point or a device's name.
WIN32 = re.compile(
    r"(Nt|Zw|Rtl|SH|LZ)?(Create|Open|ReOpen|Delete|Remove|Move|Copy|Replace|Set|Define|Encrypt|"
    r"Decrypt)\w*(File|Directory|HardLink|SymbolicLink|MountPoint|DosDevice|NamedSecurityInfo)\w*"
    r"|\w*Transacted[AW]?|CreateTransaction|(Nt|Zw)FsControlFile|BackupWrite|GetTempFileName[AW]?|"
    r"SHFileOperation[AW]?|IFileOperation|MakeSureDirectoryPathExists|URLDownloadTo\w*File[AW]?|"
    r"WritePrivateProfile\w*|RegSaveKey\w*|TreeSetNamedSecurityInfo[AW]?|Stg(Create|Open)\w*|"
    r"FSCTL_(SET|DELETE|WRITE|MOVE|DUPLICATE|MARK)_\w+")
# Of those, what works only on a handle already open, a mapping or the loader's search.
WIN32_HARMLESS = re.compile(
    r"SetFilePointer(Ex)?|SetFileApisTo\w+|SetFileCompletionNotificationModes|"
    r"(Create|Open)FileMapping\w*|(Set|Add|Remove)(Dll|DefaultDll)Director(y|ies)\w*|"
    r"SetCurrentDirectory[AW]?|RtlSetCurrentDirectory_U")

# The C library's, by name; those that take a descriptor alone change nothing by themselves.
C_LIBRARY = {
    "fopen", "fopen_s", "freopen", "freopen_s", "_fsopen", "_wfopen", "_wfopen_s", "_wfreopen",
    "_wfreopen_s", "_wfsopen", "tmpfile", "tmpfile_s", "_wtmpfile", "mkstemp", "mkstemps",
    "mktemp", "_mktemp", "_mktemp_s", "_wmktemp", "_wmktemp_s", "tmpnam", "tmpnam_s", "_tempnam",
    "_wtempnam", "_wtmpnam", "_wtmpnam_s", "_open", "_wopen", "_sopen", "_wsopen", "_sopen_s",
    "_wsopen_s", "_creat", "_wcreat", "creat", "_lcreat", "_lopen", "_rename", "_wrename",
    "_unlink", "_wunlink", "unlink", "_wremove", "_mkdir", "_wmkdir", "mkdir", "_rmdir",
    "_wrmdir", "rmdir", "_chmod", "_wchmod", "chmod", "_utime", "_wutime", "_utime32",
    "_wutime32", "_utime64", "_wutime64", "utime", "_futime", "_chsize", "_chsize_s", "truncate",
    "ftruncate", "symlink", "link", "system", "_wsystem", "_popen", "_wpopen", "popen"}
# std::filesystem's, which change what they name.
FILESYSTEM = {
    "create_directory", "create_directories", "create_directory_symlink", "create_symlink",
    "create_hard_link", "copy_file", "copy_symlink", "remove_all", "resize_file", "permissions"}
STREAMS = {"ofstream", "wofstream", "fstream", "wfstream", "basic_ofstream", "basic_fstream",
           "filebuf", "wfilebuf", "basic_filebuf"}
STREAM_MODES = {"out", "app", "trunc", "ate", "noreplace"}
QT = {"QFile", "QSaveFile", "QDir", "QSettings", "QTemporaryFile", "QTemporaryDir", "QLockFile",
      "QFileDevice", "QImageWriter", "QPdfWriter", "QTextDocumentWriter", "QSvgGenerator",
      "setOutputFileName", "setStandardOutputFile", "setStandardErrorFile"}
QT_MODES = {"WriteOnly", "ReadWrite", "Append", "Truncate", "NewOnly", "ExistingOnly"}
LIBZIP = re.compile(
    r"zip_(file_)?(add|replace|delete|rename)\w*|zip_dir_add|zip_set_\w+|zip_file_set_\w+|"
    r"zip_file_extra_field_(set|delete)\w*|zip_close|zip_source_(begin_write|commit_write|write|"
    r"seek_write|tell_write|rollback_write)\w*")
LIBZIP_READ_FLAGS = {"ZIP_RDONLY", "ZIP_CHECKCONS", "0", "|"}
# What a CreateFile may ask for and still only read what exists.
READ_RIGHTS = {"GENERIC_READ", "FILE_READ_DATA", "FILE_READ_ATTRIBUTES", "FILE_READ_EA",
               "FILE_LIST_DIRECTORY", "FILE_TRAVERSE", "READ_CONTROL", "SYNCHRONIZE", "0", "|"}
# The shell's folders that a call may create as it names them.
KNOWN_FOLDERS = {"SHGetKnownFolderPath", "SHGetKnownFolderIDList", "SHGetKnownFolderItem",
                 "SHGetFolderPathA", "SHGetFolderPathW", "SHGetFolderPathAndSubDirA",
                 "SHGetFolderPathAndSubDirW", "SHGetFolderLocation", "SHGetSpecialFolderPathA",
                 "SHGetSpecialFolderPathW", "SHGetSpecialFolderLocation"}
# IKnownFolder's, which take the flags first.
KNOWN_FOLDER_MEMBERS = {"GetPath", "GetIDList", "GetShellItem"}
KNOWN_FOLDER_READ_FLAGS = {"0", "|", "KF_FLAG_DEFAULT", "KF_FLAG_DONT_VERIFY", "KF_FLAG_NO_ALIAS",
                           "KF_FLAG_DEFAULT_PATH", "KF_FLAG_NOT_PARENT_RELATIVE",
                           "KF_FLAG_DONT_UNEXPAND", "KF_FLAG_NO_APPCONTAINER_REDIRECTION",
                           "SHGFP_TYPE_CURRENT", "SHGFP_TYPE_DEFAULT", "FALSE", "nullptr", "NULL"}
# What a folder's CSIDL may carry and still only name it.
CSIDL_READ_FLAGS = {"CSIDL_FLAG_DONT_VERIFY", "CSIDL_FLAG_DONT_UNEXPAND", "CSIDL_FLAG_NO_ALIAS"}
# The controls of a device or file system that only read; any other may change what it reaches.
READ_CONTROLS = {"FSCTL_GET_REPARSE_POINT", "FSCTL_GET_OBJECT_ID", "FSCTL_GET_COMPRESSION",
                 "FSCTL_GET_NTFS_VOLUME_DATA", "FSCTL_GET_RETRIEVAL_POINTERS",
                 "FSCTL_GET_INTEGRITY_INFORMATION", "FSCTL_QUERY_ALLOCATED_RANGES",
                 "FSCTL_IS_VOLUME_MOUNTED", "FSCTL_FILESYSTEM_GET_STATISTICS",
                 "IOCTL_STORAGE_QUERY_PROPERTY", "IOCTL_STORAGE_GET_DEVICE_NUMBER",
                 "IOCTL_DISK_GET_DRIVE_GEOMETRY", "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX",
                 "IOCTL_DISK_GET_LENGTH_INFO", "IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS"}
HEADERS = re.compile(r"<(fcntl\.h|unistd\.h|io\.h|direct\.h|sys/stat\.h|sys/utime\.h|ktmw32\.h)>")
KEYWORDS = {"return", "co_return", "co_await", "co_yield", "throw", "else", "do", "case", "using",
            "not", "and", "or", "new", "delete", "sizeof", "decltype", "noexcept"}

# The places that the door leaves to others, each with why; a pattern names the lines allowed.
ALLOWED = [
    ("src/os/door.cpp", r".", "the door itself"),
    ("src/os/folders.cpp", r".",
     "the private folders in Windows' own folder, which only administrators may change"),
    ("src/base/files.cpp", r'\b(_wfopen|fopen)\(path\.c_str\(\), L?"rbN?e?"\)',
     "open_file, which opens only to read"),
    ("src/speed/bridge_client.cpp", r"CreateFileW\(name_\.c_str\(\)", "the bridge's named pipe"),
    ("src/os/process.cpp", r"CreateFileW\(L\"NUL\"", "the null device for a child's streams"),
]


@dataclass
class Use:
    """A name as it is used: how it is qualified, whether as a member or declared, its
    arguments where it is called."""
    tokens: list[Token]
    at: int
    qualifiers: list[str]
    member: bool
    declared: bool
    arguments: list[list[Token]] | None
    qt: bool

    @property
    def name(self) -> str:
        return self.tokens[self.at].text

    def argument(self, index: int) -> list[str]:
        return ([token.text for token in self.arguments[index]]
                if self.arguments and index < len(self.arguments) else [])


def arguments_at(tokens: list[Token], opening: int) -> list[list[Token]]:
    """The arguments of the call whose "(" is at `opening`."""
    arguments: list[list[Token]] = [[]]
    depth = 0
    for token in tokens[opening + 1:]:
        if token.kind == "mark" and token.text in "([{":
            depth += 1
        elif token.kind == "mark" and token.text in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif token.kind == "mark" and token.text == "," and depth == 0:
            arguments.append([])
            continue
        arguments[-1].append(token)
    return [] if arguments == [[]] else arguments


def use_at(tokens: list[Token], at: int, qt: bool) -> Use:
    start = at
    qualifiers = []
    while start >= 1 and tokens[start - 1].text == "::":
        if start >= 2 and tokens[start - 2].kind == "name":
            qualifiers.insert(0, tokens[start - 2].text)
            start -= 2
        else:
            qualifiers.insert(0, "")
            start -= 1
            break
    before = tokens[start - 1] if start >= 1 else None
    member = before is not None and before.text in (".", "->")
    # A type before the name, as in "Result<> remove(", "Door& open(", "~Door(".
    ahead = tokens[start - 2] if start >= 2 else None
    declared = before is not None and (
        (before.kind == "name" and before.text not in KEYWORDS) or before.text in (">", "~")
        or (before.text in ("*", "&") and ahead is not None
            and ((ahead.kind == "name" and ahead.text not in KEYWORDS) or ahead.text == ">")))
    called = at + 1 < len(tokens) and tokens[at + 1].text == "("
    return Use(tokens, at, qualifiers, member, declared,
               arguments_at(tokens, at + 1) if called else None, qt)


def free(use: Use) -> bool:
    """Not a member, nor a declaration of the product's own name."""
    return not use.member and not use.declared


def of_the_library(use: Use) -> bool:
    return free(use) and use.qualifiers in ([], [""], ["std"])


def opens_to_write(use: Use) -> bool:
    """A CreateFile or ReOpenFile that may write, create or delete: one that asks for more than
    reading rights, for another disposition than OPEN_EXISTING, or to be deleted on its close."""
    if use.name == "ReOpenFile":
        rights, disposition, flags = set(use.argument(1)), ["OPEN_EXISTING"], use.argument(3)
    elif use.name in ("CreateFile", "CreateFileA", "CreateFileW"):
        rights, disposition, flags = set(use.argument(1)), use.argument(4), use.argument(5)
    elif use.name == "CreateFile2":
        rights, disposition, flags = set(use.argument(1)), use.argument(3), []
    else:
        return True
    return (use.arguments is None or not rights or not rights <= READ_RIGHTS
            or disposition != ["OPEN_EXISTING"]
            or any("DELETE_ON_CLOSE" in flag for flag in flags))


def count(use: Use, *counts: int) -> bool:
    return use.arguments is not None and len(use.arguments) in counts


def qualified_by(use: Use, *names: str) -> bool:
    return bool(use.qualifiers) and use.qualifiers[-1] in names


def taken(use: Use) -> bool:
    """Named as a library's function without a call, as in "using std::filesystem::rename;" or
    "&fs::remove": the algorithms of the same name cannot be taken so."""
    return free(use) and use.arguments is None and bool(use.qualifiers) \
        and not qualified_by(use, "ranges")


def win32(use: Use) -> bool:
    return bool(WIN32.fullmatch(use.name)) and not WIN32_HARMLESS.fullmatch(use.name) \
        and not use.member and opens_to_write(use)


def removal(use: Use) -> bool:
    # The C library's remove takes a path, std::filesystem's one and an error; the algorithm more.
    return use.name == "remove" and (
        taken(use) or free(use) and not qualified_by(use, "ranges") and count(use, 1, 2))


def rename(use: Use) -> bool:
    return use.name == "rename" and (taken(use) or free(use) and count(use, 2, 3))


def copy(use: Use) -> bool:
    # The algorithm is std::copy of three iterators, or std::ranges::copy.
    if use.name != "copy" or not free(use):
        return False
    if taken(use):
        return not qualified_by(use, "std")
    if use.arguments is None or qualified_by(use, "std", "ranges"):
        return False
    return bool(use.qualifiers) or len(use.arguments) == 2 or any(
        token.text == "copy_options" for argument in use.arguments for token in argument)


def time_set(use: Use) -> bool:
    # Read as (path) or (path, error); set as (path, time) or (path, time, error).
    return use.name == "last_write_time" and free(use) and (count(use, 3) or count(use, 2) and not (
        re.fullmatch(r"\w*(ec|error|ignored|unknown)\w*", "".join(use.argument(1)))))


def stream_mode(use: Use) -> bool:
    return use.name in STREAM_MODES and bool(use.qualifiers) and (
        qualified_by(use, "ios", "ios_base", "basic_ios") or use.qualifiers[-1].endswith("stream"))


def qt_mode(use: Use) -> bool:
    return use.name in QT_MODES and bool(use.qualifiers) \
        and use.qualifiers[-1].startswith(("QIODevice", "QFile", "QSaveFile"))


def qt_save(use: Use) -> bool:
    # An image, pixmap or picture saved under a name; a painter's save() keeps only its state.
    return use.name == "save" and use.qt and (
        use.member and count(use, 1, 2, 3)
        or bool(use.qualifiers) and use.qualifiers[-1].startswith("Q"))


def fmt_file(use: Use) -> bool:
    # fmt's output_file creates its file; its file and buffered_file open one with a mode. Its
    # names may be qualified by its inline namespace (fmt::v11::file).
    return use.name == "output_file" and free(use) and (use.arguments is not None or taken(use)) \
        or use.name in ("file", "buffered_file") and "fmt" in use.qualifiers


def com_save(use: Use) -> bool:
    # IPersistFile::Save(name, remember), a WIC stream on a file of that name.
    return use.name == "InitializeFromFilename" \
        or use.name == "Save" and (use.member and count(use, 2) or qualified_by(use, "IPersistFile"))


def known_folder_made(use: Use) -> bool:
    """A call that creates a shell folder where it is missing, or may, by flags not written out."""
    if use.arguments is None:
        return False
    if use.member:
        # IKnownFolder::GetPath(flags, path) and the like; the product's own take no such flags.
        return use.name in KNOWN_FOLDER_MEMBERS and count(use, 2, 3) \
            and not set(use.argument(0)) <= KNOWN_FOLDER_READ_FLAGS
    if use.name not in KNOWN_FOLDERS:
        return False
    if use.name.startswith("SHGetSpecialFolderPath"):
        return use.argument(3) != ["FALSE"]
    if any("FLAG_CREATE" in token.text for argument in use.arguments for token in argument):
        return True
    if use.name.startswith("SHGetKnownFolder"):
        return not set(use.argument(1)) <= KNOWN_FOLDER_READ_FLAGS
    # A CSIDL, which may carry CSIDL_FLAG_CREATE, written out.
    csidl = use.argument(1)
    return not csidl or not all(
        name == "|" or name in CSIDL_READ_FLAGS
        or name.startswith("CSIDL_") and not name.startswith("CSIDL_FLAG_") for name in csidl)


def device_control(use: Use) -> bool:
    """A device's control by any code but one that only reads."""
    if use.name not in ("DeviceIoControl", "NtDeviceIoControlFile", "ZwDeviceIoControlFile",
                        "NtFsControlFile", "ZwFsControlFile") \
            or use.member or use.arguments is None:
        return False
    code = use.argument(1 if use.name == "DeviceIoControl" else 5)
    return len(code) != 1 or code[0] not in READ_CONTROLS


def zip_opening(use: Use) -> bool:
    return use.name in ("zip_open", "zip_open_from_source", "zip_fdopen") and free(use) \
        and use.arguments is not None \
        and not (use.argument(1) and set(use.argument(1)) <= LIBZIP_READ_FLAGS)


RULES: list[tuple[str, Callable[[Use], bool]]] = [
    ("a Win32 or native call that creates, opens, changes, moves or removes files", win32),
    ("a C library file call",
     lambda use: use.name in C_LIBRARY and of_the_library(use) and use.arguments is not None),
    ("a C library or std::filesystem removal", removal),
    ("a C library or std::filesystem rename", rename),
    ("a std::filesystem copy", copy),
    ("a std::filesystem change", lambda use: use.name in FILESYSTEM and free(use)),
    ("a std::filesystem change of a file's time", time_set),
    ("a standard library file writer", lambda use: use.name in STREAMS and not use.member),
    ("a standard library stream opened to write", stream_mode),
    ("a Qt file, folder or writer", lambda use: use.name in QT),
    ("a Qt device opened to write", qt_mode),
    ("a Qt object saved to a file", qt_save),
    ("libzip writing an archive", lambda use: bool(LIBZIP.fullmatch(use.name)) and free(use)),
    ("libzip opening an archive to change it", zip_opening),
    ("fmt's file writer", fmt_file),
    ("a COM object saved to a file", com_save),
    ("a shell folder created", known_folder_made),
    ("a device's control by a code not named", device_control),
    ("open_file with a mode (it opens only to read)",
     lambda use: use.name == "open_file" and free(use) and use.arguments is not None
     and len(use.arguments) != 1),
]


def qt_headers(sources: dict[str, list[Token]]) -> set[str]:
    """The product's headers that bring Qt's, themselves or through another of the product's."""
    found: set[str] = set()
    while True:
        more = {path for path, tokens in sources.items()
                if path.endswith(product_code.HEADER_ENDINGS) and path not in found
                and brings_qt(path, tokens, found)}
        if not more:
            return found
        found |= more


# Qt's headers, by their class names or in lower case ("qimage.h", "QtGui/qimage.h"); not Windows'
# qos.h.
QT_HEADER = re.compile(r"[<\"](Qt\w*/)?(Q\w*|q(?!os\d*\.h)\w+\.h)[>\"]")


def brings_qt(path: str, tokens: list[Token], headers: set[str]) -> bool:
    """Whether the file includes one of Qt's headers, or one of `headers`, by whatever name the
    compiler would find it (product_code.included)."""
    return any(token.kind == "include" and (
        QT_HEADER.fullmatch(token.text)
        or product_code.included(path, "#include " + token.text) & headers) for token in tokens)


def findings(path: str, tokens: list[Token], headers: set[str]) -> list[tuple[int, str]]:
    """Where the file's code writes around the door: each as its line and what it is. `headers`
    are those that bring Qt's (qt_headers)."""
    found = []
    qt = brings_qt(path, tokens, headers)
    for at, token in enumerate(tokens):
        if token.kind == "include":
            header = token.text[1:-1]
            if HEADERS.fullmatch(token.text):
                found.append((token.line, "the C library's file descriptors"))
            elif product_code.is_test(header) or header.endswith("_test.hpp") \
                    or header.startswith("tests/"):
                found.append((token.line, "a test's helper, which writes by path"))
        elif token.kind == "string" and WIN32.fullmatch(token.text) \
                and not WIN32_HARMLESS.fullmatch(token.text):
            found.append((token.line, "a file call looked up by its name"))
        elif token.kind == "name":
            use = use_at(tokens, at, qt)
            found += [(token.line, what) for what, rule in RULES if rule(use)]
    return found


def main() -> int:
    exceptions = [(place, re.compile(pattern)) for place, pattern, _ in ALLOWED]
    count_found = 0
    texts = dict(product_code.sources())
    sources = {path: product_code.tokens(text) for path, text in texts.items()}
    headers = qt_headers(sources)
    for path, text in texts.items():
        lines = text.splitlines()
        for number, what in findings(path, sources[path], headers):
            line = lines[number - 1]
            if any(place == path and allow.search(line) for place, allow in exceptions):
                continue
            print(f"{path}:{number}: {what} outside os::Door: {line.strip()}")
            count_found += 1
    if count_found:
        print(f"{count_found} line(s) as above; go through os::Door (src/os/door.hpp); the places "
              "allowed are listed in tools/check-file-calls.py", file=sys.stderr)
    return 1 if count_found else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Fails where the product's code creates, writes, copies, moves or removes a file or folder other
than through os::Door (src/os/door.cpp), or the few places named below. Run by ./dev test.

Any program of the operator's may put a link into the folders that the elevated program writes;
only the door refuses one at every step of the way. A new writer that opens its own path would
follow it."""

import sys

import product_code

# What creates, opens for writing, copies, moves or removes files and folders.
BANNED = [
    (r"\b(CreateFile|CreateFile2|CreateFileA|CreateFileW|OpenFile|CreateFileTransacted\w*)\b",
     "a Win32 file opening"),
    (r"\b(CreateDirectory|CreateDirectoryEx)[AW]?\b", "a Win32 folder creation"),
    (r"\b(DeleteFile|RemoveDirectory)[AW]?\b", "a Win32 removal"),
    (r"\b(MoveFile|MoveFileEx|MoveFileWithProgress|CopyFile|CopyFileEx|CopyFile2|ReplaceFile)"
     r"[AW]?\b", "a Win32 copy or move"),
    (r"\b(GetTempFileName[AW]?|CreateSymbolicLink[AW]?|CreateHardLink[AW]?|SHFileOperation[AW]?|"
     r"IFileOperation)\b", "a Win32 call that creates or moves files"),
    (r"\b(NtCreateFile|NtOpenFile|ZwCreateFile|SetFileInformationByHandle|NtSetInformationFile)\b",
     "a native file call"),
    (r"\b(SetFileAttributes[AW]?|SetFileTime|SetNamedSecurityInfo[AW]?|SetFileSecurity[AW]?|"
     r"WritePrivateProfile\w*|SHCreateDirectory\w*|MakeSureDirectoryPathExists|"
     r"URLDownloadToFile[AW]?|RegSaveKey\w*)\b", "a Win32 call that changes or writes files"),
    (r"\b(fs|filesystem)::last_write_time\s*\([^();]*,", "a std::filesystem change"),
    (r"(?<![\w.>:])(std::)?(fopen|freopen|fopen_s|_wfopen|_wfreopen|_wfopen_s|_fsopen|_wfsopen|"
     r"_open|_wopen|_sopen|_wsopen|_creat|_wcreat|_wrename|_unlink|_wunlink|_mkdir|_wmkdir|_rmdir|"
     r"_wrmdir|_wremove)\s*\(", "a C library file call"),
    (r"\bstd::(rename|remove)\s*\(\s*(L?\"|\w*(path|name|file))", "a C library rename or removal"),
    # Those of POSIX, and the descriptors of the C library, have names too short to look for.
    (r"#\s*include\s*<(fcntl\.h|unistd\.h|io\.h|direct\.h|sys/stat\.h)>",
     "the C library's file descriptors"),
    (r"\b(w?ofstream|w?fstream|basic_ofstream|basic_fstream|w?filebuf|basic_filebuf)\b",
     "a standard library file writer"),
    (r"\b(fs|filesystem)::(create_directory|create_directories|create_directory_symlink|"
     r"create_symlink|create_hard_link|copy|copy_file|copy_symlink|rename|remove|remove_all|"
     r"resize_file|permissions)\b", "a std::filesystem change"),
    (r"\b(QFile|QSaveFile|QDir|QSettings|QTemporaryFile|QTemporaryDir|QLockFile|QFileDevice)\b",
     "a Qt file or folder"),
    (r"\b(ZIP_CREATE|ZIP_TRUNCATE|zip_close|zip_file_add|zip_file_replace|zip_dir_add|zip_delete)\b",
     "libzip writing an archive"),
    (r"\bopen_file\s*\([^;]*\"\s*[wa+]|\bopen_file\s*\([^;]*\"r\+", "open_file for writing"),
]

# The places that the door leaves to others, each with why; a pattern names the lines allowed.
ALLOWED = [
    ("src/os/door.cpp", r".", "the door itself"),
    ("src/os/folders.cpp", r".",
     "the private folders in Windows' own folder, which only administrators may change"),
    ("src/base/files.cpp", r"\b(_wfopen|fopen)\b", "open_file, which the product uses to read"),
    ("src/dxf_watcher/exports.cpp", r"CreateFileW\(path\.c_str\(\), GENERIC_READ,",
     "an export opened to be read"),
    ("src/speed/bridge_client.cpp", r"CreateFileW\(name_\.c_str\(\)", "the bridge's named pipe"),
    ("src/os/process.cpp", r"CreateFileW\(L\"NUL\"", "the null device for a child's streams"),
    ("src/os/held_file.cpp", r"CreateFileW\(",
     "files opened only to be read and held, and to learn their final path"),
]


def main() -> int:
    return product_code.check(
        [(pattern, f"{what} outside os::Door") for pattern, what in BANNED],
        [(place, pattern) for place, pattern, _ in ALLOWED],
        "go through os::Door (src/os/door.hpp); the places allowed are listed in "
        "tools/check-file-calls.py")


if __name__ == "__main__":
    sys.exit(main())

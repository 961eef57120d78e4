#!/usr/bin/env python3
"""The cases of tools/check-file-calls.py, run by ./dev test beside it: each line planted in a
product's file of its own, in a copy of the check with nothing else around it; those that write
must be named, file and line, and the reads must be left alone."""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
QT = "#include <QImage>\n#include <QPainter>\n"

# Each: what the line is, the file it is planted in, and its text; the line that must be named is
# the last that does not go on from the one above (indented).
NAMED = [
    ("open_file to read and write", "src/shell/a{}.cpp", 'auto file = open_file(path, "r+");'),
    ("open_file with a mode in a variable", "src/shell/a{}.cpp", "auto file = open_file(path, mode);"),
    ("fopen of the global namespace", "src/shell/a{}.cpp", 'FILE* file = ::fopen("a.txt", "w");'),
    ("_wfopen of the global namespace", "src/shell/a{}.cpp", 'auto* file = ::_wfopen(path, L"wb");'),
    ("the C library's rename", "src/shell/a{}.cpp", "std::rename(from, to);"),
    ("the C library's removal", "src/shell/a{}.cpp", "std::remove(path.c_str());"),
    ("a removal of std::filesystem", "src/shell/a{}.cpp", "fs::remove(path, error);"),
    ("remove_all, found by its argument", "src/shell/a{}.cpp", "remove_all(folder);"),
    ("create_directories, found by its argument", "src/shell/a{}.cpp",
     'create_directories(folder / "x");'),
    ("remove_all through a namespace alias", "src/shell/a{}.cpp",
     "namespace stdfs = std::filesystem;\nvoid clear(const stdfs::path& p) {\n"
     "stdfs::remove_all(p);"),
    ("a using-declaration", "src/shell/a{}.cpp", "using std::filesystem::remove_all;"),
    ("remove_all taken by its address", "src/shell/a{}.cpp", "auto drop = &fs::remove_all;"),
    ("rename of std::filesystem by a using-declaration", "src/shell/a{}.cpp",
     "using std::filesystem::rename;"),
    ("rename of std::filesystem, unqualified", "src/shell/a{}.cpp", "rename(from, to, error);"),
    ("copy of std::filesystem", "src/shell/a{}.cpp",
     "fs::copy(from, to, fs::copy_options::recursive);"),
    ("copy through a namespace alias", "src/shell/a{}.cpp", "stdfs::copy(from, to);"),
    ("a file's time set", "src/shell/a{}.cpp", "fs::last_write_time(path, when);"),
    ("permissions", "src/shell/a{}.cpp", "std::filesystem::permissions(path, fs::perms::all);"),
    ("ReOpenFile", "src/shell/a{}.cpp", "HANDLE h = ReOpenFile(held, GENERIC_WRITE, 0, 0);"),
    ("NtDeleteFile", "src/shell/a{}.cpp", "NtDeleteFile(&attributes);"),
    ("ZwSetInformationFile", "src/shell/a{}.cpp",
     "ZwSetInformationFile(handle, &io, &rename, size, FileRenameInformation);"),
    ("NtSetInformationFile looked up by name", "src/shell/a{}.cpp",
     'auto* set = GetProcAddress(ntdll, "NtSetInformationFile");'),
    ("CreateFileTransactedW", "src/shell/a{}.cpp",
     "CreateFileTransactedW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr, t, 0, 0);"),
    ("DeleteFileTransactedW", "src/shell/a{}.cpp", "DeleteFileTransactedW(path, transaction);"),
    ("MoveFileTransactedW", "src/shell/a{}.cpp",
     "MoveFileTransactedW(from, to, nullptr, nullptr, 0, transaction);"),
    ("RemoveDirectoryTransactedW", "src/shell/a{}.cpp",
     "RemoveDirectoryTransactedW(path, transaction);"),
    ("a transaction's header", "src/shell/a{}.cpp", "#include <ktmw32.h>"),
    ("DeleteFileFromAppW", "src/shell/a{}.cpp", "DeleteFileFromAppW(path);"),
    ("a CreateFileW that writes, on lines of its own", "src/shell/a{}.cpp",
     "auto h = CreateFileW(\n    path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,\n"
     "    OPEN_EXISTING, 0, nullptr);"),
    ("a CreateFileW that creates", "src/shell/a{}.cpp",
     "CreateFileW(path, GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);"),
    ("a CreateFileW deleted on its close", "src/shell/a{}.cpp",
     "CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, 0);"),
    ("a CreateFileW with rights in a variable", "src/shell/a{}.cpp",
     "CreateFileW(path, access, 0, nullptr, OPEN_EXISTING, 0, nullptr);"),
    ("CreateHardLinkW", "src/shell/a{}.cpp", "CreateHardLinkW(link, target, nullptr);"),
    ("a reparse point set", "src/shell/a{}.cpp",
     "DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data, size, nullptr, 0, &n, nullptr);"),
    ("a stream on a file", "src/shell/a{}.cpp",
     "SHCreateStreamOnFileEx(path, STGM_CREATE | STGM_WRITE, 0, TRUE, nullptr, &stream);"),
    ("zip_open that creates", "src/shell/a{}.cpp",
     "zip_t* archive = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &error);"),
    ("zip_open with its flags in a variable", "src/shell/a{}.cpp",
     "zip_t* archive = zip_open(path, flags, &error);"),
    ("zip_open_from_source that may write", "src/shell/a{}.cpp",
     "zip_open_from_source(source, ZIP_CREATE, &error);"),
    ("a member added to an archive", "src/shell/a{}.cpp",
     "zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);"),
    ("QImage::save", "apps/dialpop/a{}.cpp", QT + 'image.save(QStringLiteral("a.png"));'),
    ("save of a pixmap through a pointer", "apps/dialpop/a{}.cpp", QT + 'pixmap->save(name, "PNG");'),
    ("QImage::save taken by its address", "apps/dialpop/a{}.cpp", QT + "auto save = &QImage::save;"),
    ("QFile", "apps/dialpop/a{}.cpp", QT + "QFile file(name);"),
    ("a Qt device opened to write", "apps/dialpop/a{}.cpp",
     QT + "device->open(QIODevice::WriteOnly);"),
    ("tmpfile", "src/shell/a{}.cpp", "std::FILE* scratch = std::tmpfile();"),
    ("tmpfile, unqualified", "src/shell/a{}.cpp", "auto* scratch = tmpfile();"),
    ("ofstream", "src/shell/a{}.cpp", "std::ofstream out(path);"),
    ("an ifstream opened to write", "src/shell/a{}.cpp",
     "std::ifstream in(path, std::ios::in | std::ios::out);"),
    ("the C library's descriptors", "src/shell/a{}.cpp", "#include <io.h>"),
    ("_wunlink", "src/shell/a{}.cpp", "_wunlink(path.c_str());"),
    ("a product's file named test_*", "src/shell/test_mode.cpp", 'DeleteFileW(L"a.txt");'),
    ("a product's file that includes a test's helper", "src/shell/a{}.cpp",
     '#include "base/test_folder.hpp"'),
    ("a product's file that includes the tests' rig", "src/shell/a{}.cpp",
     '#include "tests/rig/installation.hpp"'),
    ("the door's writer of a product's file outside the door", "src/shell/a{}.cpp",
     'auto* file = _wfopen(path.c_str(), L"rbN");'),
    ("a line of an allowed place other than the one allowed", "src/base/files.cpp",
     'File file(_wfopen(path.c_str(), L"r+bN"));'),
]

LEFT_ALONE = [
    ("open_file, which reads", "src/shell/a{}.cpp", "auto file = open_file(path);"),
    ("open_file's own opening", "src/base/files.cpp", 'File file(_wfopen(path.c_str(), L"rbN"));'),
    ("the door's own calls", "src/os/door.cpp", "DeleteFileW(path.c_str());"),
    ("the door's members", "src/shell/a{}.cpp",
     "door.remove(name);\ndoor->rename(from, to);\nremoval.remove_all();\n"
     "auto top = os::Door::open(folder);\nstd::ignore = folder.write(name, bytes);"),
    ("the door's declarations", "src/os/door.hpp",
     "[[nodiscard]] Result<> remove(const fs::path& relative) const;\n"
     "[[nodiscard]] Result<> rename(const fs::path& from, const fs::path& to) const;\n"
     "[[nodiscard]] Result<> remove_all() const;\n"
     "Result<> FolderRemoval::remove_all() const {"),
    ("the algorithms", "src/shell/a{}.cpp",
     "names.erase(std::remove(names.begin(), names.end(), name), names.end());\n"
     "std::ranges::remove(names, name);\nstd::copy(a.begin(), a.end(), out);\n"
     "std::ranges::copy(names, out);"),
    ("what std::filesystem reads", "src/shell/a{}.cpp",
     "fs::exists(path);\nfs::file_size(path, error);\nfs::last_write_time(path);\n"
     "fs::last_write_time(path, error);\nfor (fs::directory_iterator entry(folder, error); ;) {}"),
    ("what Win32 reads", "src/shell/a{}.cpp",
     "GetFileAttributesW(path);\nFindFirstFileW(pattern, &found);\n"
     "GetFinalPathNameByHandleW(h, out, size, 0);\nNtQueryInformationFile(h, &io, &i, n, c);\n"
     "ReadFile(h, data, size, &n, nullptr);\nWriteFile(pipe, data, size, &n, nullptr);\n"
     "SetFilePointerEx(h, at, nullptr, FILE_BEGIN);\nSetDllDirectoryW(L\"\");\n"
     'GetProcAddress(kernel32, "SetThreadDescription");'),
    ("a handle opened again to read", "src/shell/a{}.cpp",
     "HANDLE again = ReOpenFile(held, GENERIC_READ, FILE_SHARE_READ, 0);"),
    ("a CreateFileW that reads", "src/dxf_watcher/exports.cpp",
     "os::own_handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,\n"
     "    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));\n"
     "CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,\n"
     "    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);"),
    ("the bridge's pipe", "src/speed/bridge_client.cpp",
     "pipe_ = os::own_handle(CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE,"),
    ("names in comments and strings", "src/shell/a{}.cpp",
     "// DeleteFileW would follow a link; std::remove(path.c_str()) too\n"
     "/* fs::remove_all(folder);\n   std::ofstream out(path); */\n"
     'log_line("无法删除: DeleteFileW failed {}, fs::remove_all", path);\n'
     'constexpr auto TEXT = R"(QFile file; remove_all(folder);)";'),
    ("an archive read", "src/shell/a{}.cpp",
     "zip_open_from_source(source, ZIP_RDONLY, &error);\nzip_open(path, ZIP_RDONLY | ZIP_CHECKCONS, &e);\n"
     "zip_discard(handle);\nzip_fread(member, data, size);"),
    ("an ifstream that reads", "src/shell/a{}.cpp", "std::ifstream in(path, std::ios::binary);"),
    ("a painter's state kept", "apps/dialpop/a{}.cpp",
     QT + "painter.save();\npainter.restore();\nQImage image;\nimage.load(name);"),
    ("a save of the product's own", "src/shell/a{}.cpp", "settings.save(door, values);"),
    ("a test that includes a test's helper", "src/shell/a_test.cpp",
     '#include "base/test_folder.hpp"\nstd::ofstream out(path);'),
    ("a test's helper", "src/base/test_folder.hpp", "std::ofstream file(path);"),
]


def last_line(text: str) -> int:
    return max(number for number, line in enumerate(text.splitlines(), 1) if not line[:1].isspace())


def batches() -> list[list[tuple[str, str, str, bool]]]:
    """The rows, each with its place made its own ("a{}" numbered) and whether it must be named,
    in as few runs as keep every place once in a run."""
    runs: list[list[tuple[str, str, str, bool]]] = []
    rows = [(*row, True) for row in NAMED] + [(*row, False) for row in LEFT_ALONE]
    for number, (name, place, text, must_name) in enumerate(rows):
        row = (name, place.format(number), text, must_name)
        run = next((run for run in runs if all(other[1] != row[1] for other in run)), None)
        if run is None:
            runs.append(run := [])
        run.append(row)
    return runs


def failures_of(run: list[tuple[str, str, str, bool]]) -> list[str]:
    """Plants the rows in an otherwise empty product and runs the check there."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "tools").mkdir()
        for tool in ("check-file-calls.py", "product_code.py"):
            shutil.copy(HERE / tool, root / "tools")
        subprocess.run(["git", "init", "-q", str(root)], check=True)
        for _, place, text, _ in run:
            (root / place).parent.mkdir(parents=True, exist_ok=True)
            (root / place).write_text(text + "\n", encoding="utf-8")
        result = subprocess.run([sys.executable, str(root / "tools/check-file-calls.py")],
                                capture_output=True, text=True)
    failures = []
    if result.returncode != (1 if any(row[3] for row in run) else 0):
        failures.append(f"the check ended with {result.returncode}:\n{result.stderr}")
    for name, place, text, must_name in run:
        lines = re.findall(rf"^{re.escape(place)}:(\d+): ", result.stdout, re.MULTILINE)
        if must_name and str(last_line(text)) not in lines:
            failures.append(f"not named: {name}: {text.splitlines()[last_line(text) - 1]}")
        elif not must_name and lines:
            shown = "\n  ".join(line for line in result.stdout.splitlines()
                                 if line.startswith(place + ":"))
            failures.append(f"named, though it only reads or is allowed: {name}:\n  {shown}")
    return failures


def main() -> int:
    failures = [failure for run in batches() for failure in failures_of(run)]
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} of {len(NAMED) + len(LEFT_ALONE)} cases of the check of file calls "
              "failed", file=sys.stderr)
        return 1
    print(f"the check of file calls names {len(NAMED)} planted writers and leaves "
          f"{len(LEFT_ALONE)} reads alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())

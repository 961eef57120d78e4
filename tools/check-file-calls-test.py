#!/usr/bin/env python3
"""The cases of tools/check-file-calls.py, run by ./dev test beside it (see tools/planted.py):
those that write must be named, and the reads left alone."""

import sys

import planted

QT = "#include <QImage>\n#include <QPainter>\n"

# Each as tools/planted.py takes it.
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
    ("QImage::save in a file that has Qt only through a header of the product's",
     "apps/dialpop/a{}.cpp", '#include "apps/dialpop/b{n}.hpp"\nimage.save(name);',
     {"apps/dialpop/b{n}.hpp": '#include "apps/dialpop/c{n}.hpp"',
      "apps/dialpop/c{n}.hpp": "#include <QImage>"}),
    ("QImage::save in a file that has Qt through a header included by a relative name",
     "apps/dialpop/a{}.cpp", '#include "b{n}.hpp"\nimage.save(name);',
     {"apps/dialpop/b{n}.hpp": "#include <QImage>"}),
    ("QImage::save in a file that includes Qt's lower-case header", "apps/dialpop/a{}.cpp",
     "#include <qimage.h>\nimage.save(name);"),
    ("a pixmap saved through a header that includes Qt's lower-case one of its module",
     "apps/dialpop/a{}.cpp", '#include "apps/dialpop/b{n}.hpp"\npixmap.save(name, "PNG");',
     {"apps/dialpop/b{n}.hpp": "#include <QtGui/qpixmap.h>"}),
    ("fmt's output_file", "src/shell/a{}.cpp", 'auto out = fmt::output_file("a.txt");'),
    ("fmt's file in its inline namespace", "src/shell/a{}.cpp",
     "fmt::v11::file out(path, fmt::v11::file::WRONLY | fmt::v11::file::CREATE);"),
    ("a known folder's path created by its object", "src/shell/a{}.cpp",
     "folder->GetPath(KF_FLAG_CREATE, &path);"),
    ("a known folder's path by its object, with its flags in a variable", "src/shell/a{}.cpp",
     "known.GetPath(flags, &path);"),
    ("a shell folder and a folder in it created", "src/shell/a{}.cpp",
     'SHGetFolderPathAndSubDirW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, L"V", p);'),
    ("a shell folder's location created", "src/shell/a{}.cpp",
     "SHGetFolderLocation(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, &list);"),
    ("a shell folder by a CSIDL in a variable", "src/shell/a{}.cpp",
     "SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);"),
    ("a device's control by a named code that changes", "src/shell/a{}.cpp",
     "DeviceIoControl(h, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &n, nullptr);"),
    ("a device's control by an IOCTL that changes", "src/shell/a{}.cpp",
     "DeviceIoControl(h, IOCTL_DISK_DELETE_DRIVE_LAYOUT, nullptr, 0, nullptr, 0, &n, nullptr);"),
    ("fmt's output_file, unqualified", "src/shell/a{}.cpp", "auto out = output_file(path);"),
    ("fmt's file", "src/shell/a{}.cpp", "fmt::file out(path, fmt::file::WRONLY | fmt::file::CREATE);"),
    ("IPersistFile::Save as a member", "src/shell/a{}.cpp", "persist->Save(path.c_str(), TRUE);"),
    ("a WIC stream on a file", "src/shell/a{}.cpp",
     "stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);"),
    ("StgCreateDocfile", "src/shell/a{}.cpp",
     "StgCreateDocfile(path, STGM_CREATE | STGM_WRITE, 0, &storage);"),
    ("a known folder created", "src/shell/a{}.cpp",
     "SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path);"),
    ("a known folder with its flags in a variable", "src/shell/a{}.cpp",
     "SHGetKnownFolderPath(FOLDERID_Documents, flags, nullptr, &path);"),
    ("a shell folder created by its CSIDL", "src/shell/a{}.cpp",
     "SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path);"),
    ("a special folder created", "src/shell/a{}.cpp",
     "SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE);"),
    ("a device's control by a numeric code", "src/shell/a{}.cpp",
     "DeviceIoControl(h, 0x900a4, data, size, nullptr, 0, &n, nullptr);"),
    ("a device's control by a code made on the spot", "src/shell/a{}.cpp",
     "DeviceIoControl(h, CTL_CODE(9, 41, 0, 0), data, size, nullptr, 0, &n, nullptr);"),
    ("tmpfile", "src/shell/a{}.cpp", "std::FILE* scratch = std::tmpfile();"),
    ("tmpfile, unqualified", "src/shell/a{}.cpp", "auto* scratch = tmpfile();"),
    ("ofstream", "src/shell/a{}.cpp", "std::ofstream out(path);"),
    ("an ifstream opened to write", "src/shell/a{}.cpp",
     "std::ifstream in(path, std::ios::in | std::ios::out);"),
    ("the C library's descriptors", "src/shell/a{}.cpp", "#include <io.h>"),
    ("_wunlink", "src/shell/a{}.cpp", "_wunlink(path.c_str());"),
    ("a product's file named test_*", "src/shell/test_mode.cpp", 'DeleteFileW(L"a.txt");'),
    ("a product's file that includes a test's helper", "src/shell/a{}.cpp",
     '#include "base/test_clock.hpp"'),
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
    ("a save of the product's own beside a header without Qt", "apps/dialpop/a{}.cpp",
     '#include "apps/dialpop/b{n}.hpp"\nsettings.save(door, values);',
     {"apps/dialpop/b{n}.hpp": "#include <string>"}),
    ("what reads a known folder or a device", "src/shell/a{}.cpp",
     "SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path);\n"
     "SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);\n"
     "SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);\n"
     "DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, data, size, &n, nullptr);\n"
     "fmt::print(\"{}\", text);\nauto text = fmt::format(\"{}\", file);"),
    ("what reads a known folder by its object or a CSIDL, and a member of the product's own",
     "src/shell/a{}.cpp",
     "folder->GetPath(KF_FLAG_DEFAULT, &path);\nfolder->GetPath(0, &path);\n"
     "auto shown = item.GetPath();\n"
     "SHGetFolderLocation(nullptr, CSIDL_APPDATA, nullptr, 0, &list);\n"
     "SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, path);\n"
     "DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &q, sizeof(q), &d, sizeof(d), &n, 0);"),
    ("a save of the product's own beside Windows' qos.h", "apps/dialpop/a{}.cpp",
     "#include <qos.h>\nsettings.save(door, values);"),
    ("a test that includes a test's helper", "src/shell/a_test.cpp",
     '#include "base/test_folder.hpp"\nstd::ofstream out(path);'),
    ("a test's helper", "src/base/test_folder.hpp", "std::ofstream file(path);"),
]


if __name__ == "__main__":
    sys.exit(planted.main("check-file-calls.py", NAMED, LEFT_ALONE, "file calls"))

#!/usr/bin/env python3
"""The cases of tools/check-load-calls.py, run by ./dev test beside it (see tools/planted.py):
each load and start must be named outside the two rooms, and theirs left alone."""

import sys

import planted

QT = "#include <QCoreApplication>\n"

# Each as tools/planted.py takes it.
NAMED = [
    ("LoadLibraryW", "src/shell/a{}.cpp", 'HMODULE m = LoadLibraryW(L"x.dll");'),
    ("LoadLibraryExW with a search of its own", "src/win/a{}.cpp",
     "LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);"),
    ("LoadLibraryA of the global namespace", "dlls/dialring/a{}.cpp", '::LoadLibraryA("x.dll");'),
    ("LdrLoadDll", "src/shell/a{}.cpp", "LdrLoadDll(nullptr, nullptr, &name, &module);"),
    ("LoadLibrary looked up by its name", "src/shell/a{}.cpp",
     'auto* load = GetProcAddress(kernel32, "LoadLibraryW");'),
    ("CreateProcessW", "src/shell/a{}.cpp",
     "CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);"),
    ("CreateProcessAsUserW", "src/runner/a{}.cpp",
     "CreateProcessAsUserW(token, nullptr, line, nullptr, nullptr, FALSE, 0, 0, 0, &si, &pi);"),
    ("CreateProcessWithTokenW", "src/shell/a{}.cpp",
     "CreateProcessWithTokenW(token, 0, nullptr, line, 0, nullptr, nullptr, &si, &pi);"),
    ("ShellExecuteW", "src/speed/a{}.cpp",
     'ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_HIDE);'),
    ("ShellExecuteExW", "src/shell/a{}.cpp", "ShellExecuteExW(&info);"),
    ("ShellExecute as a member", "src/shell/a{}.cpp", "shell->ShellExecute(file, args, dir, verb, show);"),
    ("WinExec", "apps/desktop/a{}.cpp", 'WinExec("cmd /c x", SW_HIDE);'),
    ("_wspawnl", "src/shell/a{}.cpp", '_wspawnl(_P_NOWAIT, path, path, nullptr);'),
    ("the C library's system", "src/shell/a{}.cpp", 'std::system("x.exe");'),
    ("_wpopen", "src/shell/a{}.cpp", '_wpopen(L"x.exe", L"r");'),
    ("QProcess", "apps/dialpop/a{}.cpp", QT + "QProcess process;"),
    ("QProcess::startDetached", "apps/dialpop/a{}.cpp",
     QT + 'QProcess::startDetached(QStringLiteral("x.exe"));'),
    ("QLibrary", "apps/dialpop/a{}.cpp", QT + 'QLibrary library(QStringLiteral("x"));'),
    ("QPluginLoader", "apps/dialpop/a{}.cpp", QT + "QPluginLoader loader(path);"),
    ("QDesktopServices", "apps/dialpop/a{}.cpp", QT + "QDesktopServices::openUrl(url);"),
    ("a line of an allowed place other than the one allowed", "src/os/process.cpp",
     'ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_HIDE);'),
    ("LoadLibraryW in the library's own room", "src/os/library.cpp", 'LoadLibraryW(L"x.dll");'),
    ("a call of an allowed place with the one allowed in its comment", "src/os/process.cpp",
     'ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_HIDE);  // ShellExecuteExW('),
    ("a second CreateProcessW in start_process's room", "src/os/process.cpp",
     "CreateProcessW(program, line, nullptr, nullptr, TRUE, flags, nullptr, folder, &si, &pi);\n"
     "CreateProcessW(other, line, nullptr, nullptr, TRUE, flags, nullptr, folder, &si, &pi);"),
    ("SHCreateProcessAsUserW", "src/shell/a{}.cpp", "SHCreateProcessAsUserW(&info);"),
    ("Qt's folders of plugins added to", "apps/dialpop/a{}.cpp",
     QT + "QCoreApplication::addLibraryPath(folder);"),
    ("Qt's folders of plugins set elsewhere", "apps/dialpop/a{}.cpp",
     QT + "QApplication::setLibraryPaths({folder});"),
    ("Qt's folders of plugins set twice in the ring's start", "apps/dialpop/main.cpp",
     QT + "QApplication::setLibraryPaths({own});\nQCoreApplication::setLibraryPaths({other});"),
    ("a header named test_* that the product includes", "src/shell/test_a{}.hpp",
     "CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);",
     {"src/shell/b{n}.cpp": '#include "shell/test_a{n}.hpp"'}),
    ("a header named test_* that the product includes by a relative name, through a header",
     "src/shell/test_c{}.hpp", 'LoadLibraryW(L"x.dll");',
     {"src/shell/d{n}.hpp": '#include "test_c{n}.hpp"',
      "src/shell/e{n}.cpp": '#include "shell/d{n}.hpp"'}),
    ("a file ending .cc", "src/shell/a{}.cc", 'WinExec("cmd /c x", SW_HIDE);'),
    ("a file ending .cxx", "src/shell/a{}.cxx", 'LoadLibraryA("x.dll");'),
    ("a file ending .inl", "src/shell/a{}.inl", "ShellExecuteExW(&info);"),
]

LEFT_ALONE = [
    ("Library::load", "src/os/library.cpp",
     "HMODULE module = LoadLibraryExW(\n"
     "    path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);"),
    ("start_process", "src/os/process.cpp",
     "token ? CreateProcessAsUserW(token.get(), program, line, nullptr, nullptr, TRUE, flags,\n"
     "      : CreateProcessW(program, line, nullptr, nullptr, TRUE, flags, nullptr, folder,"),
    ("the request for an elevated copy", "src/os/process.cpp", "ShellExecuteExW(&request);"),
    ("the product's own starts and loads", "src/shell/a{}.cpp",
     "os::start_process({.program = path});\nos::start_own_program(command);\n"
     "os::Library::load(file);\nauto library = Library::load_system(\"version.dll\");"),
    ("names in comments and strings", "src/shell/a{}.cpp",
     "// LoadLibraryW would search the working folder; CreateProcessW too\n"
     'log_line("CreateProcess 错误码: {}", code);\n'
     'log_line("无法启动: ShellExecute failed, LoadLibrary {}", path);'),
    ("a header named test_* that only tests include", "src/shell/test_f{}.hpp",
     "CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);",
     {"src/shell/f{n}_test.cpp": '#include "shell/test_f{n}.hpp"'}),
    ("the ring's Qt given its own folder of plugins", "apps/dialpop/main.cpp",
     QT + "QApplication::setLibraryPaths({QString::fromStdWString(own.wstring())});"),
    ("other names of system and exec", "apps/dialpop/a{}.cpp",
     QT + "std::error_code error(code, std::system_category());\nreturn app.exec();\n"
     "auto folder = os::system_program(\"cmd.exe\");\nconfig.system = true;"),
]


if __name__ == "__main__":
    sys.exit(planted.main("check-load-calls.py", NAMED, LEFT_ALONE, "loads and starts"))

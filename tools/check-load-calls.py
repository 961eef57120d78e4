#!/usr/bin/env python3
"""Fails where the product's code loads a library or starts a program other than in the two rooms
that judge what they load and start: os::Library (src/os/library.cpp), which loads a held file that
os::program_file passed, or one of the system's own, and os::start_process (src/os/process.cpp),
which sends whatever lies in the program's folder through the same judgement and gives every child
a working folder. Run by ./dev test; its cases are in tools/check-load-calls-test.py.

The elevated program must take nothing that the operator's side could have put where it looks: a
load or start by a bare name searches the working folder and PATH, and one through the shell
follows the associations of the operator's registry. A call is named however it is qualified,
also as a member or looked up by its name; in the rooms, only the calls allowed there pass, each as
often as it is made there, whatever else their lines say."""

import re
import sys

import product_code

# Win32, native, C library and Qt names of a load or a start; Qt's folders of plugins too, from
# which it loads.
LOADS = re.compile(r"LoadLibrary\w*|LoadPackagedLibrary|LoadModule|(Ldr|Rtl)LoadDll|CoLoadLibrary|"
                   r"QLibrary|QPluginLoader|Q_IMPORT_PLUGIN|addLibraryPath|setLibraryPaths")
STARTS = re.compile(r"CreateProcess\w*|SHCreateProcess\w*|ShellExecute\w*|WinExec|"
                    r"RtlCreateUserProcess\w*|(Nt|Zw)Create(User)?Process\w*|"
                    r"_?w?(spawn|exec)(l|le|lp|lpe|v|ve|vp|vpe)|"
                    r"_w?system|system|_w?popen|popen|QProcess|QDesktopServices|"
                    r"IShellDispatch\w*|InvokeCommand|ShellExecCmdLine")

# The calls allowed, each in its place, as many times as it is called there, with why.
ALLOWED = [
    ("src/os/library.cpp", "LoadLibraryExW", 1, "Library::load, of a judged file or the system's"),
    ("src/os/process.cpp", "CreateProcessW", 1, "start_process"),
    ("src/os/process.cpp", "CreateProcessAsUserW", 1, "start_process, with the operator's rights"),
    ("src/os/process.cpp", "ShellExecuteExW", 1, "the request for an elevated copy of ourselves"),
    ("apps/dialpop/main.cpp", "setLibraryPaths", 1, "the ring's Qt, given its own folder alone"),
]


def findings(tokens: list[product_code.Token]) -> list[tuple[int, str, str | None]]:
    """Each load or start as its line, what it is, and the name called where it is a call."""
    found = []
    for at, token in enumerate(tokens):
        if token.kind not in ("name", "string"):
            continue
        before = tokens[at - 1].text if at else ""
        called = at + 1 < len(tokens) and tokens[at + 1].text == "("
        # The C library's system and popen only where called as they are.
        if token.kind == "name" and re.fullmatch(r"_?w?system|_?w?popen", token.text) \
                and (not called or before in (".", "->")):
            continue
        for pattern, what in ((LOADS, "a library loaded"), (STARTS, "a program started")):
            if pattern.fullmatch(token.text):
                found.append((token.line, what if token.kind == "name"
                              else f"{what} by a name looked up",
                              token.text if token.kind == "name" and called else None))
    return found


def outside_allowed(path: str, found: list[tuple[int, str, str | None]]) -> list[tuple[int, str]]:
    """Of what the file does, all but the calls allowed there; where a call allowed is made more
    often than it may be, every one of them."""
    calls = {name: times for place, name, times, _ in ALLOWED if place == path}
    made = {name: sum(1 for _, _, called in found if called == name) for name in calls}
    return [(number, what) for number, what, called in found
            if called not in calls or made[called] > calls[called]]


def main() -> int:
    count = 0
    for path, text in product_code.sources():
        lines = text.splitlines()
        for number, what in outside_allowed(path, findings(product_code.tokens(text))):
            print(f"{path}:{number}: {what} outside os::Library and os::start_process: "
                  f"{lines[number - 1].strip()}")
            count += 1
    if count:
        print(f"{count} line(s) as above; load through os::Library (src/os/library.hpp) and start "
              "through os::start_process (src/os/process.hpp); the calls allowed are listed in "
              "tools/check-load-calls.py", file=sys.stderr)
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Fails where the product's code loads a library or starts a program other than in the two rooms
that judge what they load and start: os::Library (src/os/library.cpp), which loads a held file that
os::program_file passed, or one of the system's own, and os::start_process (src/os/process.cpp),
which sends whatever lies in the program's folder through the same judgement and gives every child
a working folder. Run by ./dev test; its cases are in tools/check-load-calls-test.py.

The elevated program must take nothing that the operator's side could have put where it looks: a
load or start by a bare name searches the working folder and PATH, and one through the shell
follows the associations of the operator's registry. A call is named however it is qualified,
also as a member or looked up by its name."""

import re
import sys

import product_code

# Win32, native, C library and Qt names of a load or a start.
LOADS = re.compile(r"LoadLibrary\w*|LoadPackagedLibrary|LoadModule|(Ldr|Rtl)LoadDll|CoLoadLibrary|"
                   r"QLibrary|QPluginLoader|Q_IMPORT_PLUGIN")
STARTS = re.compile(r"CreateProcess\w*|ShellExecute\w*|WinExec|RtlCreateUserProcess\w*|"
                    r"(Nt|Zw)Create(User)?Process\w*|_?w?(spawn|exec)(l|le|lp|lpe|v|ve|vp|vpe)|"
                    r"_w?system|system|_w?popen|popen|QProcess|QDesktopServices|"
                    r"IShellDispatch\w*|InvokeCommand|ShellExecCmdLine")

# The places allowed, each with why; a pattern names the lines allowed there.
ALLOWED = [
    ("src/os/library.cpp", r"\bLoadLibraryExW\(", "Library::load, of a judged file or the system's"),
    ("src/os/process.cpp", r"\bCreateProcess(AsUser)?W\(", "start_process"),
    ("src/os/process.cpp", r"\bShellExecuteExW\(", "the request for an elevated copy of ourselves"),
]


def findings(tokens: list[product_code.Token]) -> list[tuple[int, str]]:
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
                              else f"{what} by a name looked up"))
    return found


def main() -> int:
    exceptions = [(place, re.compile(pattern)) for place, pattern, _ in ALLOWED]
    count = 0
    for path, text in product_code.sources():
        lines = text.splitlines()
        for number, what in findings(product_code.tokens(text)):
            line = lines[number - 1]
            if any(place == path and allow.search(line) for place, allow in exceptions):
                continue
            print(f"{path}:{number}: {what} outside os::Library and os::start_process: "
                  f"{line.strip()}")
            count += 1
    if count:
        print(f"{count} line(s) as above; load through os::Library (src/os/library.hpp) and start "
              "through os::start_process (src/os/process.hpp); the places allowed are listed in "
              "tools/check-load-calls.py", file=sys.stderr)
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main())

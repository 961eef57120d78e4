"""The lines of the product's C++ sources, its tests left out, for the checks that ./dev test runs."""

import pathlib
import re
import subprocess
import sys
from collections.abc import Iterator

FOLDERS = ("src/", "apps/", "dlls/")


def is_test(path: str) -> bool:
    name = pathlib.PurePosixPath(path).name
    return name.endswith("_test.cpp") or name.startswith("test_")


def code_of(line: str) -> str:
    """The line without its comment and without what its strings hold, but their quotes."""
    line = re.sub(r'"(\\.|[^"\\])*"', lambda m: '"' + m.group(0)[1:2] + '"', line)
    return line.split("//", 1)[0]


def lines() -> Iterator[tuple[str, int, str, str]]:
    """Each line as its file's path, its number, the line, and its code_of."""
    root = pathlib.Path(__file__).resolve().parent.parent
    files = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", *FOLDERS],
        cwd=root, check=True, capture_output=True, text=True).stdout.split()
    for path in files:
        file = root / path
        if not path.endswith((".cpp", ".hpp", ".h", ".c")) or is_test(path) or not file.exists():
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            yield path, number, line, code_of(line)


def check(banned: list[tuple[str, str]], allowed: list[tuple[str, str]], hint: str) -> int:
    """Prints each line whose code matches a pattern of `banned` (pattern, what it is), but for the
    lines of a place that `allowed` names (path, pattern of the lines allowed there); ends with
    `hint` where there was any. The exit status: 1 where there was any."""
    rules = [(re.compile(pattern), what) for pattern, what in banned]
    exceptions = [(place, re.compile(pattern)) for place, pattern in allowed]
    found = 0
    for path, number, line, code in lines():
        for pattern, what in rules:
            if not pattern.search(code):
                continue
            if any(place == path and allow.search(line) for place, allow in exceptions):
                continue
            print(f"{path}:{number}: {what}: {line.strip()}")
            found += 1
    if found:
        print(f"{found} line(s) as above; {hint}", file=sys.stderr)
    return 1 if found else 0

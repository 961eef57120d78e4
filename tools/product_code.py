"""The lines of the product's C++ sources, its tests left out, for the checks that ./dev test runs."""

import pathlib
import re
import subprocess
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

"""The product's C++ sources, its tests left out, for the checks that ./dev test runs: as lines, or
as the tokens of the language."""

import pathlib
import re
import subprocess
import sys
from collections.abc import Iterator
from dataclasses import dataclass

FOLDERS = ("src/", "apps/", "dlls/")


def is_test(path: str) -> bool:
    """A test, or a header of helpers that only tests include (a product file that includes one is
    itself named by the check of file calls)."""
    name = pathlib.PurePosixPath(path).name
    return name.endswith("_test.cpp") or (name.startswith("test_") and name.endswith((".hpp", ".h")))


def code_of(line: str) -> str:
    """The line without its comment and without what its strings hold, but their quotes."""
    line = re.sub(r'"(\\.|[^"\\])*"', lambda m: '"' + m.group(0)[1:2] + '"', line)
    return line.split("//", 1)[0]


def sources() -> Iterator[tuple[str, str]]:
    """Each of the product's files as its path and its text."""
    root = pathlib.Path(__file__).resolve().parent.parent
    files = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", *FOLDERS],
        cwd=root, check=True, capture_output=True, text=True).stdout.split()
    for path in files:
        file = root / path
        if not path.endswith((".cpp", ".hpp", ".h", ".c")) or is_test(path) or not file.exists():
            continue
        yield path, file.read_text(encoding="utf-8")


def lines() -> Iterator[tuple[str, int, str, str]]:
    """Each line as its file's path, its number, the line, and its code_of."""
    for path, text in sources():
        for number, line in enumerate(text.splitlines(), 1):
            yield path, number, line, code_of(line)


@dataclass
class Token:
    kind: str  # "name", "string" (text: what it holds), "number", "include" (text: the header), "mark"
    text: str
    line: int


_TOKEN = re.compile(r"""
    (?P<space>[ \t\r\f\v]+|\\\n)
  | (?P<newline>\n)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<include>\#[ \t]*include[ \t]*(?:<[^>\n]*>|"[^"\n]*"))
  | (?P<raw>(?:u8|[uUL])?R"(?P<delimiter>[^(\s"\\]{0,16})\((?P<raw_text>.*?)\)(?P=delimiter)")
  | (?P<string>(?:u8|[uUL])?"(?P<string_text>(?:\\.|[^"\\\n])*)")
  | (?P<character>(?:u8|[uUL])?'(?:\\.|[^'\\\n])*')
  | (?P<number>\.?[0-9](?:[eEpP][+-]|['\w.])*)
  | (?P<name>[A-Za-z_]\w*)
  | (?P<mark>::|->|&&|\|\||.)
""", re.VERBOSE | re.DOTALL)


def tokens(text: str) -> list[Token]:
    """The tokens of a C++ source, comments left out."""
    found = []
    line = 1
    for match in _TOKEN.finditer(text):
        kind = match.lastgroup
        if kind in ("raw", "string"):
            content = match.group("raw_text" if kind == "raw" else "string_text")
            found.append(Token("string", content, line))
        elif kind == "include":
            found.append(Token("include", re.sub(r"^#\s*include\s*", "", match.group()), line))
        elif kind in ("number", "name", "mark"):
            found.append(Token(kind, match.group(), line))
        elif kind == "character":
            found.append(Token("number", match.group(), line))
        line += match.group().count("\n")
    return found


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

"""The product's C++ sources, its tests left out, for the checks that ./dev test runs: as lines, or
as the tokens of the language."""

import pathlib
import posixpath
import re
import subprocess
import sys
from collections.abc import Iterator
from dataclasses import dataclass

FOLDERS = ("src/", "apps/", "dlls/")
# Every ending of a C++ source that a build may compile or include.
ENDINGS = (".cpp", ".cc", ".cxx", ".c", ".hpp", ".hh", ".hxx", ".h", ".inl", ".ipp", ".tcc")
HEADER_ENDINGS = (".hpp", ".hh", ".hxx", ".h", ".inl", ".ipp", ".tcc")
_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"]([^>"\n]+)[>"]', re.MULTILINE)


def is_test(path: str) -> bool:
    """A test, or by its name a header of helpers for tests (sources() counts one as the product's
    where the product includes it)."""
    name = pathlib.PurePosixPath(path).name
    return name.endswith(("_test.cpp", "_test.cc", "_test.cxx")) or (
        name.startswith("test_") and name.endswith(HEADER_ENDINGS))


def code_of(line: str) -> str:
    """The line without its comment and without what its strings hold, but their quotes."""
    line = re.sub(r'"(\\.|[^"\\])*"', lambda m: '"' + m.group(0)[1:2] + '"', line)
    return line.split("//", 1)[0]


def included(path: str, text: str) -> set[str]:
    """The paths that the file's includes may name: beside it, below the root or below src/."""
    found = set()
    for name in _INCLUDE.findall(text):
        beside = posixpath.normpath(posixpath.join(posixpath.dirname(path), name))
        found |= {beside, posixpath.normpath(name), posixpath.normpath("src/" + name)}
    return found


def sources() -> Iterator[tuple[str, str]]:
    """Each of the product's files as its path and its text: a header of helpers for tests among
    them where the product includes it, itself or through another of the product's."""
    root = pathlib.Path(__file__).resolve().parent.parent
    files = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", *FOLDERS],
        cwd=root, check=True, capture_output=True, text=True).stdout.split()
    texts = {path: (root / path).read_text(encoding="utf-8") for path in files
             if path.endswith(ENDINGS) and (root / path).exists()}
    product = {path for path in texts if not is_test(path)}
    while True:
        wanted = set().union(*(included(path, texts[path]) for path in product))
        more = {path for path in texts if path not in product and path in wanted
                and not path.endswith(("_test.cpp", "_test.cc", "_test.cxx"))}
        if not more:
            break
        product |= more
    for path in sorted(product):
        yield path, texts[path]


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

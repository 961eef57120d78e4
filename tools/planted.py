"""Runs a check of the sources on planted lines, for the table tests of tools/check-*-test.py: each
line planted in a product's file of its own, in a copy of the check with nothing else around it;
those that the check bans must be named, file and line, and the others left alone.

A row is what the line is, the file it is planted in ("a{}" numbered to make it its own), its
text, and optionally further files that it needs, {place: text}, where "{n}" stands for the same
number; the line that must be named is the last of the text that does not go on from the one above
(indented)."""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent

Row = tuple[str, str, str, dict[str, str], bool]


def last_line(text: str) -> int:
    return max(number for number, line in enumerate(text.splitlines(), 1) if not line[:1].isspace())


def batches(named: list[tuple], left_alone: list[tuple]) -> list[list[Row]]:
    """The rows, each with its places made its own and whether it must be named, in as few runs as
    keep every place once in a run."""
    runs: list[list[Row]] = []
    rows = [(*row, True) for row in named] + [(*row, False) for row in left_alone]
    for number, (name, place, text, *more, must_name) in enumerate(rows):
        mark = str(number)
        extra = {path.replace("{n}", mark): content.replace("{n}", mark)
                 for path, content in (more[0] if more else {}).items()}
        row = (name, place.format(number), text.replace("{n}", mark), extra, must_name)
        places = {row[1], *extra}
        run = next((run for run in runs
                    if all(not places & {other[1], *other[3]} for other in run)), None)
        if run is None:
            runs.append(run := [])
        run.append(row)
    return runs


def failures_of(check: str, run: list[Row]) -> list[str]:
    """Plants the rows in an otherwise empty product and runs the check there."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "tools").mkdir()
        for tool in (check, "product_code.py"):
            shutil.copy(HERE / tool, root / "tools")
        subprocess.run(["git", "init", "-q", str(root)], check=True)
        for _, place, text, extra, _ in run:
            for path, content in {place: text, **extra}.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(content + "\n", encoding="utf-8")
        result = subprocess.run([sys.executable, str(root / "tools" / check)],
                                capture_output=True, text=True)
    failures = []
    if result.returncode != (1 if any(row[4] for row in run) else 0):
        failures.append(f"the check ended with {result.returncode}:\n{result.stderr}")
    for name, place, text, _, must_name in run:
        lines = re.findall(rf"^{re.escape(place)}:(\d+): ", result.stdout, re.MULTILINE)
        if must_name and str(last_line(text)) not in lines:
            failures.append(f"not named: {name}: {text.splitlines()[last_line(text) - 1]}")
        elif not must_name and lines:
            shown = "\n  ".join(line for line in result.stdout.splitlines()
                                if line.startswith(place + ":"))
            failures.append(f"named, though it is allowed: {name}:\n  {shown}")
    return failures


def main(check: str, named: list[tuple], left_alone: list[tuple], what: str) -> int:
    """Runs every row; `what` names the check in its last line."""
    failures = [failure for run in batches(named, left_alone)
                for failure in failures_of(check, run)]
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} of {len(named) + len(left_alone)} cases of the check of {what} "
              "failed", file=sys.stderr)
        return 1
    print(f"the check of {what} names {len(named)} planted lines and leaves {len(left_alone)} "
          "alone")
    return 0

#!/usr/bin/env python3
"""Fails where the product's code takes a lock other than Signal::Mutex (src/base/signal.hpp), by
itself or through Locked. Run by ./dev test.

The thread library's own lock makes an event the first time that two threads meet at it, and keeps
it as long as the lock lives: a program that runs for days gains handles now and then, and a leak
of handles could not be told from that."""

import re
import sys

import product_code

BANNED = re.compile(r"\bstd::(recursive_|timed_|recursive_timed_|shared_|shared_timed_)?mutex\b|"
                    r"\bpthread_(mutex|rwlock|spin)_")
# Elsewhere than on Windows, Signal::Mutex is the standard library's own.
ALLOWED = {"src/base/signal.hpp"}


def main() -> int:
    found = 0
    for path, number, line, code in product_code.lines():
        if path not in ALLOWED and BANNED.search(code):
            print(f"{path}:{number}: a lock other than Signal::Mutex: {line.strip()}")
            found += 1
    if found:
        print(f"{found} lock(s) of the thread library; take Signal::Mutex (src/base/signal.hpp) "
              "or Locked (src/base/shared.hpp)", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

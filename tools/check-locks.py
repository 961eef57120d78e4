#!/usr/bin/env python3
"""Fails where the product's code takes a lock other than Signal::Mutex (src/base/signal.hpp), by
itself or through Locked. Run by ./dev test.

The thread library's own lock makes an event the first time that two threads meet at it, and keeps
it as long as the lock lives: a program that runs for days gains handles now and then, and a leak
of handles could not be told from that."""

import sys

import product_code

BANNED = (r"\bstd::(recursive_|timed_|recursive_timed_|shared_|shared_timed_)?mutex\b|"
          r"\bpthread_(mutex|rwlock|spin)_")


def main() -> int:
    # Elsewhere than on Windows, Signal::Mutex is the standard library's own.
    return product_code.check(
        [(BANNED, "a lock other than Signal::Mutex")], [("src/base/signal.hpp", ".")],
        "take Signal::Mutex (src/base/signal.hpp) or Locked (src/base/shared.hpp)")


if __name__ == "__main__":
    sys.exit(main())

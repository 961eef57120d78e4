#!/usr/bin/env python3
"""Fails where the product's code sends mouse input other than through the input driver
(src/win/input.cpp). Run by ./dev test.

The polling mouse mode reads the buttons' state, which shows Velka's own clicks as it shows the
operator's; only the driver tells it which are Velka's. A click sent around it would be taken for a
gesture of the operator's."""

import re
import sys

import product_code

BANNED = re.compile(r"\b(SendInput|mouse_event)\b")
ALLOWED = {"src/win/input.cpp"}


def main() -> int:
    found = 0
    for path, number, line, code in product_code.lines():
        if path not in ALLOWED and BANNED.search(code):
            print(f"{path}:{number}: input sent around the driver: {line.strip()}")
            found += 1
    if found:
        print(f"{found} call(s) that send input; send it through win::InputDriver "
              "(src/win/input.cpp)", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

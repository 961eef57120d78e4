#!/usr/bin/env python3
"""Fails where the product's code sends mouse input other than through the input driver
(src/win/input.cpp). Run by ./dev test.

The polling mouse mode reads the buttons' state, which shows Velka's own clicks as it shows the
operator's; only the driver tells it which are Velka's. A click sent around it would be taken for a
gesture of the operator's."""

import sys

import product_code

def main() -> int:
    return product_code.check(
        [(r"\b(SendInput|mouse_event)\b", "input sent around the driver")],
        [("src/win/input.cpp", ".")],
        "send input through win::InputDriver (src/win/input.cpp)")


if __name__ == "__main__":
    sys.exit(main())

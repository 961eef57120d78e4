"""Writes what Panelorix would export: a binary drawing of panels, or a container of drawings.

Usage: make_export.py FILE.dxf|FILE.dxfz [ENTITIES [RELEASE]]

A container holds two drawings, unless its name is one of those in CONTAINERS.
"""

import io
import sys
import zipfile
from pathlib import Path

import ezdxf


def binary(doc):
    stream = io.BytesIO()
    doc.write(stream, fmt="bin")
    return stream.getvalue()


def container(members, damaged=()):
    """The members in `damaged` are stored, and one byte of each is changed after its checksum."""
    stream = io.BytesIO()
    with zipfile.ZipFile(stream, "w") as archive:
        for name, data in members:
            archive.writestr(name, data, zipfile.ZIP_STORED if name in damaged else zipfile.ZIP_DEFLATED)
    zipped = bytearray(stream.getvalue())
    for name, data in members:
        if name in damaged:
            zipped[zipped.index(data) + len(data) // 2] ^= 0x01
    return bytes(byte ^ 0xFF for byte in zipped)


def text_drawing():
    stream = io.StringIO()
    ezdxf.new("R2000").write(stream)
    return stream.getvalue().encode()


def panels(entities, release):
    """Five entities to a panel: its outline, a groove, a rounded corner, a hole and a label."""
    doc = ezdxf.new(release)
    doc.encoding = "gbk"
    space = doc.modelspace()
    add_outline = space.add_polyline2d if release == "R12" else space.add_lwpolyline
    for number in range(entities // 5):
        x, y = number % 100 * 700.3, number // 100 * 500.7
        add_outline([(x, y, 0), (x + 600, y, 0.25), (x + 600, y + 400, 0), (x, y + 400, 0)],
                    format="xyb", close=True)
        space.add_line((x, y + 18), (x + 600, y + 18))
        space.add_arc((x + 20, y + 380), 20, 90, 180)
        space.add_circle((x + 37, y + 32), 4)
        space.add_text(f"侧板 {number}", dxfattribs={"insert": (x + 300, y + 200)})
    return binary(doc)


def two_panels(drawing):
    return container([("侧板.dxf", drawing), ("门/门板.dxf", drawing)])


# The door's drawing is damaged and the drawer's is no binary one; a damaged list costs no panel.
CONTAINERS = {
    "export-one-panel.dxfz": lambda drawing: container([("侧板.dxf", drawing)]),
    "export-one-panel-damaged-list.dxfz": lambda drawing: container(
        [("侧板.dxf", drawing), ("清单.txt", "侧板 600×400\n".encode() * 50)], damaged=["清单.txt"]),
    "export-damaged.dxfz": lambda drawing: container(
        [("侧板.dxf", drawing), ("门/门板.dxf", panels(10, "R2004")), ("抽屉.dxf", text_drawing())],
        damaged=["门/门板.dxf"]),
}


def main(file, entities=20, release="R2004"):
    drawing = panels(int(entities), release)
    if file.endswith(".dxfz"):
        drawing = CONTAINERS.get(Path(file).name, two_panels)(drawing)
    Path(file).write_bytes(drawing)


if __name__ == "__main__":
    main(*sys.argv[1:])

"""The converter from outside. ezdxf writes the binary drawings and judges what comes out."""

import hashlib
import io
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

import ezdxf
from ezdxf.enums import TextEntityAlignment
from ezdxf.lldxf.tagger import ascii_tags_loader
from ezdxf.lldxf.tagwriter import TagCollector

sys.path.append(str(Path(__file__).parent.parent / "rig"))
from make_export import binary, container

CONVERTER = Path(os.environ["VELKA_BUILD"]) / "stage/bin/run.exe"
RELEASES = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]
# The second byte of 乗 in GBK is a backslash, and 한 is outside that code page.
LABEL = "侧板 乗U+4E2D 한 600×400"
THIRD = 1 / 3


def add_classic_entities(doc):
    space = doc.modelspace()
    doc.linetypes.add("虚线", [0.6, 0.5, -0.1])
    doc.layers.add("开料", color=3, linetype="虚线")
    doc.styles.add("宋体", font="simsun.ttf")
    doc.appids.add("PANEL")

    line = space.add_line((0.1, THIRD, 1e-9), (2440, 1220.000000000001), {"layer": "开料"})
    line.set_xdata("PANEL", [(1000, "封边"), (1000, "封边"), (1040, THIRD), (1010, (1, 2, 3)),
                             (1004, b"\0\xff"), (1070, -7), (1071, 70000)])
    space.add_arc((5, 5), 2.5, 350, 10.5, dxfattribs={"extrusion": (0, 0, -1), "thickness": 18})
    space.add_circle((32, 37), 4)
    space.add_point((1, 2, 3))
    space.add_solid([(0, 0), (1, 0), (0, 1), (1, 1)])
    space.add_3dface([(0, 0, 0), (1, 0, 1), (1, 1, 2), (0, 1, 3)])
    text = space.add_text(LABEL, dxfattribs={"style": "宋体"})
    text.set_placement((7, 8), align=TextEntityAlignment.MIDDLE_CENTER)
    space.add_polyline2d([(0, 0, THIRD), (9, 0, -1), (9, 4, 0)], format="xyb", close=True)
    space.add_polyline3d([(0, 0, 0), (1, 2, 3)])
    space.add_polyface().append_face([(0, 0, 0), (1, 0, 0), (1, 1, 1)])

    hinge = doc.blocks.new("铰链", base_point=(1, 2))
    hinge.add_circle((0, 0), 17.5)
    hinge.add_attdef("型号", (0, 1), "默认")
    space.add_blockref("铰链", (100, 22), {"rotation": 90, "xscale": -1}).add_attrib("型号", "全盖")
    space.add_blockref("铰链", (0, 0)).grid((2, 3), (32, 64))

    space.add_linear_dim((0, -5), (0, 0), (600, 0), angle=30).render()
    space.add_radius_dim((32, 37), radius=4, angle=45).render()
    space.add_angular_dim_2l((3, 3), ((0, 0), (5, 0)), ((0, 0), (0, 5))).render()
    sheet = doc.layout("Layout1")
    sheet.add_line((0, 0), (420, 297))
    sheet.add_polyline2d([(0, 0), (420, 0), (420, 297)])
    sheet.add_viewport((210, 148), (100, 80), (600, 400), 1220)


def add_modern_entities(doc):
    space = doc.modelspace()
    outline = space.add_lwpolyline([(0, 0, 0, 0, 0.5), (9, 0, 1, 2, 0), (9, 4, 0, 0, -THIRD)])
    doc.groups.new("轮廓").set_data([outline])
    outline.new_extension_dict().add_xrecord("工艺").reset([(1, "铣"), (330, "0"), (1, "铣")])
    space.add_ellipse((1, 1), (5, 0), THIRD, 0.5, 4)
    space.add_spline([(0, 0), (1, 2), (3, THIRD), (5, 5)])
    space.add_rational_spline([(0, 0), (1, 2), (3, 1), (5, 5)], [1, 2, THIRD, 1])
    space.add_mtext("很长的说明，" * 100 + "\\P第二行")
    space.add_leader([(0, 0), (3, 3), (6, 3)])
    hatch = space.add_hatch()
    hatch.set_pattern_fill("ANSI31", scale=2)
    hatch.associate(hatch.paths.add_polyline_path([(0, 0, 0.5), (9, 0, 0), (9, 4, 0)]), [outline])
    edges = hatch.paths.add_edge_path()
    edges.add_line((1, 1), (2, 1))
    edges.add_arc((1.5, 1), 0.5, 0, 180)
    if doc.dxfversion >= "AC1018":
        space.add_line((0, 0), (1, 1), {"true_color": 0x123456, "transparency": 0x02000080})


def sample(release):
    doc = ezdxf.new(release, setup=["dimstyles", "styles"])
    doc.encoding = "gbk"
    doc.units = 4
    doc.modelspace().reset_extents((-1, -2, 0), (2440, 1220, 18))
    add_classic_entities(doc)
    if release != "R12":
        add_modern_entities(doc)
    return doc


def small_drawing(radius):
    doc = ezdxf.new("R12")
    doc.modelspace().add_circle((0, 0), radius)
    return binary(doc)


def tags_of(path):
    with open(path, encoding="utf-8") as stream:
        return list(ascii_tags_loader(stream))


def records(tags):
    """The tags split into records, each beginning with its group 0."""
    found = []
    for tag in tags:
        if tag[0] == 0:
            found.append([])
        if found:
            found[-1].append(tag)
    return found


def markers_by_handle(entity_records):
    return {next(value for code, value in record if code == 5):
            [value for code, value in record if code == 100] for record in entity_records}


def written_markers(path):
    """The subclass markers of each entity, blocks included, as the file has them."""
    graphical, section = [], None
    for record in records(tags_of(path)):
        kind = record[0][1]
        if kind == "SECTION":
            section = record[1][1]
        elif section in ("BLOCKS", "ENTITIES") and kind not in ("BLOCK", "ENDBLK", "ENDSEC"):
            graphical.append(record)
    return markers_by_handle(graphical)


def standard_markers(doc):
    """What ezdxf, a standard writer, gives the same entities."""
    collector = TagCollector(dxfversion=doc.dxfversion)
    for block in doc.blocks:
        for entity in block:
            entity.export_dxf(collector)
    return markers_by_handle(records(collector.tags))


def fingerprints(path):
    header = ezdxf.readfile(path).header
    return header["$FINGERPRINTGUID"], header["$VERSIONGUID"]


def guid(source):
    digits = hashlib.md5(b"velka-dxf" + source.encode()).hexdigest().upper()
    return "{%s-%s-%s-%s-%s}" % (digits[:8], digits[8:12], digits[12:16], digits[16:20], digits[20:])


def content(entity):
    """Every group of an entity and of its vertices and attributes, apart from who it is."""
    collector = TagCollector(dxfversion="AC1032")
    entity.export_dxf(collector)
    return [(code, value.replace("\\U+d55c", "한") if code == 1 else value)
            for code, value in collector.tags if code not in (5, 67, 330)]


def contents(doc):
    """Without the viewports, whose R12 form ezdxf does not read in full."""
    blocks = sorted(doc.blocks, key=lambda block: block.name.upper())
    return [(block.name.upper(), content(entity))
            for block in blocks for entity in block if entity.dxftype() != "VIEWPORT"]


class GbkName(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits


class ConverterTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="订单 ")))

    def write(self, name, data):
        (self.folder / name).parent.mkdir(parents=True, exist_ok=True)
        (self.folder / name).write_bytes(data)

    def files(self, folder):
        root = self.folder / folder
        return sorted(str(path.relative_to(root)) for path in root.rglob("*") if path.is_file())

    def run_converter(self, *arguments, code=0):
        run = subprocess.run(["wine", CONVERTER, *arguments], cwd=self.folder, input="\n",
                             capture_output=True, encoding="utf-8")
        self.assertEqual(run.returncode, code, f"{arguments}\n{run.stdout}{run.stderr}")
        return run

    def assert_valid(self, path):
        with open(path, encoding="utf-8") as stream:
            tags = list(ascii_tags_loader(stream))
        sections = [name for before, (_, name) in zip(tags, tags[1:]) if before == (0, "SECTION")]
        self.assertEqual(sections, ["HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"])
        variables = [value for code, value in tags if code == 9 and value.startswith("$")]
        self.assertEqual(len(variables), 47)
        self.assertEqual(variables[43:45], ["$FINGERPRINTGUID", "$VERSIONGUID"])

        seed, *handles = [int(value, 16) for code, value in tags if code in (5, 105)]
        self.assertEqual(len(set(handles)), len(handles))
        self.assertGreater(seed, max(handles))
        pointers = {int(value, 16) for code, value in tags if 330 <= code < 370 or code == 390}
        self.assertEqual(pointers - set(handles) - {0}, set())

        audit = ezdxf.readfile(path).audit()
        self.assertEqual([finding.message for finding in audit.errors + audit.fixes], [])

    def test_every_release_keeps_its_entities_and_geometry(self):
        for release in RELEASES:
            self.write(f"in/{release}.dxf", binary(sample(release)))
        bare = sample("R12")
        bare.header["$HANDLING"] = 0
        self.write("in/R12 without handles.dxf", binary(bare))
        self.run_converter("convert", "in", "out", "--order-dir", "A123")
        self.run_converter("convert", "--order-dir=B", "in", "again")

        self.assertEqual(self.files("out"), self.files("in"))
        for name in self.files("in"):
            with self.subTest(name):
                path = self.folder / "out" / name
                self.assert_valid(path)
                self.assertEqual(path.read_bytes(), (self.folder / "again" / name).read_bytes())

                before, after = ezdxf.readfile(self.folder / "in" / name), ezdxf.readfile(path)
                self.assertEqual(after.dxfversion, max(before.dxfversion, "AC1021"))
                self.assertEqual(after.modelspace().query("TEXT").first.dxf.text, LABEL)
                self.assertEqual(after.layers.get("开料").dxf.linetype, "虚线")
                self.assertEqual(after.linetypes.get("虚线").simplified_line_pattern(), (0.5, 0.1))
                self.assertEqual(after.styles.get("宋体").dxf.font, "simsun.ttf")
                self.assertEqual(after.header["$EXTMAX"], (2440, 1220, 18))
                self.assertEqual(after.units, 0 if name.startswith("R12") else 4)
                self.assertEqual(contents(after), contents(before))
                # A simple reader knows the sheet from the panel by this flag alone.
                flags = path.read_bytes().count(b"AcDbEntity\r\n 67\r\n1\r\n")
                self.assertEqual(flags, len(after.layout("Layout1")) + 4)  # 3 vertices, their end
                view = after.layout("Layout1").query("VIEWPORT").last.dxf
                self.assertEqual((view.view_center_point, view.view_height), ((600, 400), 1220))
                written, standard = written_markers(path), standard_markers(after)
                self.assertEqual({handle: markers for handle, markers in written.items()
                                  if markers != standard.get(handle)}, {})

    def test_a_dropped_container_is_unpacked_and_converted_beside_itself(self):
        names = [GbkName("侧板.dxf"), "柜体/侧板.dxf", "door.dxf", "DOOR.DXF"]
        drawings = [(name, small_drawing(radius)) for radius, name in enumerate(names, 1)]
        self.write("衣柜 1.DXFZ", container(drawings + [("清单.txt", b"list")]))
        for _ in range(2):  # the second run finds the outputs of the first
            run = self.run_converter("衣柜 1.DXFZ")

        self.assertRegex(run.stdout, "(?s)^== 1/2 unpack ==.*== 2/2 convert ==.*converted 4,")
        output = "衣柜 1_out/_天工格式"
        radii = {name: ezdxf.readfile(self.folder / output / name).modelspace()[0].dxf.radius
                 for name in self.files(output)}
        self.assertEqual(radii, {"侧板.dxf": 1, "柜体/侧板.dxf": 2, "door.dxf": 3, "DOOR (2).DXF": 4})

    def test_a_bad_file_is_named_and_the_others_are_still_converted(self):
        good = small_drawing(1)
        self.write("a.dxfz", container([("cut.dxf", good[:-40]), ("empty.dxf", b""), ("good.dxf", good)]))
        run = self.run_converter("pipeline", "a.dxfz", "work", code=1)
        self.assertRegex(run.stderr, r"cut\.dxf: the file is cut off at offset \d+")
        self.assertIn("empty.dxf", run.stderr)
        self.assertEqual(self.files("work/_天工格式"), ["good.dxf"])

        self.write("b.dxfz", container([("../escaped.dxf", good), ("good.dxf", good)]))
        run = self.run_converter("pipeline", "b.dxfz", code=1)
        self.assertIn("../escaped.dxf: unsafe", run.stderr)
        self.assertFalse((self.folder / "escaped.dxf").exists())
        self.assertEqual(self.files("b_out/_天工格式"), ["good.dxf"])

    def test_a_dxf_that_is_no_binary_drawing_fails(self):
        good = small_drawing(1)
        self.write("a.dxfz", container([("text.dxf", b"  0\nSECTION\n  2\nHEADER\n"),
                                        ("zeros.dxf", bytes(len(good))), ("cut.dxf", good[:10]),
                                        ("good.dxf", good)]))
        run = self.run_converter("pipeline", "a.dxfz", "work", code=1)
        for reason in [r"text\.dxf: not a binary DXF", r"zeros\.dxf: not a binary DXF",
                       r"cut\.dxf: .+ at offset \d+"]:
            self.assertRegex(run.stderr, r"(?m)^\[failed\] " + reason + "$")
        self.assertIn("converted 1, failed 3", run.stdout)
        self.assertEqual(self.files("work/_天工格式"), ["good.dxf"])

    def test_what_cannot_be_done_has_its_exit_code(self):
        self.write("cut.dxfz", container([("a.dxf", small_drawing(1))])[:-30])
        self.write("text/a.dxf", b"  0\nSECTION\n")
        self.write("in/a.dxf", small_drawing(1))
        self.write("none/清单.txt", b"list")
        self.assertRegex(self.run_converter("unpack", "cut.dxfz", "out", code=1).stderr, "^Error: cut")
        self.run_converter("unpack", "missing.dxfz", "out", code=1)
        self.run_converter("convert", "missing", "out", code=1)
        self.run_converter("convert", "in", "cut.dxfz", code=1)
        self.run_converter("convert", "text", "out", code=1)
        self.assertIn("no .dxf drawing in none", self.run_converter("convert", "none", "out", code=4).stderr)

    def test_a_container_that_declares_more_than_any_export_is_refused_before_it_is_unpacked(self):
        stream = io.BytesIO()
        with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("a.dxf", small_drawing(1))
            archive.writestr("b.dxf", bytes(64 << 20))
            archive.infolist()[-1].file_size = 100 * 10**9  # what the central directory declares
        self.write("huge.dxfz", bytes(byte ^ 0xFF for byte in stream.getvalue()))
        run = self.run_converter("unpack", "huge.dxfz", "out", code=1)
        self.assertRegex(run.stderr, r"^Error: huge\.dxfz: its members declare 100000\d{6} bytes")
        self.assertEqual(self.files("out") if (self.folder / "out").exists() else [], [])

    def test_a_link_that_another_program_put_below_the_target_leads_nothing_elsewhere(self):
        (self.folder / "elsewhere").mkdir()
        self.write("c.dxfz", container([("a.dxf", small_drawing(1)), ("s\\x.dll", b"MZ code")]))
        (self.folder / "_中间DXF").mkdir()
        os.symlink(self.folder / "elsewhere", self.folder / "_中间DXF/s")
        run = self.run_converter("unpack", "c.dxfz", "_中间DXF", code=1)
        self.assertRegex(run.stderr, r"(?m)s\\x\.dll: nothing is written through the link .*_中间DXF\\s$")

        self.write("in/门/门板.dxf", small_drawing(1))
        (self.folder / "out").mkdir()
        os.symlink(self.folder / "elsewhere", self.folder / "out/门")
        run = self.run_converter("convert", "in", "out", code=1)
        self.assertRegex(run.stderr, r"(?m)门\\门板\.dxf: nothing is written through the link .*out\\门$")
        self.assertEqual(self.files("elsewhere"), [])
        self.assertEqual(self.files("_中间DXF"), ["a.dxf"])

    def test_a_link_back_up_is_not_followed(self):
        self.write("in/柜体/a.dxf", small_drawing(1))
        os.symlink("..", self.folder / "in/柜体/up")
        self.run_converter("convert", "in", "out")
        self.assertEqual(self.files("out"), ["柜体/a.dxf"])

    def test_the_guids_follow_the_name_and_not_the_folder(self):
        for name in ["a.dxf", "柜体/a.dxf", "b.dxf"]:
            self.write(f"in/{name}", small_drawing(1))
        self.run_converter("convert", "in", "out")
        first = fingerprints(self.folder / "out/a.dxf")
        self.assertEqual(first, (guid("a.dxf-fp"), guid("a.dxf-ver")))
        self.assertEqual(fingerprints(self.folder / "out/柜体/a.dxf"), first)
        self.assertEqual(fingerprints(self.folder / "out/b.dxf"), (guid("b.dxf-fp"), guid("b.dxf-ver")))

    def test_texts_of_a_western_code_page(self):
        doc = ezdxf.new("R2000")
        doc.encoding = "cp1252"
        doc.modelspace().add_text("Façade – Größe ½", dxfattribs={"layer": "Tür"})
        self.write("in/a.dxf", binary(doc))
        self.run_converter("convert", "in", "out")
        text = ezdxf.readfile(self.folder / "out/a.dxf").modelspace().query("TEXT").first
        self.assertEqual((text.dxf.text, text.dxf.layer), ("Façade – Größe ½", "Tür"))

    def test_the_command_line(self):
        for line, printed in [
            ("", "请把 .dxfz 文件拖拽到本程序图标上运行！\n按回车键退出...\n"),
            ("--version", "dxforge 0.1.0\n"),
            ("-V", "dxforge 0.1.0\n"),
            ("-h", "DXFZ to Tiangong DXF converter\n"),
            ("help", "DXFZ to Tiangong DXF converter\n"),
            ("help pipeline", "Unpack + Convert\n"),
            ("convert --help", "Binary DXF -> Tiangong format\n"),
        ]:
            self.assertEqual(self.run_converter(*line.split()).stdout[:len(printed)], printed)

        for line in ["a.dxf", "pipeline", "unpack a", "unpack a b c", "Unpack a b", "conv a b",
                     "unpack a b --order-dir c", "convert a b --order-dir", "convert a b --order c",
                     "convert a b --order-dir c --order-dir d", "convert a b --version",
                     "unpack a b convert b c", "help nothing"]:
            run = self.run_converter(*line.split(), code=2)
            self.assertEqual(run.stdout, "")
            self.assertIn("Usage", run.stderr)
        self.assertEqual(self.files("."), [])


if __name__ == "__main__":
    unittest.main()

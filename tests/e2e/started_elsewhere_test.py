"""Each program that may run elevated, started from a working folder and with a folder at the head
of PATH that another program of the operator's filled: what Qt reads its settings, logging rules
and plugins from, and DLLs of the names that Windows and Qt load. Wine's trace of every file that
the program looks for shows that it looks for nothing in either."""

import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

DRIVE_C = Path(os.environ["WINEPREFIX"]) / "drive_c"
STAGE = Path(os.environ["VELKA_BUILD"]) / "stage"
PATIENCE = 30
PLANTED_DLLS = ["version.dll", "uxtheme.dll", "dwmapi.dll", "winmm.dll", "cryptbase.dll",
                "null.dll", "dbghelp.dll", "iphlpapi.dll", "userenv.dll", "profapi.dll",
                "secur32.dll", "wtsapi32.dll", "WebView2Loader.dll"]
MENU = '{"action_files": [{"name": "封边", "file": "C:\\\\a\\\\封边.json"}]}'


def windows_path(path: Path) -> str:
    return "C:\\" + str(path.relative_to(DRIVE_C)).replace("/", "\\")


def as_traced(path: str) -> str:
    """A Windows path as Wine's trace writes it: a backslash doubled, and any other character
    beyond ASCII as a backslash and four hexadecimal digits."""
    return "".join("\\\\" if c == "\\" else c if " " <= c < "\x7f" else f"\\{ord(c):04x}"
                   for c in path)


class StartedElsewhere(unittest.TestCase):
    def setUp(self):
        self.made = tempfile.mkdtemp(prefix="测试 ", dir=DRIVE_C)
        self.addCleanup(shutil.rmtree, self.made, ignore_errors=True)
        root = Path(self.made)
        self.velka = root / "安装"
        shutil.copytree(STAGE, self.velka, symlinks=False)
        self.planted = [root / "工作", root / "路径"]
        for folder in self.planted:
            for plugins in ("plugins/platforms", "plugins/styles"):
                (folder / plugins).mkdir(parents=True)
            (folder / "qtlogging.ini").write_text("[Rules]\n*.debug=true\n")
            (folder / "qt.conf").write_text("[Paths]\nPrefix = .\nPlugins = plugins\n")
            dll = self.velka / "winseek.dll"
            for name in ["plugins/platforms/qwindows.dll", "plugins/styles/qwindowsvistastyle.dll",
                         *PLANTED_DLLS]:
                shutil.copy(dll, folder / name)
        (root / "菜单.json").write_text(MENU, encoding="utf-8")
        self.menu = windows_path(root / "菜单.json")

    def trace_until(self, program, ready, *arguments, said=b""):
        """Started from the one folder, with the other first in PATH, and Wine's trace of files on
        its standard error, until `ready` holds of what it printed; then everything in the prefix
        ends. Gives what it printed and the trace."""
        env = {**os.environ, "WINEDEBUG": "trace+file", "WINEPATH": windows_path(self.planted[1])}
        started = subprocess.Popen(["wine", windows_path(self.velka / program), *arguments],
                                   cwd=self.planted[0], env=env, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        started.stdin.write(said)
        started.stdin.flush()
        # Both are read as they come, lest a pipe fill up.
        streams = {"output": [], "trace": []}
        readers = [threading.Thread(target=streams[name].extend, args=(stream,), daemon=True)
                   for name, stream in (("output", started.stdout), ("trace", started.stderr))]
        for reader in readers:
            reader.start()
        deadline = time.monotonic() + PATIENCE
        while not ready(b"".join(streams["output"]).decode("utf-8", "replace")):
            self.assertLess(time.monotonic(), deadline, f"{program} to be ready")
            time.sleep(0.1)
        # Its helpers in Wine keep the pipes open until they end.
        subprocess.run(["wineserver", "-k"], check=False)
        started.wait(PATIENCE)
        for reader in readers:
            reader.join(PATIENCE)
        return [b"".join(streams[name]).decode("utf-8", "replace") for name in ("output", "trace")]

    def looked_for(self, trace: str):
        """What the trace names below either folder; Wine's start names the working folder itself."""
        lines = trace.splitlines()
        working = as_traced(windows_path(self.planted[0]))
        self.assertTrue(any(working in line for line in lines), "the trace names the working folder")
        below = [re.escape(as_traced(windows_path(folder)) + "\\\\") for folder in self.planted]
        named = re.compile(f"({'|'.join(below)})[^\"]")
        return [line for line in lines if ":trace:file:" in line and named.search(line)]

    def test_the_ring_looks_for_nothing_there(self):
        # It says so in the code page of its console, which the check need not read.
        _, trace = self.trace_until("qt_menu/Velkadial.exe", lambda output: "MENU_SHOW" in output,
                                    "--config", self.menu)
        self.assertEqual(self.looked_for(trace), [])

    def test_the_log_server_looks_for_nothing_there(self):
        log = self.velka / "log-server.log"
        _, trace = self.trace_until("velka-log-server.exe",
                                    lambda _: log.exists() and log.stat().st_size > 0)
        self.assertEqual(self.looked_for(trace), [])

    def test_the_ring_looks_for_nothing_in_the_folder_that_qt_was_built_in(self):
        # Qt keeps that folder as its prefix: on Windows a folder of that name on the drive that
        # the ring runs from, which anyone may create. What Qt would take from there is planted.
        key = b"qt_prfxpath="
        program = (self.velka / "qt_menu/Velkadial.exe").read_bytes()
        start = program.index(key) + len(key)
        prefix = program[start:program.index(b"\0", start)].decode()
        self.assertTrue(prefix.startswith("/"), prefix)
        built_in = DRIVE_C / prefix.lstrip("/")
        top = DRIVE_C / Path(prefix.lstrip("/")).parts[0]
        self.assertFalse(top.exists(), top)
        self.addCleanup(shutil.rmtree, top, ignore_errors=True)
        (built_in / "plugins/platforms").mkdir(parents=True)
        (built_in / "qtlogging.ini").write_text("[Rules]\n*.debug=true\n")
        shutil.copy(self.velka / "winseek.dll", built_in / "plugins/platforms/qwindows.dll")

        env = {**os.environ, "WINEDEBUG": "trace+file"}
        ran = subprocess.run(["wine", windows_path(self.velka / "qt_menu/Velkadial.exe"), "--config",
                              self.menu], cwd=self.velka / "qt_menu", env=env, input=b"EXIT\n",
                             capture_output=True, timeout=PATIENCE, check=False)
        self.assertIn(b"MENU_SHOW", ran.stdout)
        below = as_traced(windows_path(built_in))
        trace = ran.stderr.decode("utf-8", "replace").splitlines()
        self.assertEqual([line for line in trace if ":trace:file:" in line and below in line], [])

    def test_the_desktop_program_looks_for_nothing_there(self):
        _, trace = self.trace_until("velka-desktop.exe",
                                    lambda output: "[启动] ▶ 开始监听" in output)
        self.assertEqual(self.looked_for(trace), [])


if __name__ == "__main__":
    unittest.main()

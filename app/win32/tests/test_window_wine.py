#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives Orvessa.exe under Wine on a private X server as a user would, with xdotool,
over the recording stand-in quelmo_wav.dll beside it, and checks what it does: the
window's place, size, layout and colours; the key map and clicks against the shared
binding cases (the library's calls with their exact arguments, the values shown, the
window closed by "c" and "Close" while a tone sounds); and dragging by the body but not
by an arrow.
Usage: test_window_wine.py DIRECTORY [SCREENSHOT.png]
DIRECTORY holds Orvessa.exe, the stand-in quelmo_wav.dll, window_probe.exe and
binding_cases_table.exe."""
import json
import os
import subprocess
import sys
import tempfile
import time

from x_screen import Screen

PLACE = (301, 142)
UP, DOWN = "\u2191", "\u2193"
# name: parent, left, top, width, height, text
LAYOUT = {
    "Label16": ("Form1", 5, 5, 46, 18, "Play"),
    "Label17": ("Form1", 55, 5, 46, 18, "Stop"),
    "Label18": ("Form1", 105, 5, 46, 18, "Save"),
    "Label19": ("Form1", 155, 5, 46, 18, "WEB"),
    "Label20": ("Form1", 205, 5, 46, 18, "Close"),
    "Panel1": ("Form1", 70, 25, 66, 56, ""),
    "Label1": ("Panel1", 5, 28, None, None, "440Hz"),
    "Label3": ("Panel1", 5, 5, 37, 18, "Base"),
    "Label8": ("Panel1", 50, 25, 12, 13, UP),
    "Label9": ("Panel1", 50, 38, 12, 13, DOWN),
    "Panel2": ("Form1", 140, 25, 46, 56, ""),
    "Label2": ("Panel2", 10, 28, None, None, "A"),
    "Label4": ("Panel2", 5, 5, 37, 18, "Note"),
    "Label10": ("Panel2", 30, 25, 12, 13, UP),
    "Label11": ("Panel2", 30, 38, 12, 13, DOWN),
    "Panel3": ("Form1", 190, 25, 66, 56, ""),
    "Label6": ("Panel3", 15, 30, None, None, "+0"),
    "Label5": ("Panel3", 5, 5, 55, 18, "Octave"),
    "Label12": ("Panel3", 40, 25, 12, 13, UP),
    "Label13": ("Panel3", 40, 38, 12, 13, DOWN),
    "Panel4": ("Form1", 5, 25, 61, 56, ""),
    "Label7": ("Panel4", 5, 5, 55, 18, "Volume"),
    "Label14": ("Panel4", 40, 25, 12, 13, UP),
    "Label15": ("Panel4", 40, 38, 12, 13, DOWN),
    "ProgressBar1": ("Panel4", 5, 25, 31, 26, ""),
}
WS_CAPTION, WS_THICKFRAME, WS_SYSMENU = 0x00C00000, 0x00040000, 0x00080000
LIME, BLACK = (0, 255, 0), (0, 0, 0)
# The Wine loader for the build under test (its emulator); Debian's "wine" otherwise.
WINE = os.environ.get("WINE", "wine")


class Session:
    """A private X server and Wine prefix, and the program started in it."""

    def __init__(self, directory, workdir):
        self.directory = directory
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as displayfd:
            self.display = ":" + displayfd.readline().strip()
        self.log = os.path.join(workdir, "calls.txt")
        self.env = dict(os.environ, DISPLAY=self.display, WINEPREFIX=os.path.join(workdir, "wine"),
                        WINEDEBUG="-all", ORVESSA_CALL_LOG=self.log)
        # One wine server for the whole session, started apart: a server started by a
        # program would keep that program's output pipes open.
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([WINE, "wineboot", "-i"], env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        self.program = None

    def close(self):
        self.stop()
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        self.server.wait()
        self.xvfb.terminate()
        self.xvfb.wait()

    def wine(self, *args):
        # Output through a file, not a pipe: services that wine starts on the way would
        # hold a pipe open after the program has ended.
        with tempfile.TemporaryFile() as output:
            subprocess.run([WINE, os.path.join(self.directory, args[0])] + list(args[1:]), env=self.env,
                           stdout=output, stderr=subprocess.DEVNULL, timeout=60)
            output.seek(0)
            return output.read().decode("utf-8")

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(arg) for arg in args], env=self.env, check=True, capture_output=True,
                       timeout=30)

    def start(self):
        if os.path.exists(self.log):
            os.remove(self.log)
        self.program = subprocess.Popen([WINE, os.path.join(self.directory, "Orvessa.exe")], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            shown = self.probe()
            if shown:
                self.window = subprocess.run(["xdotool", "search", "--name", "^Orvessa$"], env=self.env,
                                             capture_output=True, text=True).stdout.split()[0]
                return shown
            time.sleep(0.2)
        raise RuntimeError("the window did not appear")

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()

    def probe(self):
        return json.loads(self.wine("window_probe.exe") or "{}")

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()

    def center(self, name, shown):
        left, top, width, height = shown[name]["screen"]
        return left + width // 2, top + height // 2

    def key(self, character):
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("type", "--delay", 0, character)

    def click(self, name):
        x, y = self.center(name, self.probe())
        self.xdotool("mousemove", "--sync", x, y, "click", 1)


def shown_values(shown):
    return " ".join([shown["Label1"]["text"], shown["Label2"]["text"], shown["Label6"]["text"],
                     str(shown["ProgressBar1"]["position"])])


def check_window(session, screenshot, faults):
    shown = session.start()
    if shown["window"] != [*PLACE, 260, 84] or shown["client"] != [0, 0, 260, 84]:
        faults.append(f"window at {shown['window']}, client {shown['client']}")
    if shown["caption"] != "Orvessa" or shown["style"] & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU):
        faults.append(f"caption {shown['caption']!r}, style {shown['style']:#x}")
    for name, (parent, left, top, width, height, text) in LAYOUT.items():
        control = shown.get(name)
        if control is None:
            faults.append(f"{name} missing")
            continue
        place = control["place"] if width else control["place"][:2]
        expected = [left, top, width, height] if width else [left, top]
        if (control["parent"], place, control["text"]) != (parent, expected, text):
            faults.append(f"{name}: {control['parent']} {place} {control['text']!r}, "
                          f"expected {parent} {expected} {text!r}")
    if shown["ProgressBar1"]["position"] != 40:
        faults.append(f"volume bar at {shown['ProgressBar1']['position']}")

    time.sleep(0.5)
    screen = Screen(session.display)
    if screenshot:
        screen.save_png(screenshot, *PLACE, 260, 84)
    colours = [screen.pixel(PLACE[0] + x, PLACE[1] + y) for x in range(260) for y in range(84)]
    if colours.count(BLACK) < 260 * 84 // 2 or colours.count(LIME) < 260 * 84 // 10:
        faults.append(f"{colours.count(BLACK)} black and {colours.count(LIME)} lime pixels")
    bar_left, bar_top = PLACE[0] + 5 + 5, PLACE[1] + 25 + 25
    samples = {
        "Play's background": ((PLACE[0] + 6, PLACE[1] + 6), LIME),
        "the window's background": ((PLACE[0] + 2, PLACE[1] + 2), BLACK),
        "Base panel's background": ((PLACE[0] + 70 + 3, PLACE[1] + 25 + 52), BLACK),
        "an arrow's background": ((PLACE[0] + 70 + 50 + 1, PLACE[1] + 25 + 25 + 1), LIME),
        "the volume bar's bottom": ((bar_left + 15, bar_top + 24), LIME),
        "the volume bar's top": ((bar_left + 15, bar_top + 2), BLACK),
    }
    for what, (point, colour) in samples.items():
        if screen.pixel(*point) != colour:
            faults.append(f"{what} at {point} is {screen.pixel(*point)}, not {colour}")
    session.stop()


def check_bindings(session, faults):
    cases = [json.loads(line) for line in session.wine("binding_cases_table.exe").splitlines()]
    if len(cases) < 30:
        faults.append(f"only {len(cases)} binding cases")
    for case in cases:
        session.start()
        for token in case["input"]:
            if len(token) == 1:
                session.key(token)
            else:
                session.click(token)
            time.sleep(0.2)
        if case["closes"]:
            try:
                closed = session.program.wait(timeout=10) == 0
            except subprocess.TimeoutExpired:
                closed = False
            shown = case["shown"]
        else:
            time.sleep(0.3)
            closed = session.program.poll() is not None
            shown = shown_values(session.probe()) if not closed else "(gone)"
        observed = (session.calls(), shown, closed)
        expected = (case["calls"], case["shown"], case["closes"])
        if observed != expected:
            faults.append(f"{case['name']}: {observed}, expected {expected}")
        session.stop()


def check_drag(session, faults):
    for name, moves in (("Label3", True), ("Label1", True), ("Panel2", True), ("ProgressBar1", True),
                        ("Label8", False), ("Label16", False)):
        shown = session.start()
        x, y = session.center(name, shown)
        if name == "Panel2":
            x, y = shown["Panel2"]["screen"][0] + 3, shown["Panel2"]["screen"][1] + 50
        session.xdotool("mousemove", "--sync", x, y, "mousedown", 1)
        for step in range(1, 5):
            time.sleep(0.1)
            session.xdotool("mousemove", "--sync", x + 10 * step, y + 5 * step)
        session.xdotool("mouseup", 1)
        time.sleep(0.3)
        place = session.probe().get("window", [])[:2]
        expected = [PLACE[0] + 40, PLACE[1] + 20] if moves else list(PLACE)
        if place != expected:
            faults.append(f"drag on {name}: window at {place}, expected {expected}")
        session.stop()


def main(directory, screenshot=None):
    faults = []
    with tempfile.TemporaryDirectory() as workdir:
        session = Session(os.path.abspath(directory), workdir)
        try:
            for check in (lambda: check_window(session, screenshot, faults), lambda: check_bindings(session, faults),
                          lambda: check_drag(session, faults)):
                check()
        finally:
            session.close()
    for fault in faults:
        print("FAIL:", fault)
    print("window tests under Wine:", "failed" if faults else "passed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

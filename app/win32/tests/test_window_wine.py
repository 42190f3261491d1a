#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives Orvessa.exe under Wine on a private X server as a user would, with xdotool,
over the recording stand-in quelmo_wav.dll beside it, and checks what it does: the
window's place, size, layout, colours and texts at 96, 144 and 192 DPI, every text's ink
whole and centred in its control, and what assistive technology is told of each
control; the key map and clicks against the shared binding cases (the library's calls
with their exact arguments, the values shown, the window closed by "c" and "Close" while
a tone sounds); Play told as pressed while a tone sounds, each change announced; and
dragging by the body but not by an arrow.
Usage: test_window_wine.py DIRECTORY [SCREENSHOT_DIRECTORY]
DIRECTORY holds Orvessa.exe, the stand-in quelmo_wav.dll, window_probe.exe and
binding_cases_table.exe; the window is saved as window-<DPI>.png at each DPI in
SCREENSHOT_DIRECTORY."""
import csv
import json
import os
import subprocess
import sys
import tempfile
import time

from x_screen import Screen

# The table of the window's controls that the program is built from.
CONTROLS_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "window_controls.csv")
WS_CAPTION, WS_THICKFRAME, WS_SYSMENU = 0x00C00000, 0x00040000, 0x00080000
LIME, BLACK = (0, 255, 0), (0, 0, 0)
SCREEN = (1024, 768)
# DPI: the window's place and size on the screen, the layout's scaled by DPI / 96 and
# moved wholly onto the screen.
DPIS = {
    96: [301, 142, 260, 84],
    144: [452, 213, 390, 126],
    192: [504, 284, 520, 168],
}
# What assistive technology is told: each control's name and role (push button 43,
# static text 41, grouping 20, progress bar 48), in the order it reads them.
ACCESSIBLE = [
    ("Label16", "Play", 43), ("Label17", "Stop", 43), ("Label18", "Save", 43), ("Label19", "Web page", 43),
    ("Label20", "Close", 43),
    ("Panel4", "Volume", 20), ("Label7", "Volume", 41), ("Label14", "Volume up", 43),
    ("Label15", "Volume down", 43), ("ProgressBar1", "Volume", 48),
    ("Panel1", "Base frequency", 20), ("Label3", "Base", 41), ("Label1", "Base frequency 440Hz", 41),
    ("Label8", "Base frequency up", 43), ("Label9", "Base frequency down", 43),
    ("Panel2", "Note", 20), ("Label4", "Note", 41), ("Label2", "Note A", 41), ("Label10", "Note up", 43),
    ("Label11", "Note down", 43),
    ("Panel3", "Octave", 20), ("Label5", "Octave", 41), ("Label6", "Octave +0", 41), ("Label12", "Octave up", 43),
    ("Label13", "Octave down", 43),
]
STATE_SYSTEM_PRESSED = 0x8
# The Wine loader for the build under test (its emulator); Debian's "wine" otherwise.
WINE = os.environ.get("WINE", "wine")


class Controls:
    """The table of the window's controls that the program is built from: the window's
    place, each control's row by its name, and the buttons and arrows in the table's
    order, the order of the focus."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as table:
            rows = list(csv.DictReader(line for line in table if not line.startswith("#")))
        for row in rows:
            row["place"] = [int(row[k]) for k in ("left", "top", "width", "height")]
        self.place = next(row["place"] for row in rows if row["kind"] == "Window")
        self.layout = {row["name"]: row for row in rows if row["kind"] != "Window"}
        self.focus_order = [row["name"] for row in rows if row["click"]]

    def of_kind(self, *kinds):
        return tuple(name for name, control in self.layout.items() if control["kind"] in kinds)


class Session:
    """A private X server and Wine prefix, and the program started in it."""

    def __init__(self, directory, workdir):
        self.directory = directory
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=[write],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        # A program that crashes ends at once, telling why in its errors, rather than wait
        # under Wine's debugger; 32-bit programs read this from the registry's 32-bit view.
        for view in ("/reg:64", "/reg:32"):
            subprocess.run([WINE, "reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug",
                            "/v", "Debugger", "/d", "", "/f", view], env=self.env, check=True, capture_output=True,
                           timeout=60)
        self.errors = os.path.join(workdir, "errors.txt")
        self.program = None
        self.controls = Controls(CONTROLS_TABLE)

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
        with open(self.errors, "ab") as errors:
            self.program = subprocess.Popen([WINE, os.path.join(self.directory, "Orvessa.exe")], env=self.env,
                                            stdout=subprocess.DEVNULL, stderr=errors)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            shown = self.probe()
            if shown:
                self.window = subprocess.run(["xdotool", "search", "--name", "^Orvessa$"], env=self.env,
                                             capture_output=True, text=True).stdout.split()[0]
                return shown
            time.sleep(0.2)
        raise RuntimeError("the window did not appear")

    def crashes(self):
        """What Wine said of the program's crashes, if it crashed."""
        if not os.path.exists(self.errors):
            return []
        with open(self.errors, errors="replace") as errors:
            return [line.strip() for line in errors if line.startswith("wine: ")]

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()

    def probe(self):
        return json.loads(self.wine("window_probe.exe") or "{}")

    def set_dpi(self, dpi):
        """The DPI that the programs started from now on are shown at."""
        subprocess.run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", str(dpi), "/f"], env=self.env, check=True, capture_output=True, timeout=60)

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


def scaled(pixels, dpi):
    """The layout's pixels at the DPI, rounded as the program rounds them."""
    return (pixels * dpi + 48) // 96


def ink(screen, box, colour):
    """The rows and columns of box (left, top, width, height) that hold the colour."""
    left, top, width, height = box
    points = [(x, y) for x in range(width) for y in range(height) if screen.pixel(left + x, top + y) == colour]
    return sorted({y for _, y in points}), sorted({x for x, _ in points})


def check_texts(screen, shown, controls, faults):
    """Every text whole, none of its ink on its control's edge; the buttons' captions on
    one line centred in their height, each centred in its width, as each arrow is in
    its box."""
    buttons, arrows = controls.of_kind("TextButton"), controls.of_kind("Arrow")
    rows_of_buttons = []
    for name in controls.of_kind("TextButton", "Arrow", "Title", "Value"):
        box = shown[name]["screen"]
        rows, columns = ink(screen, box, BLACK if name in buttons + arrows else LIME)
        if not rows:
            faults.append(f"{name}: no text to be seen")
            continue
        width, height = box[2], box[3]
        margins = {"top": rows[0], "bottom": height - 1 - rows[-1], "left": columns[0],
                   "right": width - 1 - columns[-1]}
        if min(margins.values()) < 1:
            faults.append(f"{name} ({shown[name]['text']!r}): ink on its edge, margins {margins}")
        if name in buttons + arrows and abs(margins["left"] - margins["right"]) > 1:
            faults.append(f"{name} ({shown[name]['text']!r}): not centred across, margins {margins}")
        if name in arrows and abs(margins["top"] - margins["bottom"]) > 1:
            faults.append(f"{name}: not centred down, margins {margins}")
        if name in buttons:
            rows_of_buttons.append((rows[0], height - 1 - rows[-1]))
    if rows_of_buttons:
        top, bottom = min(r[0] for r in rows_of_buttons), min(r[1] for r in rows_of_buttons)
        if abs(top - bottom) > 1:
            faults.append(f"the buttons' captions lie {top} rows below their top, {bottom} above their bottom")


def check_accessible(shown, faults):
    """Each control's accessible name and role, read from another process as assistive
    technology reads them, and their order."""
    named = {name for name, _, _ in ACCESSIBLE}
    order = [name for name in shown if name in named]
    if order != [name for name, _, _ in ACCESSIBLE]:
        faults.append(f"accessible order {order}")
    for name, expected_name, role in ACCESSIBLE:
        told = shown.get(name, {}).get("accessible") or {}
        if (told.get("name"), told.get("role")) != (expected_name, role):
            faults.append(f"{name} is told as {told}, expected name {expected_name!r} and role {role}")
    bar = (shown.get("ProgressBar1", {}).get("accessible") or {}).get("value")
    if bar != "40":
        faults.append(f"the volume bar's accessible value is {bar!r}")


def check_window(session, screenshot, faults, dpi=96):
    """The window at the DPI (set beforehand with set_dpi), saved as screenshot."""
    shown = session.start()
    place = DPIS[dpi]
    if shown["window"] != place or shown["client"] != [0, 0, *place[2:]]:
        faults.append(f"at {dpi} DPI: window at {shown['window']}, client {shown['client']}")
    if shown["caption"] != "Orvessa" or shown["style"] & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU):
        faults.append(f"caption {shown['caption']!r}, style {shown['style']:#x}")
    for name, listed in session.controls.layout.items():
        left, top, width, height = listed["place"]
        if listed["kind"] == "Value":
            width = height = None  # as wide as its text
        parent, text = listed["parent"], listed["caption"]
        control = shown.get(name)
        if control is None:
            faults.append(f"{name} missing")
            continue
        edges = [scaled(edge, dpi) for edge in (left, top, left + (width or 0), top + (height or 0))]
        expected = [edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]] if width else edges[:2]
        found = control["place"] if width else control["place"][:2]
        if (control["parent"], found, control["text"]) != (parent, expected, text):
            faults.append(f"at {dpi} DPI, {name}: {control['parent']} {found} {control['text']!r}, "
                          f"expected {parent} {expected} {text!r}")
    if shown["ProgressBar1"]["position"] != 40:
        faults.append(f"volume bar at {shown['ProgressBar1']['position']}")
    check_accessible(shown, faults)

    time.sleep(0.5)
    screen = Screen(session.display)
    left, top, width, height = place
    if screenshot:
        screen.save_png(screenshot, left, top, width, height)
    colours = [screen.pixel(left + x, top + y) for x in range(width) for y in range(height)]
    if colours.count(BLACK) < len(colours) // 2 or colours.count(LIME) < len(colours) // 10:
        faults.append(f"at {dpi} DPI: {colours.count(BLACK)} black and {colours.count(LIME)} lime pixels")
    bar_left, bar_top, bar_width, bar_height = shown["ProgressBar1"]["screen"]
    samples = {
        "Play's background": ((left + scaled(6, dpi), top + scaled(6, dpi)), LIME),
        "the window's background": ((left + scaled(2, dpi), top + scaled(2, dpi)), BLACK),
        "Base panel's background": ((left + scaled(73, dpi), top + scaled(77, dpi)), BLACK),
        "an arrow's background": ((shown["Label8"]["screen"][0] + 1, shown["Label8"]["screen"][1] + 1), LIME),
        "the volume bar's bottom": ((bar_left + bar_width // 2, bar_top + bar_height - 2), LIME),
        "the volume bar's top": ((bar_left + bar_width // 2, bar_top + 2), BLACK),
    }
    for what, (point, colour) in samples.items():
        if screen.pixel(*point) != colour:
            faults.append(f"at {dpi} DPI, {what} at {point} is {screen.pixel(*point)}, not {colour}")
    errors = len(faults)
    check_texts(screen, shown, session.controls, faults)
    faults[errors:] = [f"at {dpi} DPI, {fault}" for fault in faults[errors:]]
    session.stop()


def check_windows(session, screenshots, faults):
    """The window at each DPI; the DPI is 96 again afterwards."""
    for dpi in DPIS:
        session.set_dpi(dpi)
        check_window(session, screenshots and os.path.join(screenshots, f"window-{dpi}.png"), faults, dpi)
    session.set_dpi(96)


def contents(output):
    """All that was written to the file so far."""
    output.seek(0)
    return output.read().decode()


def check_pressed(session, faults):
    """Play is told as pressed while a tone sounds, and not before or after, and each
    change of its state is announced to those listening from outside."""
    session.start()
    with tempfile.TemporaryFile() as heard:
        listener = subprocess.Popen([WINE, os.path.join(session.directory, "window_probe.exe"), "events", "120"],
                                    env=session.env, stdout=heard, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while "listening" not in contents(heard) and time.monotonic() < deadline:
            time.sleep(0.2)
        for key, pressed in ((None, False), (" ", True), (" ", False)):
            if key:
                session.key(key)
                time.sleep(0.3)
            state = (session.probe()["Label16"].get("accessible") or {}).get("state") or 0
            if bool(state & STATE_SYSTEM_PRESSED) != pressed:
                faults.append(f"Play's accessible state {state:#x} after {key!r}: pressed should be {pressed}")
        time.sleep(0.5)
        listener.kill()
        listener.wait()
        events = contents(heard).split()
    if events.count("state") != 2:
        faults.append(f"Play's events for a play and a stop, heard from outside: {events}")
    session.stop()


def stop_on_close(case):
    """The call that this program adds to a case: closed while a tone sounds, it stops the
    tone, so that it fades out rather than being cut off with the process."""
    plays = [call for call in case["calls"] if call.startswith("PlaySinWav(")]
    sounding = plays and not plays[-1].startswith("PlaySinWav(0, ")
    return ["PlaySinWav(0, 0, 0)"] if case["closes"] and sounding else []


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
        expected = (case["calls"] + stop_on_close(case), case["shown"], case["closes"])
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
        start = session.controls.place[:2]
        expected = [start[0] + 40, start[1] + 20] if moves else start
        if place != expected:
            faults.append(f"drag on {name}: window at {place}, expected {expected}")
        session.stop()


def main(directory, screenshots=None):
    faults = []
    with tempfile.TemporaryDirectory() as workdir:
        session = Session(os.path.abspath(directory), workdir)
        try:
            for check in (lambda: check_windows(session, screenshots, faults), lambda: check_pressed(session, faults),
                          lambda: check_bindings(session, faults), lambda: check_drag(session, faults)):
                check()
        finally:
            for crash in session.crashes():
                print("Orvessa.exe:", crash)
            session.close()
    for fault in faults:
        print("FAIL:", fault)
    print("window tests under Wine:", "failed" if faults else "passed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

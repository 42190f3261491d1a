#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Qt window's layout (main_window.ui) and the Windows one (orvessa.rc) describe the
same window: every control by the same name, in the same panel, at the same place and
size, with the same caption and the same accessible name. Prints what differs."""
import re
import sys
import xml.etree.ElementTree as ET


def controls_of_ui(path):
    """name -> (panel, x, y, width, height, caption, accessible name)"""
    found = {}
    root = ET.parse(path).getroot()

    def prop(widget, name):
        return widget.find(f"property[@name='{name}']")

    def visit(widget, panel):
        for child in widget.findall("widget"):
            name = child.get("name")
            if prop(child, "geometry") is None:
                continue  # not drawn: the Qt window's notice for screen readers
            rect = prop(child, "geometry").find("rect")
            x, y, w, h = (int(rect.find(k).text) for k in ("x", "y", "width", "height"))
            text = prop(child, "text")
            accessible = prop(child, "accessibleName")
            caption = text.find("string").text or "" if text is not None else ""
            found[name] = (panel, x, y, w, h, caption,
                           accessible.find("string").text if accessible is not None else caption)
            visit(child, name)

    form = root.find("widget")
    rect = prop(form, "geometry").find("rect")
    window = tuple(int(rect.find(k).text) for k in ("x", "y", "width", "height"))
    visit(form, None)
    return window, found


def controls_of_rc(path):
    text = open(path, encoding="utf-8").read()
    window = tuple(int(v) for v in re.search(r"Form1 DIALOGEX (\d+), (\d+), (\d+), (\d+)", text).groups())
    names = dict(re.findall(r"^\s+(\w+),\s+\"([^\"]*)\"$", text.split("STRINGTABLE", 1)[1].split("END", 1)[0], re.M))
    found = {}
    panel = None
    control = re.compile(r'^\s+CONTROL\s+"([^"]*)",\s*(\w+),\s*("?[\w]+"?),\s*[^,]+,\s*(\d+), (\d+), (\d+), (\d+)$', re.M)
    for caption, name, kind, x, y, w, h in control.findall(text):
        # A panel lies on the window, and the controls after it, up to the next, on it.
        is_panel = kind == '"OrvessaPanel"'
        found[name] = (None if is_panel else panel, int(x), int(y), int(w), int(h), caption,
                       names.get(name, caption))
        if is_panel:
            panel = name
    return window, found


def main(ui_path, rc_path):
    ui_window, ui = controls_of_ui(ui_path)
    rc_window, rc = controls_of_rc(rc_path)
    differences = []
    if ui_window != rc_window:
        differences.append(f"the window: {ui_window} in the .ui, {rc_window} in the .rc")
    for name in sorted(set(ui) | set(rc)):
        if ui.get(name) != rc.get(name):
            differences.append(f"{name}: {ui.get(name)} in the .ui, {rc.get(name)} in the .rc")
    for line in differences:
        print(line)
    print(f"{len(ui)} controls compared: " + ("they differ" if differences else "the layouts agree"))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Qt window's layout (main_window.ui) describes the controls of the table that the
Windows window is built from (window_controls.csv): the window by its name, place, size
and caption, and every control by the same name, of its kind, in the same panel, at the
same place and size, with the same caption and the same accessible name. Prints what
differs.
Usage: check_layouts_agree.py MAIN_WINDOW_UI WINDOW_CONTROLS_CSV"""
import csv
import sys
import xml.etree.ElementTree as ET

# A kind of control: the Qt widget class and the look that show it.
WIDGETS = {
    "TextButton": ("ClickLabel", "A"),
    "Arrow": ("ClickLabel", "D"),
    "Title": ("QLabel", "C"),
    "Value": ("QLabel", "B"),
    "Panel": ("GroupPanel", "G"),
    "VolumeBar": ("VolumeBar", "E"),
}


def controls_of_ui(path):
    """The window (name, place, caption) and name -> (kind, parent, place, caption,
    accessible name) of the controls, the kind as the class and the look."""
    found = {}
    root = ET.parse(path).getroot()

    def prop(widget, name):
        return widget.find(f"property[@name='{name}']")

    def text_of(widget, name, default=""):
        given = prop(widget, name)
        return given.find("string").text or "" if given is not None else default

    def place_of(widget):
        rect = prop(widget, "geometry").find("rect")
        return [int(rect.find(k).text) for k in ("x", "y", "width", "height")]

    def visit(widget, parent):
        for child in widget.findall("widget"):
            name = child.get("name")
            if prop(child, "geometry") is None:
                continue  # not drawn: the Qt window's notice for screen readers
            caption = text_of(child, "text")
            found[name] = ((child.get("class"), text_of(child, "look")), parent, place_of(child), caption,
                           text_of(child, "accessibleName", caption))
            visit(child, name)

    form = root.find("widget")
    window = (form.get("name"), place_of(form), text_of(form, "windowTitle"))
    visit(form, window[0])
    return window, found


def controls_of_table(path):
    with open(path, encoding="utf-8") as table:
        rows = list(csv.DictReader(line for line in table if not line.startswith("#")))
    window = None
    found = {}
    for row in rows:
        place = [int(row[k]) for k in ("left", "top", "width", "height")]
        if row["kind"] == "Window":
            window = (row["name"], place, row["caption"])
        else:
            found[row["name"]] = (WIDGETS[row["kind"]], row["parent"], place, row["caption"],
                                  row["accessible name"] or row["caption"])
    return window, found


def main(ui_path, table_path):
    ui_window, ui = controls_of_ui(ui_path)
    table_window, table = controls_of_table(table_path)
    differences = []
    if ui_window != table_window:
        differences.append(f"the window: {ui_window} in the .ui, {table_window} in the table")
    for name in sorted(set(ui) | set(table)):
        if ui.get(name) != table.get(name):
            differences.append(f"{name}: {ui.get(name)} in the .ui, {table.get(name)} in the table")
    for line in differences:
        print(line)
    print(f"{len(table)} controls compared: " + ("they differ" if differences else "the layouts agree"))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

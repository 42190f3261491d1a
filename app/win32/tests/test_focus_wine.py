#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The keyboard focus of the Windows window under Wine, over the stand-in library: it
starts on Play, Tab and Shift+Tab move it over the buttons and arrows in the reading
order, round and round, as assistive technology reads it (the focused state, from
another process); space still sounds the tone where the focus is, and Enter presses
the focused control.

Usage: test_focus_wine.py DIRECTORY
"""
import os
import sys
import tempfile
import time

from test_window_wine import Session

STATE_SYSTEM_FOCUSED = 0x4


def focused(session):
    """The controls that tell assistive technology that they have the focus."""
    shown = session.probe()
    return [name for name, control in shown.items() if isinstance(control, dict)
            and ((control.get("accessible") or {}).get("state") or 0) & STATE_SYSTEM_FOCUSED]


def wait_for(check, seconds=20):
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.2)


def press(session, key):
    session.xdotool("windowfocus", "--sync", session.window)
    session.xdotool("key", key)


def check_focus(session):
    faults = []
    session.start()
    order = session.controls.focus_order
    walk = [focused(session)]
    for key in ["Tab"] * len(order) + ["shift+Tab"]:
        before = walk[-1]
        press(session, key)
        walk.append(wait_for(lambda: (lambda now: now if now != before else None)(focused(session))) or before)
    print("focus:", " ".join(",".join(names) or "none" for names in walk))
    expected = [[name] for name in order + [order[0], order[-1]]]
    if walk != expected:
        faults.append(f"the focus went {walk}, expected {expected}")
    # On Octave down: space sounds the tone, Enter steps the octave down and re-sounds it.
    press(session, "space")
    press(session, "Return")
    calls = wait_for(lambda: (lambda c: c if len(c) >= 2 else None)(session.calls())) or session.calls()
    print("calls:", "; ".join(calls))
    if len(calls) != 2 or not calls[0].startswith("PlaySinWav(440, 1, 0.4") \
            or not calls[1].startswith("PlaySinWav(220, "):
        faults.append(f"space then Enter on Octave down made the calls {calls}")
    return faults


def main(directory):
    with tempfile.TemporaryDirectory() as workdir:
        session = Session(os.path.abspath(directory), workdir)
        try:
            faults = check_focus(session)
        finally:
            session.close()
    print("\n".join([f"FAIL: {fault}" for fault in faults] + ["focus under Wine: " + ("failed" if faults else "passed")]))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Usage: registry_saves.py PREFIX

Prints, until stopped, the moment (the monotonic clock, in seconds) at which Wine's
server is seen to end each save of the registry of the Wine prefix PREFIX: it writes each
of its files anew and renames it over the old one, holding every client meanwhile. Looks
every 5 ms."""
import glob
import os
import sys
import time


def files(prefix):
    found = {}
    for path in glob.glob(os.path.join(prefix, "*.reg")):
        try:
            found[path] = os.stat(path).st_ino
        except FileNotFoundError:
            pass  # between the rename and the next look
    return found


def main():
    prefix = sys.argv[1]
    seen = files(prefix)
    while True:
        time.sleep(0.005)
        now = files(prefix)
        if any(seen.get(path) not in (None, inode) for path, inode in now.items()):
            print(f"{time.monotonic():.6f}", flush=True)
        seen.update(now)


if __name__ == "__main__":
    sys.exit(main())

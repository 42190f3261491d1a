#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Usage: check_zips.py OBJDUMP ZIP...
Passes when each zip holds LICENSE and README.txt (at its top, or in the one folder
that holds everything) (the README with Windows line ends)
beside its binaries, every .exe and .dll in it is stripped (no debugging sections),
and every DLL carries a version resource."""
import subprocess
import sys
import tempfile
import zipfile


def main(objdump, *zips):
    faults = []
    for path in zips:
        with zipfile.ZipFile(path) as archive:
            names = archive.namelist()
            tops = {name.split("/")[0] for name in names}
            top = tops.pop() + "/" if len(tops) == 1 and all("/" in name for name in names) else ""
            names = [name[len(top):] for name in names]
            for needed in ("LICENSE", "README.txt"):
                if needed not in names:
                    faults.append(f"{path}: no {needed} in {names}")
            if "README.txt" in names and b"\n" in archive.read(top + "README.txt").replace(b"\r\n", b""):
                faults.append(f"{path}: README.txt has lines ended without CR")
            binaries = [n for n in names if n.lower().endswith((".exe", ".dll"))]
            if not binaries:
                faults.append(f"{path}: no program or DLL in {names}")
            for name in binaries:
                data = archive.read(top + name)
                with tempfile.NamedTemporaryFile(suffix=name[-4:]) as binary:
                    binary.write(data)
                    binary.flush()
                    sections = subprocess.run([objdump, "-h", binary.name], capture_output=True, text=True,
                                              check=True).stdout
                if ".debug_" in sections:
                    faults.append(f"{path}: {name} carries debugging sections")
                if name.lower().endswith(".dll") and "VS_VERSION_INFO".encode("utf-16-le") not in data:
                    faults.append(f"{path}: {name} has no version resource")
    for fault in faults:
        print("FAIL:", fault)
    print(f"{len(zips)} zips:", "failed" if faults else "complete")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

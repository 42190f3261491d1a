#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_consumer.sh pkg-config|find_package PREFIX LIBDIR WORK_DIR
# Builds the C program in consumer/ against the library installed in PREFIX (its
# libraries in LIBDIR), found through pkg-config or CMake's find_package, and runs it:
# it must load that library and save a tone that Python's wave module reads as one
# second of 16-bit mono at 44100 Hz.
set -euo pipefail
how=$1 prefix=$2 libdir=$3 work=$4
source_dir=$(cd "$(dirname "$0")/consumer" && pwd)
rm -rf "$work"
mkdir -p "$work"

case $how in
  pkg-config)
    export PKG_CONFIG_PATH=$libdir/pkgconfig
    for variable in includedir:"$prefix/include" libdir:"$libdir"; do
      actual=$(pkg-config --variable="${variable%%:*}" quelmo_wav)
      [ "$actual" = "${variable#*:}" ] || { echo "pkg-config ${variable%%:*}: $actual" >&2; exit 1; }
    done
    # shellcheck disable=SC2046
    cc -Wall -Wextra -Werror -o "$work/consumer" "$source_dir/consumer.c" \
      $(pkg-config --cflags --libs quelmo_wav) -Wl,-rpath,"$libdir"
    ;;
  find_package)
    cmake -S "$source_dir" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror"
    grep -qx "quelmo_wav_DIR:PATH=$libdir/cmake/quelmo_wav" "$work/build/CMakeCache.txt" \
      || { grep quelmo_wav_DIR "$work/build/CMakeCache.txt" >&2; exit 1; }
    cmake --build "$work/build"
    cp "$work/build/consumer" "$work/consumer"
    ;;
  *) echo "unknown way: $how" >&2; exit 2 ;;
esac

ldd "$work/consumer" | grep "libquelmo_wav.so.1 => $libdir/" >/dev/null \
  || { ldd "$work/consumer" >&2; exit 1; }
"$work/consumer" "$work/tone.wav"
python3 - "$work/tone.wav" <<'PYTHON'
import sys, wave
with wave.open(sys.argv[1]) as tone:
    shape = (tone.getnchannels(), tone.getsampwidth(), tone.getframerate(), tone.getnframes())
    assert shape == (1, 2, 44100, 44100), shape
    assert any(tone.readframes(100)), "silence"
PYTHON

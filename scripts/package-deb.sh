#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Orvessa for /usr with Debian's build flags, and packs
# it into three .debs in the build directory (build-deb unless given): libquelmo-wav1
# (the library), libquelmo-wav-dev (its header and development files) and orvessa (the
# program). Further arguments go to cmake's configure step; CMAKE_BUILD_PARALLEL_LEVEL,
# where set, caps the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --package

build=${1:-build-deb}
shift $(($# > 0 ? 1 : 0))
eval "$(dpkg-buildflags --export=sh)"
cmake --preset deb -B "$build" "$@"
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
(cd "$build" && cpack -G DEB)

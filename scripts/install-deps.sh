#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian/Ubuntu packages that building and running Orvessa need; with
# --tests, also those that its tests and benchmarks need; with --windows, only those
# that cross-building the library for Windows and testing it under Wine need.
set -euo pipefail

case "${1:-}" in
--windows)
  packages=(
    cmake make
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest
    wine wine64
    python3 pulseaudio pulseaudio-utils
  )
  ;;
*)
  packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
    libsdl2-dev
    fonts-dejavu-core
  )
  if [ "${1:-}" = --tests ]; then
    packages+=(
      libgtest-dev libbenchmark-dev
      python3 pulseaudio pulseaudio-utils
    )
  fi
  ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"

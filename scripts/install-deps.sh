#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian/Ubuntu packages that building and running Orvessa need; with
# --package, also those that packing it into a .deb needs; with --tests, also those that
# its tests and benchmarks need; with --windows, only those that cross-building the
# library and the program for Windows and testing them under Wine need: wine64, and
# wine32 from the i386 architecture (added here) for the 32-bit build, which ships.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
  libsdl2-dev libpulse-dev libpipewire-0.3-dev
  fonts-dejavu-core fonts-terminus
)
package_tools=(dpkg-dev file binutils)
case "${1:-}" in
  --package) packages+=("${package_tools[@]}") ;;
  --tests)
    packages+=(
      libgtest-dev libbenchmark-dev
      python3 python3-numpy pulseaudio pulseaudio-utils stress-ng
      xvfb dbus-daemon dbus-bin at-spi2-core
      orca speech-dispatcher xdotool
      pipewire pipewire-bin libpipewire-0.3-modules wireplumber rtkit polkitd
      clang libclang-rt-dev
      "${package_tools[@]}" appstream desktop-file-utils devscripts lintian groff-base man-db
    )
    ;;
  --windows)
    packages=(
      cmake make
      g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest librsvg2-bin
      wine wine64 wine32:i386
      python3 python3-numpy pulseaudio pulseaudio-utils stress-ng
      xvfb xdotool x11-apps fonts-terminus
    )
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [[ " ${missing[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"

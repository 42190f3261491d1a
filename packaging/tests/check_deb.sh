#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_deb.sh APP_ID WORK_DIR
# Builds the three .debs the README's way (scripts/package-deb.sh) and checks them:
# Debian's build flags kept and only the missing hardening added; each package's files,
# fields and dependencies; the library's symbols file against the library. Then installs
# them into a scratch root with dpkg, as a user would (the program with its library,
# later the development package), checks the installed tree, builds and runs another
# program against the development package and checks the dependency dpkg-shlibdeps
# gives it; and lintian finds no error or warning in any of the three.
set -euo pipefail
app_id=$1 work=$2
project_dir=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
bash "$project_dir/scripts/package-deb.sh" "$work/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

fail() { echo "$*" >&2; exit 1; }

# Each compile holds dpkg-buildflags' flags once, and the hardening they lack once.
python3 - "$work/build/compile_commands.json" <<'PYTHON'
import json, sys
for entry in json.load(open(sys.argv[1])):
    words = entry["command"].split()
    for prefix in ("-ffile-prefix-map=", "-D_FORTIFY_SOURCE=", "-fstack-protector", "-fcf-protection"):
        count = sum(word.startswith(prefix) for word in words)
        assert count == 1, f"{entry['file']}: {prefix} {count} times"
PYTHON

version=$(dpkg-deb -f "$(echo "$work"/build/orvessa_*.deb)" Version)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
debs=()
for package in libquelmo-wav1 libquelmo-wav-dev orvessa; do
  deb=$work/build/${package}_${version}_$arch.deb
  [ -f "$deb" ] || fail "not made: $deb"
  debs+=("$deb")
  dpkg-deb -I "$deb"
  dpkg-deb -c "$deb"
done
library_deb=${debs[0]} dev_deb=${debs[1]} program_deb=${debs[2]}

# has_files DEB PATH...: DEB holds exactly these files and links, and no others.
has_files() {
  local deb=$1
  shift
  local expected actual
  expected=$(printf '%s\n' "$@" | sort)
  actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 3) }' | sort)
  [ "$expected" = "$actual" ] || fail "$(basename "$deb"): files differ:
$(diff <(echo "$expected") <(echo "$actual"))"
}
has_files "$library_deb" "$lib/libquelmo_wav.so.1.0.0" "$lib/libquelmo_wav.so.1" \
  usr/share/doc/libquelmo-wav1/copyright usr/share/doc/libquelmo-wav1/changelog.gz
has_files "$dev_deb" usr/include/quelmo_wav.h "$lib/libquelmo_wav.so" "$lib/pkgconfig/quelmo_wav.pc" \
  "$lib/cmake/quelmo_wav/quelmo_wav-config.cmake" "$lib/cmake/quelmo_wav/quelmo_wav-config-version.cmake" \
  "$lib/cmake/quelmo_wav/quelmo_wav-targets.cmake" "$lib/cmake/quelmo_wav/quelmo_wav-targets-relwithdebinfo.cmake" \
  usr/share/doc/libquelmo-wav-dev/copyright usr/share/doc/libquelmo-wav-dev/changelog.gz
has_files "$program_deb" usr/bin/Orvessa "usr/share/applications/$app_id.desktop" \
  "usr/share/metainfo/$app_id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  usr/share/man/man1/Orvessa.1.gz usr/share/doc/orvessa/copyright usr/share/doc/orvessa/changelog.gz

# field DEB NAME EXPECTED
field() {
  local actual
  actual=$(dpkg-deb -f "$1" "$2")
  [ "$actual" = "$3" ] || fail "$(basename "$1") $2: '$actual', not '$3'"
}
field "$library_deb" Multi-Arch same
field "$library_deb" Section libs
field "$dev_deb" Multi-Arch same
field "$dev_deb" Depends "libquelmo-wav1 (= $version)"
field "$program_deb" Multi-Arch no
field "$program_deb" Recommends "libqt6svg6, fonts-terminus"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# depends_on DEB LIBRARY...: for each LIBRARY, a package name or a shared library's
# soname, the package (of this system, whatever its release calls it) is among DEB's
# dependencies.
depends_on() {
  local deb=$1 depends library package
  depends=$(dpkg-deb -f "$deb" Depends)
  shift
  for library in "$@"; do
    package=$library
    if [[ $library == *.so* ]]; then
      package=$(dpkg-query -S "*/$multiarch/$library" | sed -n '1s/[:,].*//p')
      [ -n "$package" ] || fail "no package of this system ships $library"
    fi
    [[ ", $depends," == *", $package "* ]] || fail "$(basename "$deb") Depends lacks $package ($library): $depends"
  done
}
depends_on "$library_deb" libc.so.6 libstdc++.so.6 libSDL2-2.0.so.0 libpulse.so.0 libpipewire-0.3.so.0
depends_on "$program_deb" libquelmo-wav1 libc.so.6 libstdc++.so.6 libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6

# The library's control files: its symbols exactly the library's (dpkg-gensymbols
# compares), shlibs for older tools, dpkg's ldconfig trigger and no script of its own.
control=$work/control
dpkg-deb --control "$library_deb" "$control"
[ "$(ls "$control")" = "$(printf '%s\n' control md5sums shlibs symbols triggers)" ] \
  || fail "libquelmo-wav1 control files: $(ls "$control" | tr '\n' ' ')"
[ "$(cat "$control/shlibs")" = "libquelmo_wav 1 libquelmo-wav1 (>= $version)" ] \
  || fail "shlibs: $(cat "$control/shlibs")"
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "triggers: $(cat "$control/triggers")"
dpkg-deb -x "$library_deb" "$work/library"
# dpkg-gensymbols reads the package build tree's debian/control (from Debian 13 on,
# even when told the package): an empty one.
mkdir -p "$work/debian"
touch "$work/debian/control"
(cd "$work" && dpkg-gensymbols -plibquelmo-wav1 -Plibrary -v"$version" -I"$control/symbols" -O/dev/null -c4)

# Installed into a scratch root whose dpkg knows, of this system, the packages these
# depend on: the program and its library, as `apt install ./orvessa_*.deb` would, then
# the development package; each dpkg call fails unless every dependency is met.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
mapfile -t depends < <(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Depends; done |
  tr ',' '\n' | sed -E 's/^ *([^ ]+).*/\1/' | grep -v '^libquelmo' | sort -u)
for package in $(dpkg-query -W -f='${binary:Package}\n' "${depends[@]}"); do
  dpkg-query -s "$package"
  echo
  touch "$admin/info/$package.list"
done >"$admin/status"
dpkg --root="$root" --install "$program_deb" "$library_deb"
dpkg --root="$root" --install "$dev_deb"
dpkg-query --root="$root" --search "/$lib/libquelmo_wav.so.1" | grep -qx "libquelmo-wav1:$arch: /$lib/libquelmo_wav.so.1" \
  || fail "libquelmo_wav.so.1 is not libquelmo-wav1's"

grep -qx "libdir=/$lib" "$root/$lib/pkgconfig/quelmo_wav.pc" || fail "quelmo_wav.pc: libdir is not /$lib"
appstreamcli validate-tree --no-net "$root"
bash "$project_dir/packaging/tests/check_hardening.sh" "$root/usr/bin/Orvessa" "$root/$lib/libquelmo_wav.so.1.0.0"
# Stripped as Debian strips; the program finds the library where the system keeps it.
for binary in "$root/usr/bin/Orvessa" "$root/$lib/libquelmo_wav.so.1.0.0"; do
  sections=$(readelf -S --wide "$binary")
  if grep -E ' \.(comment|debug_[a-z]+|symtab) ' <<<"$sections"; then fail "$binary: not stripped"; fi
done
if readelf -d "$root/usr/bin/Orvessa" | grep -E 'RPATH|RUNPATH'; then fail "Orvessa has a run path"; fi

# Another program built against the development package, through pkg-config and CMake,
# runs with the installed library.
export PKG_CONFIG_SYSROOT_DIR=$root
for how in pkg-config find_package; do
  bash "$project_dir/packaging/tests/check_consumer.sh" $how "$root/usr" "$root/$lib" "$work/consumer-$how"
done
# Its package would depend on libquelmo-wav1 as the symbols file says. dpkg-shlibdeps
# finds installed libraries by their paths in /; the scratch root is shown to it as a
# package build tree holding the symbols file that dpkg installed there.
mkdir -p "$root/DEBIAN" "$work/consumer-package/debian/consumer/usr/bin"
cp "$(dpkg-query --root="$root" --control-path libquelmo-wav1 symbols)" "$root/DEBIAN/symbols"
touch "$work/consumer-package/debian/control"
cp "$work/consumer-find_package/consumer" "$work/consumer-package/debian/consumer/usr/bin/"
consumer_depends=$(cd "$work/consumer-package" && dpkg-shlibdeps -S"$root" -O debian/consumer/usr/bin/consumer)
rm -r "$root/DEBIAN"
echo "consumer: $consumer_depends"
consumer_depends=${consumer_depends#shlibs:Depends=}
[[ "$consumer_depends, " == *"libquelmo-wav1 (>= 1.0.0.0), "* ]] || fail "the consumer would not depend on libquelmo-wav1"
if [[ "$consumer_depends" == *orvessa* ]]; then fail "the consumer would depend on orvessa"; fi

# lintian, pedantic and with its informational tags: no error or warning on any package.
report=$(lintian --fail-on none --pedantic --display-info --display-experimental "${debs[@]}")
echo "$report"
if grep -E '^[EW]: ' <<<"$report"; then fail "lintian: the errors or warnings above"; fi

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_deb.sh APP_ID WORK_DIR
# Builds the .deb the README's way (scripts/package-deb.sh) and inspects it: Debian's
# build flags kept and only the missing hardening added, dependencies from
# dpkg-shlibdeps, every file in place, the unpacked tree's metadata valid, the
# binaries hardened, and lintian quiet but for the tags it is told to pass over.
set -euo pipefail
app_id=$1 work=$2
project_dir=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
bash "$project_dir/scripts/package-deb.sh" "$work/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
deb=$(echo "$work"/build/orvessa_*.deb)
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"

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

depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libsdl2-2.0-0; do
  [[ ", $depends," == *", $package "* ]] || fail "Depends lacks $package: $depends"
done

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in usr/bin/Orvessa \
    "usr/lib/$multiarch/libquelmo_wav.so.1.0.0" "usr/lib/$multiarch/libquelmo_wav.so.1" \
    "usr/lib/$multiarch/libquelmo_wav.so" "usr/lib/$multiarch/pkgconfig/quelmo_wav.pc" \
    "usr/lib/$multiarch/cmake/quelmo_wav/quelmo_wav-config.cmake" usr/include/quelmo_wav.h \
    "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg" usr/share/man/man1/Orvessa.1.gz \
    usr/share/doc/orvessa/LICENSE usr/share/doc/orvessa/copyright usr/share/doc/orvessa/changelog.gz; do
  grep -qx "./$path" <<<"$contents" || fail "missing: /$path"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
grep -qx "libdir=/usr/lib/$multiarch" "$root/usr/lib/$multiarch/pkgconfig/quelmo_wav.pc" \
  || fail "quelmo_wav.pc: libdir is not /usr/lib/$multiarch"
appstreamcli validate-tree --no-net "$root"
bash "$project_dir/packaging/tests/check_hardening.sh" "$root/usr/bin/Orvessa" "$root/usr/lib/$multiarch/libquelmo_wav.so.1.0.0"

# Warnings it is known to earn, all else failing the test:
# - package-name-doesnt-match-sonames, link-to-shared-library-in-wrong-package: Debian
#   would split the library off into libquelmo-wav1 and libquelmo-wav-dev; this is one
#   package of the program with its library, header and development files.
# - maintscript-calls-ldconfig: CPack writes a postinst and postrm that call ldconfig
#   for any library in /usr/lib; redundant beside the ldconfig trigger, and harmless.
known='package-name-doesnt-match-sonames|link-to-shared-library-in-wrong-package|maintscript-calls-ldconfig'
report=$(lintian --fail-on none --display-info "$deb")
echo "$report"
if grep -E '^[EW]: ' <<<"$report" | grep -vE "^W: orvessa: ($known) "; then
  fail "lintian: the errors or warnings above"
fi

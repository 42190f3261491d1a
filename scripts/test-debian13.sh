#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: test-debian13.sh [JOBS [CTEST-ARGUMENT...]]
# Builds Orvessa and runs its Linux tests on Debian 13 (trixie), in a chroot of its own:
# installs the project's packages there with scripts/install-deps.sh --tests, configures,
# builds and runs ctest (with the arguments given, say -R pipewire), as scripts/test.sh
# does on the host.
#
# The chroot is made with debootstrap from the Debian archive the host's apt uses and is
# kept, with the packages installed into it, in /var/cache/orvessa/debian13 (or
# ORVESSA_DEBIAN13_CACHE) for the next run: a clean clone, as CI uses, has no build
# folders of an earlier run, while the machine's cache outlives it. The checkout is
# copied in afresh on every run (its tracked and unignored files, as they are now) and
# built from nothing.
#
# Inside, /proc, /sys, /dev and /dev/pts are the host's; /dev/shm, /run and /tmp are
# empty tmpfs of the chroot's own, so that the tests' own X servers, sound servers and
# D-Bus buses meet none of the host's sockets (X's abstract ones, shared with the host,
# are passed by, as every test asks Xvfb for a free display with -displayfd). Whatever
# way the script ends, every process whose root is the chroot is ended and every mount
# under it undone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
ctest_arguments=
[ $# -lt 2 ] || ctest_arguments=$(printf ' %q' "${@:2}")
[ "$(id -u)" -eq 0 ] || exec sudo --preserve-env=ORVESSA_DEBIAN13_CACHE bash "$0" "$@"
bash scripts/install-deps.sh --chroot

cache=${ORVESSA_DEBIAN13_CACHE:-/var/cache/orvessa/debian13}
root=$cache/root
mkdir -p "$cache"
# One run at a time per cache.
exec {lock}>"$cache/lock"
flock "$lock"

# The mirror that the host's own Debian sources name, else Debian's redirector.
mirror=$(sed -n 's|^URIs:[[:space:]]*\(https\?://[^ ]*/debian\)/\?$|\1|p;
                  s|^deb[[:space:]]\+\(https\?://[^ ]*/debian\)/\?[[:space:]].*|\1|p' \
           /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
security=${mirror%/debian}/debian-security

# The processes whose root is the chroot, or the one that debootstrap is making.
processes_inside() {
  local link pid
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    case $(readlink "$link" 2>/dev/null) in "$root" | "$root.new") echo "$pid" ;; esac
  done
  return 0
}

# The mounts at or under either, deepest first.
mounts_inside() {
  awk -v root="$root" '$5 == root || $5 == root ".new" || index($5, root "/") == 1 || index($5, root ".new/") == 1 {
    print $5 }' /proc/self/mountinfo | sort -r
}

cleanup() {
  local signal pids mount
  for signal in TERM KILL; do
    pids=$(processes_inside)
    [ -z "$pids" ] && break
    echo "Ending what still runs in the chroot: ${pids//$'\n'/ }" >&2
    # shellcheck disable=SC2086 # one pid a word
    kill -s "$signal" $pids 2>/dev/null || true
    for _ in $(seq 50); do
      [ -z "$(processes_inside)" ] && break
      sleep 0.1
    done
  done
  for mount in $(mounts_inside); do
    umount "$mount" || umount --lazy "$mount"
  done
  if [ -n "$(mounts_inside)" ]; then echo "mounts left under $root" >&2; return 1; fi
}
# Runs COMMAND... in the background and waits for it, so that a signal to this script
# is taken at once, and ends it too, rather than once COMMAND is done.
background=
in_background() {
  "$@" &
  background=$!
  wait "$background"
}
trap cleanup EXIT
trap '[ -z "$background" ] || kill "$background" 2>/dev/null; exit 130' INT TERM HUP
cleanup

if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf --one-file-system "$root" "$root.new"
  echo "Making a Debian 13 chroot from $mirror in $root"
  in_background debootstrap --variant=minbase trixie "$root.new" "$mirror"
  cat >"$root.new/etc/apt/sources.list" <<SOURCES
deb $mirror trixie main
deb $mirror trixie-updates main
deb $security trixie-security main
SOURCES
  # What the tests need is installed into it by install-deps.sh; nothing recommended.
  echo 'APT::Install-Recommends "false";' >"$root.new/etc/apt/apt.conf.d/90no-recommends"
  # Packages that bring a daemon (D-Bus, RTKit) start none: the tests start their own.
  printf '#!/bin/sh\nexit 101\n' >"$root.new/usr/sbin/policy-rc.d"
  chmod +x "$root.new/usr/sbin/policy-rc.d"
  mv "$root.new" "$root"
fi
# Written as files of the chroot's own, never through a link of its to a host path.
cp --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
# D-Bus and PipeWire name the machine by its id.
if [ -L "$root/etc/machine-id" ] || [ ! -s "$root/etc/machine-id" ]; then
  rm -f "$root/etc/machine-id"
  tr -d - </proc/sys/kernel/random/uuid >"$root/etc/machine-id"
fi

# The chroot's root a mount of its own, as a tool that makes a mount namespace (unshare)
# needs it to be; private, as are the binds, so that what is mounted on them is not also
# mounted on the host's.
mount --bind --make-private "$root" "$root"
mount -t proc proc "$root/proc"
mount --bind --make-private /sys "$root/sys"
mount --bind --make-private /dev "$root/dev"
mount --bind --make-private /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
mount -t tmpfs -o mode=755 run "$root/run"
mount -t tmpfs -o mode=1777 tmp "$root/tmp"

source_inside=/root/orvessa
rm -rf --one-file-system "${root:?}$source_inside"
mkdir -p "$root$source_inside"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"; done |
  tar --null --files-from=- -cf - | tar -xf - -C "$root$source_inside"

# Runs COMMAND in the checkout inside.
run_inside() {
  in_background chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" \
    bash -c "cd $source_inside && $1"
}
echo "Debian $(cat "$root/etc/debian_version") in $root"
# A run ended while dpkg installed leaves the chroot's packages to be configured first.
run_inside "dpkg --configure -a && bash scripts/install-deps.sh --tests"
run_inside "cmake --preset dev"
run_inside "cmake --build build -j $jobs"
run_inside "ctest --test-dir build --output-on-failure -j $jobs$ctest_arguments"

# SPDX-License-Identifier: MIT
# Sourced by scripts/lib/wine-session.sh. Runs Debian's 32-bit Wine where the kernel runs no
# 32-bit code: its loader under user-mode QEMU (qemu-i386 of Debian 13's qemu-user, 10 or
# newer: Debian 12's 7.2 cannot reserve Wine's address space), with WINELOADERNOEXEC=1 so
# that it does not start itself again. Wine starts every further 32-bit process as
# "/usr/lib/wine/wine-preloader /usr/lib/wine/wine ARGS" (or, where that is missing, the
# loader itself), so each loader here runs in a mount namespace of its own where
# /usr/lib/wine is a copy of it whose wine-preloader is a script calling QEMU: every
# child of the session starts through QEMU too. Nothing changes outside that namespace
# and the cache; no binfmt entry is made.
#
# emulated_wine_loader BITS sets up what is missing in the cache, checks that QEMU runs
# the 32-bit loader, and prints the loader for BITS-bit programs that runs in that
# namespace (for 64, the native wine64 in it, which is what makes a prefix's 32-bit
# half, and sets it up under QEMU). The cache, .cache/wine32-emulated of the
# checkout or ORVESSA_WINE32_CACHE, holds qemu-i386 alone (fetched once with apt-get
# download against Debian 13's archive, into lists of its own, and unpacked with
# dpkg-deb -x), the copy of /usr/lib/wine (made again when Wine's files change) and
# the two loaders.

wine32_cache=${ORVESSA_WINE32_CACHE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/.cache/wine32-emulated}

# Fetches qemu-i386 into the cache.
fetch_qemu_i386() {
  local fetch
  fetch=$(mktemp -d "$wine32_cache/fetch.XXXXXX")
  mkdir -p "$fetch/lists/partial" "$fetch/archives/partial"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main" \
    >"$fetch/sources.list"
  local apt=(-q -o Dir::Etc::sourcelist="$fetch/sources.list" -o Dir::Etc::sourceparts=-
    -o Dir::State::Lists="$fetch/lists" -o Dir::Cache="$fetch" -o Dir::Cache::archives="$fetch/archives"
    -o APT::Architectures::=amd64 -o APT::Sandbox::User=root -o Debug::NoLocking=1)
  echo "fetching qemu-user from Debian 13 for the 32-bit Wine" >&2
  if apt-get "${apt[@]}" update >"$fetch/apt.log" 2>&1 &&
    (cd "$fetch" && apt-get "${apt[@]}" download qemu-user) >>"$fetch/apt.log" 2>&1 &&
    dpkg-deb -x "$fetch"/qemu-user_*.deb "$fetch/unpacked" &&
    "$fetch/unpacked/usr/bin/qemu-i386" --version | grep -qE 'version ([1-9][0-9]+)\.'; then
    mv "$fetch/unpacked/usr/bin/qemu-i386" "$wine32_cache/qemu-i386"
    rm -rf "$fetch"
    return 0
  fi
  cat "$fetch/apt.log" >&2
  rm -rf "$fetch"
  echo "qemu-i386 10 or newer could not be had from Debian 13's archive" >&2
  return 1
}

# Copies /usr/lib/wine into the cache with a wine-preloader that calls QEMU, when Wine's
# files have changed since the last copy.
copy_wine_libraries() {
  local stamp
  stamp=$(cat /usr/lib/wine/* | md5sum)
  [ "$(cat "$wine32_cache/lib-wine.stamp" 2>/dev/null)" = "$stamp" ] && return 0
  local copy
  copy=$(mktemp -d "$wine32_cache/lib-wine.XXXXXX")
  cp -a /usr/lib/wine/. "$copy/"
  cat >"$copy/wine-preloader" <<EOF
#!/bin/sh
# Called by Wine as "wine-preloader /usr/lib/wine/wine ARGS": the 32-bit loader through QEMU.
WINELOADERNOEXEC=1 exec "$wine32_cache/qemu-i386" "\$@"
EOF
  chmod 755 "$copy" "$copy/wine-preloader"
  rm -rf "$wine32_cache/lib-wine"
  mv "$copy" "$wine32_cache/lib-wine"
  echo "$stamp" >"$wine32_cache/lib-wine.stamp"
}

# Writes the loader for BITS-bit programs: outside the namespace it enters one (root
# may; any other user through a user namespace of its own, mapped to itself, keeping the
# right to mount in it) and starts itself again there.
write_emulated_loader() {
  local bits=$1 start='/usr/lib/wine/wine-preloader /usr/lib/wine/wine'
  [ "$bits" = 64 ] && start=/usr/lib/wine/wine64
  # (The 32-bit loader answers --version only when it does not start itself again.)
  local version="exec $start --version"
  [ "$bits" = 32 ] && version="exec \"$wine32_cache/qemu-i386\" /usr/lib/wine/wine --version"
  cat >"$wine32_cache/wine$bits.new" <<EOF
#!/bin/sh
# Wine's $bits-bit loader where every 32-bit process of Wine runs under QEMU.
[ "\$*" = --version ] && $version
if ! grep -qs qemu-i386 /usr/lib/wine/wine-preloader; then
  user=
  [ "\$(id -u)" -eq 0 ] || user="--map-current-user --keep-caps"
  exec unshare --mount --propagation private \$user -- \\
    /bin/sh -c 'mount --bind "$wine32_cache/lib-wine" /usr/lib/wine && exec "\$@"' sh "\$0" "\$@"
fi
exec $start "\$@"
EOF
  chmod 755 "$wine32_cache/wine$bits.new"
  mv "$wine32_cache/wine$bits.new" "$wine32_cache/wine$bits"  # whole, for any that run it meanwhile
}

emulated_wine_loader() {
  mkdir -p "$wine32_cache"
  (
    flock 9
    [ -x "$wine32_cache/qemu-i386" ] || fetch_qemu_i386 || exit 1
    copy_wine_libraries
    write_emulated_loader 32
    write_emulated_loader 64
  ) 9>"$wine32_cache/.lock" || return 1
  "$wine32_cache/wine$1" --version >/dev/null 2>&1 || return 1
  echo "$wine32_cache/wine$1"
}

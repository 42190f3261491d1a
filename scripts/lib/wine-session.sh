# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the Windows builds under Wine.
# wine_loader BITS prints the Wine loader that runs BITS-bit (32 or 64) programs, if this
# machine can run it: Debian's `wine` command picks the 32-bit loader whenever wine32 is
# installed, which cannot start where the kernel runs no 32-bit code. There (or with
# ORVESSA_WINE32=emulated) both loaders are those of scripts/lib/wine32-emulated.sh, which
# run the 32-bit side under QEMU. Returns 1 where neither way runs.
# wine32_emulated tells whether the 32-bit side runs under QEMU.
# heard_windows_bits prints the bits of the Windows build to run: 32, the one that ships,
# wherever either way runs it; else 64, saying so on stderr.
# start_wine_session WORK makes a Wine prefix under WORK, without the .NET and HTML
# engines (which it would offer to download), and boots it on a server that stays up
# until stop_wine_session: the session that makes a prefix lacks some of the system's
# services (the sound output's COM objects do not start in it), so it is ended and a new
# one booted. Exports WINEPREFIX and WINEDEBUG.

source "$(dirname "${BASH_SOURCE[0]}")/wine32-emulated.sh"

wine32_emulated() {
  [ "${ORVESSA_WINE32:-}" = emulated ] && return 0
  [ -x /usr/lib/wine/wine ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1
}

wine_loader() {
  local loader=/usr/lib/wine/wine
  [ "$1" = 64 ] && loader=/usr/lib/wine/wine64
  if wine32_emulated; then
    emulated_wine_loader "$1"
    return
  fi
  "$loader" --version >/dev/null 2>&1 || return 1
  echo "$loader"
}

heard_windows_bits() {
  if wine_loader 32 >/dev/null; then
    echo 32
  else
    echo "no 32-bit Windows program runs here, not even under QEMU: the 64-bit build runs" >&2
    echo 64
  fi
}

start_wine_session() {
  local loader
  loader=$(wine_loader 64) || { echo "Wine cannot run here" >&2; return 1; }
  export WINEPREFIX=$1/wine WINEDEBUG=-all
  WINEDLLOVERRIDES="mscoree,mshtml=" "$loader" wineboot --init >/dev/null 2>&1 </dev/null
  wineserver --wait
  wineserver -p
  "$loader" wineboot >/dev/null 2>&1 </dev/null
  # A program that crashes fails at once, rather than wait under Wine's debugger: 32-bit
  # programs read the setting from the registry's 32-bit view.
  local view
  for view in 64 32; do
    "$loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
      /reg:$view >/dev/null 2>&1 </dev/null
  done
}

stop_wine_session() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
}

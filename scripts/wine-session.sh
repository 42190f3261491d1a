# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the Windows builds under Wine.
# wine_loader BITS prints the Wine loader that runs BITS-bit (32 or 64) programs, if this
# machine can run it: Debian's `wine` command picks the 32-bit loader whenever wine32 is
# installed, which cannot start where the kernel runs no 32-bit code. Returns 1 otherwise.
# start_wine_session WORK makes a Wine prefix under WORK, without the .NET and HTML
# engines (which it would offer to download), and boots it on a server that stays up
# until stop_wine_session: the session that makes a prefix lacks some of the system's
# services (the sound output's COM objects do not start in it), so it is ended and a new
# one booted. Exports WINEPREFIX and WINEDEBUG.

wine_loader() {
  local loader=/usr/lib/wine/wine
  [ "$1" = 64 ] && loader=/usr/lib/wine/wine64
  [ -x "$loader" ] && "$loader" --version >/dev/null 2>&1 || return 1
  echo "$loader"
}

start_wine_session() {
  local loader
  loader=$(wine_loader 64) || { echo "Wine cannot run here" >&2; return 1; }
  export WINEPREFIX=$1/wine WINEDEBUG=-all
  WINEDLLOVERRIDES="mscoree,mshtml=" "$loader" wineboot --init >/dev/null 2>&1 </dev/null
  wineserver --wait
  wineserver -p
  "$loader" wineboot >/dev/null 2>&1 </dev/null
  # A program that crashes fails at once, rather than wait under Wine's debugger.
  "$loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
    >/dev/null 2>&1 </dev/null
}

stop_wine_session() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
}

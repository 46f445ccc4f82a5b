#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine: the emulator of the Windows
# build's tests. The prefix lives in the build tree unless WINEPREFIX is set;
# Mono and Gecko are not wanted, and Wine's own chatter is silenced.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/windows-cross/wine-prefix}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEDEBUG=${WINEDEBUG:--all}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi
exec wine "$@"

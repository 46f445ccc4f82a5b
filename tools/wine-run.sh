#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine: the emulator of the Windows
# build's tests. The prefix lives in the build tree unless WINEPREFIX is set;
# Mono and Gecko are not wanted, and Wine's own chatter is silenced.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/windows-cross/wine-prefix}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEDEBUG=${WINEDEBUG:--all}
# The first run makes the prefix (about 700 MB, a minute); tests started in
# parallel wait for it.
if [ ! -f "$WINEPREFIX/.quillo-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.quillo-ready" ]; then
      wineboot --init >/dev/null 2>&1
      wineserver --wait
      touch "$WINEPREFIX/.quillo-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Wine draws through an X server; without one, a virtual one for this run.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$0" "$@"
fi
if [ -t 1 ] && [ -t 2 ]; then
  exec wine "$@"
fi
# The first program of a Wine session starts helper processes that inherit
# its stdout and stderr and live until the session ends; whoever reads those
# pipes (ctest) would wait for them. The program's output goes through files.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# A program that ran prints something (a test program always does): a
# failure with no output at all is Wine failing to start it, seen now and then
# on a busy machine, and it is started again.
for attempt in 1 2 3; do
  status=0
  wine "$@" >"$out" 2>"$err" || status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 3 ]; then
    break
  fi
  echo "wine-run: wine exited with status $status and printed nothing; starting it again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"

#!/usr/bin/env bash
# Checks a Linux build of the OBS module's dynamic symbols against the lists
# the other platforms' builds are made from: it must export exactly the names
# in obs/exports.txt, and, given the libobs it was linked with, take from
# libobs exactly the functions in obs/libobs-imports.txt (the list the
# Windows import library and the arm64 and macOS stand-ins are made from, so
# it cannot fall behind the code).
# Usage: tools/check/obs-symbols.sh quillo-mosaic.so [libobs.so]
# (READELF names the target's readelf for a cross-built module.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
module=$1
libobs=${2:-}
readelf=${READELF:-readelf}
names() { grep -v '^#' "$1" | grep . | sort; }
# NAME of every dynamic symbol whose section column matches PATTERN.
symbols() {
  "$readelf" --dyn-syms -W "$1" |
    awk -v ndx="$2" '$4 ~ /^(FUNC|OBJECT)$/ && $5 == "GLOBAL" && $7 ~ ndx {sub(/@.*/, "", $8); print $8}' |
    sort -u
}

status=0
# differ WHAT ACTUAL WANTED: one line for each side's surplus.
differ() {
  local extra missing
  extra=$(comm -23 <(echo "$2") <(echo "$3") | grep . || true)
  missing=$(comm -13 <(echo "$2") <(echo "$3") | grep . || true)
  if [ -n "$extra" ]; then
    echo "$1 beyond the list: $(paste -sd" " <<<"$extra")" >&2
    status=1
  fi
  if [ -n "$missing" ]; then
    echo "$1 missing from the module: $(paste -sd" " <<<"$missing")" >&2
    status=1
  fi
}

exported=$(symbols "$module" '^[0-9]+$')
differ "exports" "$exported" "$(names "$here/../../obs/exports.txt")"
echo "exports: $(wc -l <<<"$exported") as listed in obs/exports.txt"
if [ -n "$libobs" ]; then
  taken=$(comm -12 <(symbols "$module" '^UND$') <(symbols "$libobs" '^[0-9]+$'))
  differ "libobs functions taken" "$taken" "$(names "$here/../../obs/libobs-imports.txt")"
  echo "libobs functions taken: $(wc -l <<<"$taken") as listed in obs/libobs-imports.txt"
fi
exit $status

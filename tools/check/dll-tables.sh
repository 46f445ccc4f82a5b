#!/usr/bin/env bash
# Checks a Windows plugin DLL's tables: it must export exactly plugMain and
# SetLogCallback, undecorated, and import only DLLs every Windows has (no
# MinGW runtime, no GLEW or Highway DLL to ship beside it).
# Usage: tools/check/dll-tables.sh QuilloMosaic.dll
set -euo pipefail
dll=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
allowed_imports='^(kernel32|msvcrt|opengl32|user32|gdi32|advapi32|ws2_32|shell32|ole32)\.dll$'

listing=$("$objdump" -p "$dll")

# The export table's name list: "[ordinal] name" lines after its heading.
exports=$(printf '%s\n' "$listing" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')
imports=$(printf '%s\n' "$listing" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' |
  tr '[:upper:]' '[:lower:]' | sort -u)

status=0
if [ "$exports" != "SetLogCallback plugMain " ]; then
  echo "unexpected exports: ${exports:-none} (want plugMain and SetLogCallback)" >&2
  status=1
fi
while read -r name; do
  [ -n "$name" ] || continue
  if ! [[ $name =~ $allowed_imports ]]; then
    echo "non-system import: $name" >&2
    status=1
  fi
done <<<"$imports"
echo "exports: $exports"
echo "imports: $(paste -sd" " <<<"$imports")"
exit $status

#!/usr/bin/env bash
# Checks a Windows plugin DLL's tables: it must export exactly the host's
# entry points, undecorated (the FFGL DLL: plugMain and SetLogCallback), and
# import only DLLs every Windows has (no MinGW runtime, no GLEW or Highway
# DLL to ship beside it), besides the host's own DLL where one is named: the
# OBS module imports obs.dll, exactly the functions its list names.
# Usage: tools/check/dll-tables.sh QuilloMosaic.dll
#        tools/check/dll-tables.sh quillo-mosaic.dll --exports obs/exports.txt \
#          --host-dll obs.dll obs/libobs-imports.txt
# (Lists: one name a line, # for comments.)
set -euo pipefail
dll=$1
shift
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
allowed_imports='^(kernel32|msvcrt|opengl32|user32|gdi32|advapi32|ws2_32|shell32|ole32)\.dll$'
want_exports="SetLogCallback plugMain "
host_dll=
host_functions=
names() { grep -v '^#' "$1" | grep . | sort; }
while [ $# -gt 0 ]; do
  case $1 in
    --exports) want_exports=$(names "$2" | tr '\n' ' '); shift 2 ;;
    --host-dll) host_dll=$(tr '[:upper:]' '[:lower:]' <<<"$2"); host_functions=$(names "$3")
                shift 3 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

listing=$("$objdump" -p "$dll")

# The export table's name list: "[ordinal] name" lines after its heading.
exports=$(printf '%s\n' "$listing" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')
imports=$(printf '%s\n' "$listing" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' |
  tr '[:upper:]' '[:lower:]' | sort -u)

status=0
if [ "$exports" != "$want_exports" ]; then
  echo "unexpected exports: ${exports:-none} (want ${want_exports% })" >&2
  status=1
fi
while read -r name; do
  [ -n "$name" ] || continue
  if [ -n "$host_dll" ] && [ "$name" = "$host_dll" ]; then
    continue
  fi
  if ! [[ $name =~ $allowed_imports ]]; then
    echo "non-system import: $name" >&2
    status=1
  fi
done <<<"$imports"
if [ -n "$host_dll" ]; then
  # The functions under the host DLL's heading: "vma hint name" lines up to
  # the blank line that ends its block.
  taken=$(printf '%s\n' "$listing" |
    awk -v dll="$host_dll" 'tolower($0) ~ "dll name: " dll "$" {on = 1; next}
                            on && /^[[:space:]]*$/ {on = 0}
                            on && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' | sort)
  if [ -z "$taken" ]; then
    echo "imports nothing from $host_dll" >&2
    status=1
  fi
  extra=$(comm -23 <(echo "$taken") <(echo "$host_functions") | grep . || true)
  unused=$(comm -13 <(echo "$taken") <(echo "$host_functions") | grep . || true)
  if [ -n "$extra" ]; then
    echo "imports from $host_dll beyond its list: $(paste -sd" " <<<"$extra")" >&2
    status=1
  fi
  if [ -n "$unused" ]; then
    echo "listed for $host_dll but not imported: $(paste -sd" " <<<"$unused")" >&2
    status=1
  fi
  echo "$host_dll: $(wc -l <<<"$taken") functions, as listed"
fi
echo "exports: $exports"
echo "imports: $(paste -sd" " <<<"$imports")"
exit $status

#!/usr/bin/env bash
# Checks the release archive's quillo-render: it needs no library beside the
# C and C++ runtimes and those of the Debian packages INSTALL.txt names, and,
# when it is for this machine, it starts and loads the module beside it.
# Usage: tools/check/render-tool.sh QUILLO-RENDER INSTALL.TXT
# (READELF names the target's readelf for a cross-built one.)
set -euo pipefail
tool=$1
install_text=$2
readelf=${READELF:-readelf}
runtime='libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux[-a-z0-9_]*\.so\.[0-9]+|libdl\.so\.2|libpthread\.so\.0'

# Each library of a package INSTALL.txt asks for, by its Debian name.
declare -A package_of=(
  [libEGL.so.1]=libegl1 [libOpenGL.so.0]=libopengl0 [libpng16.so.16]=libpng16-16
  [libavformat.so.59]=libavformat59 [libavcodec.so.59]=libavcodec59
  [libavdevice.so.59]=libavdevice59 [libavutil.so.57]=libavutil57 [libswscale.so.6]=libswscale6
  [libglfw.so.3]=libglfw3
)
asked=$(sed -n 's/^ *sudo apt-get install //p' "$install_text")
if [ -z "$asked" ]; then
  echo "$install_text names no packages to install" >&2
  exit 1
fi

status=0
needed=$("$readelf" -d "$tool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
for name in $needed; do
  if [[ $name =~ ^($runtime)$ ]]; then
    continue
  fi
  package=${package_of[$name]:-}
  if [ -z "$package" ]; then
    echo "not allowed: $name (needed by quillo-render)" >&2
    status=1
  elif ! [[ " $asked " == *" $package "* ]]; then
    echo "INSTALL.txt does not ask for $package, which has $name" >&2
    status=1
  fi
done
echo "quillo-render needs:" $needed
if [ $status -ne 0 ]; then
  exit $status
fi

# Run only a tool of this machine: it must start and find the module beside it.
if [ "$("$readelf" -h "$tool" | sed -n 's/^ *Machine: *//p')" = \
     "$(readelf -h /bin/sh | sed -n 's/^ *Machine: *//p')" ]; then
  "$tool" --help > /dev/null
  folder=$(cd "$(dirname "$tool")" && pwd)
  still=$(mktemp -d)
  trap 'rm -rf "$still"' EXIT
  # A grey 64x64 RGB picture to render.
  python3 - "$still/in.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\x80" * 64 * 3 for _ in range(64))
header = struct.pack(">IIBBBBB", 64, 64, 8, 2, 0, 0, 0)
with open(sys.argv[1], "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
              + chunk(b"IEND", b""))
PY
  (cd "$still" && "$folder/quillo-render" in.png -o out.png --frames 1 --fast --quiet)
  test -s "$still/out.png"
  # The module it loaded is the one beside it: with an empty file there in a
  # copy of the folder, it fails on that file.
  cp -r "$folder" "$still/copy"
  : > "$still/copy/QuilloMosaic.so"
  if (cd "$still" && copy/quillo-render in.png -o again.png --frames 1 --fast --quiet) \
       2> "$still/errors"; then
    echo "quillo-render did not load the module beside it" >&2
    exit 1
  fi
  if ! grep -qF "$still/copy/QuilloMosaic.so" "$still/errors"; then
    echo "quillo-render did not load the module beside it:" "$(cat "$still/errors")" >&2
    exit 1
  fi
  echo "quillo-render ran with the QuilloMosaic.so beside it"
fi

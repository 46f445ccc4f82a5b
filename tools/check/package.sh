#!/usr/bin/env bash
# Checks a release archive: exactly the files a VJ should get, in one folder
# named like the archive, and a module that passes the platform's own check
# (dependencies on Linux, export and import tables on Windows, the bundle
# check on macOS).
# Usage: tools/check/package.sh QuilloMosaic-<version>-<platform>-<arch>.zip
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
archive=$1
name=$(basename "$archive" .zip)
if ! [[ $name =~ ^QuilloMosaic-[0-9]+(\.[0-9]+)+-(linux|windows|macos)-(x86_64|arm64|universal)$ ]]; then
  echo "unexpected archive name: $name.zip" >&2
  exit 1
fi
platform=${BASH_REMATCH[2]}

case $platform in
  linux) module=(QuilloMosaic.so frei0r/quillo_mosaic.so quillo-render)
         licences=(licenses/GLEW.txt licenses/Highway.txt) ;;
  windows) module=(QuilloMosaic.dll)
           licences=(licenses/GLEW.txt licenses/Highway.txt licenses/MinGW-w64.txt) ;;
  macos) module=(QuilloMosaic.bundle/Contents/Info.plist
                 QuilloMosaic.bundle/Contents/MacOS/QuilloMosaic)
         licences=(licenses/GLEW.txt licenses/Highway.txt) ;;
esac
expected=$(for file in "${module[@]}" NOTICE.md INSTALL.txt "${licences[@]}"; do
  echo "$name/$file"
done | sort)
# Files only: zip lists folders as entries ending in a slash.
actual=$(unzip -Z1 "$archive" | grep -v '/$' | sort)

status=0
while read -r file; do
  echo "missing: $file" >&2
  status=1
done < <(comm -23 <(echo "$expected") <(echo "$actual") | grep .)
while read -r file; do
  echo "extra: $file" >&2
  status=1
done < <(comm -13 <(echo "$expected") <(echo "$actual") | grep .)
if [ $status -ne 0 ]; then
  exit $status
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$archive" -d "$work"
case $platform in
  linux) bash "$here/so-deps.sh" "$work/$name/QuilloMosaic.so"
         bash "$here/so-deps.sh" "$work/$name/frei0r/quillo_mosaic.so"
         bash "$here/frei0r-exports.sh" "$work/$name/frei0r/quillo_mosaic.so"
         bash "$here/render-tool.sh" "$work/$name/quillo-render" "$work/$name/INSTALL.txt" ;;
  windows) bash "$here/dll-tables.sh" "$work/$name/QuilloMosaic.dll" ;;
  macos) python3 "$here/macos_bundle.py" "$work/$name/QuilloMosaic.bundle" ;;
esac
echo "$name.zip: $(echo "$actual" | wc -l) files as expected"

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

# The OBS module in obs/, as OBS lays out a plugin on the platform: the
# module, its data (the repository's obs/data, file for file) with its
# licence, and its INSTALL.txt.
obs_data=$(cd "$here/../../obs/data" && find . -type f | sed 's|^\./||' | sort)
# obs_files MODULE DATA-FOLDER LICENCE-FOLDER
obs_files() {
  local file
  echo "obs/$1"
  for file in $obs_data; do echo "$2/$file"; done
  echo "$3/NOTICE.md"
  echo "$3/COPYING"
  echo obs/INSTALL.txt
}
case $platform in
  linux) module=(QuilloMosaic.so frei0r/quillo_mosaic.so quillo-render)
         obs_module=obs/quillo-mosaic/bin/64bit/quillo-mosaic.so
         mapfile -t obs < <(obs_files quillo-mosaic/bin/64bit/quillo-mosaic.so \
                                      obs/quillo-mosaic/data obs/quillo-mosaic)
         licences=(licenses/GLEW.txt licenses/Highway.txt) ;;
  windows) module=(QuilloMosaic.dll)
           obs_module=obs/obs-plugins/64bit/quillo-mosaic.dll
           mapfile -t obs < <(obs_files obs-plugins/64bit/quillo-mosaic.dll \
                                        obs/data/obs-plugins/quillo-mosaic \
                                        obs/data/obs-plugins/quillo-mosaic)
           licences=(licenses/GLEW.txt licenses/Highway.txt licenses/MinGW-w64.txt) ;;
  macos) module=(QuilloMosaic.bundle/Contents/Info.plist
                 QuilloMosaic.bundle/Contents/MacOS/QuilloMosaic)
         obs_module=obs/quillo-mosaic.plugin
         mapfile -t obs < <(obs_files quillo-mosaic.plugin/Contents/MacOS/quillo-mosaic \
                                      obs/quillo-mosaic.plugin/Contents/Resources \
                                      obs/quillo-mosaic.plugin/Contents/Resources)
         obs+=(obs/quillo-mosaic.plugin/Contents/Info.plist)
         licences=(licenses/GLEW.txt licenses/Highway.txt) ;;
esac
expected=$(for file in "${module[@]}" "${obs[@]}" NOTICE.md INSTALL.txt "${licences[@]}"; do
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
         bash "$here/render-tool.sh" "$work/$name/quillo-render" "$work/$name/INSTALL.txt"
         # The OBS module needs libobs beside the FFGL module's libraries,
         # and what libobs loads is OBS's business, not the module's.
         libobs=/usr/lib/$(uname -m)-linux-gnu/libobs.so.0
         bash "$here/so-deps.sh" "$work/$name/$obs_module" 'libobs\.so\.0' "$libobs"
         # The libobs functions taken, by name, where this machine has a
         # libobs to read them from (its names are those of every build).
         bash "$here/obs-symbols.sh" "$work/$name/$obs_module" \
           $([ -e "$libobs" ] && echo "$libobs") ;;
  windows) bash "$here/dll-tables.sh" "$work/$name/QuilloMosaic.dll"
           bash "$here/dll-tables.sh" "$work/$name/$obs_module" --exports "$here/../../obs/exports.txt" \
             --host-dll obs.dll "$here/../../obs/libobs-imports.txt" ;;
  macos) python3 "$here/macos_bundle.py" "$work/$name/QuilloMosaic.bundle"
         python3 "$here/macos_bundle.py" --obs "$work/$name/$obs_module" ;;
esac
echo "$name.zip: $(echo "$actual" | wc -l) files as expected"

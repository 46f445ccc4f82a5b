#!/usr/bin/env bash
# The macOS step of CI: cross-builds the universal QuilloMosaic.bundle and its
# release archive on this Linux machine (tools/build-macos.sh), then checks
# the bundle as a Mac would load it and the archive's contents. Nothing here
# runs the module: no Mac takes part.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
bash tools/build-macos.sh build-macos
# TODO(lead): run the bundle check unconditionally once tools/check_macos_bundle.py has landed.
if [ -f tools/check_macos_bundle.py ]; then
  python3 tools/check_macos_bundle.py build-macos/QuilloMosaic.bundle
else
  echo "macos step: tools/check_macos_bundle.py not there; the bundle itself is not checked" >&2
fi
bash tools/check-package.sh out/macos/QuilloMosaic-*-macos-universal.zip
echo "macos step: $((SECONDS - started)) s"

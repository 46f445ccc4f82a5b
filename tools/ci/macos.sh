#!/usr/bin/env bash
# The macOS step of CI: cross-builds the universal QuilloMosaic.bundle and its
# release archive on this Linux machine (tools/build-macos.sh), then checks
# the bundle as a Mac would load it and the archive's contents. Nothing here
# runs the module: no Mac takes part.
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
bash tools/build-macos.sh build-macos
python3 tools/check/macos_bundle.py build-macos/QuilloMosaic.bundle
# The check's own tests: each plants one fault in a copy of this bundle.
python3 tests/macos/check_macos_bundle_test.py build-macos/QuilloMosaic.bundle
bash tools/check/package.sh out/macos/QuilloMosaic-*-macos-universal.zip
echo "macos step: $((SECONDS - started)) s"

#!/usr/bin/env bash
# The macOS step of CI: cross-builds the universal QuilloMosaic.bundle, the
# OBS plugin quillo-mosaic.plugin and their release archive on this Linux
# machine (tools/build-macos.sh), then checks the bundles as a Mac would
# load them and the archive's contents. Nothing here
# runs the module: no Mac takes part.
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
bash tools/build-macos.sh build-macos
python3 tools/check/macos_bundle.py build-macos/QuilloMosaic.bundle
python3 tools/check/macos_bundle.py --obs build-macos/quillo-mosaic.plugin
# The check's own tests: each plants one fault in a copy of this bundle.
python3 tests/macos/check_macos_bundle_test.py build-macos/QuilloMosaic.bundle
bash tools/check/package.sh out/macos/QuilloMosaic-*-macos-universal.zip
echo "macos step: $((SECONDS - started)) s"

#!/usr/bin/env bash
# The Windows step of CI: cross-builds QuilloMosaic.dll and the OBS module
# quillo-mosaic.dll with MinGW-w64, checks their export and import tables, runs the end-to-end tests against it
# and the network runtime's tests under Wine on a virtual X server (Mesa's
# llvmpipe behind Wine's WGL), and packs and checks the release archive.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/install/windows-deps.sh

started=$SECONDS
# The prefix is made before the tests start (about a minute, the first time).
tools/wine-run.sh cmd /c exit 0 >/dev/null 2>&1
# One Wine server for the whole step: left to itself it exits a few seconds
# after its last program and the next test starts a new one, a hand-over
# that a busy machine can make fail.
export WINEPREFIX=$PWD/build/windows-cross/wine-prefix
wineserver --wait
wineserver -p
trap 'wineserver -k || true' EXIT
# The endurance runs shortened, as under the sanitizers.
QUILLO_LIFECYCLE_CYCLES=100 QUILLO_SOAK_FRAMES=1000 \
  xvfb-run -a cmake --workflow --preset windows-cross
bash tools/check/dll-tables.sh build/windows-cross/QuilloMosaic.dll
# The OBS module: OBS's module interface out, exactly the listed libobs
# functions in from obs.dll (its import library is made from that list).
bash tools/check/dll-tables.sh build/windows-cross/obs/obs-plugins/64bit/quillo-mosaic.dll \
  --exports obs/exports.txt --host-dll obs.dll obs/libobs-imports.txt
# The release archive from the DLL just tested: the release-windows-x86_64
# workflow builds the same DLL (same toolchain, Release, same flags) without
# the tests, so packing this tree gives the same archive without building
# twice.
(cd build/windows-cross && cpack -G ZIP)
bash tools/check/package.sh build/windows-cross/package/QuilloMosaic-*-windows-x86_64.zip
echo "windows step: $((SECONDS - started)) s"

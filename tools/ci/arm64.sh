#!/usr/bin/env bash
# The arm64 step of CI: cross-builds the whole tree for aarch64 Linux (the
# plugin module, the frei0r filter and the OBS module against a stub libobs,
# the test host, every test) with warnings as errors and runs
# the tests under qemu's user-mode emulator, the GL ones on Mesa's llvmpipe
# for arm64. The exhaustive exp sweep takes a stride there (the preset's
# QUILLO_EXP_SWEEP_STRIDE); the endurance runs are shortened as under the
# sanitizers. Then it packs and checks the arm64 release archive.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/install/arm64-deps.sh

started=$SECONDS
QUILLO_LIFECYCLE_CYCLES=100 QUILLO_SOAK_FRAMES=1000 \
  cmake --workflow --preset arm64-cross
# The release archive from the module just tested: the release-linux-arm64
# workflow builds the same module (same toolchain, Release, same flags)
# without the tests, so packing this tree gives the same archive without
# building twice. readelf reads the arm64 module's dependencies.
(cd build/arm64-cross && cpack -G ZIP)
bash tools/check/package.sh build/arm64-cross/package/QuilloMosaic-*-linux-arm64.zip
echo "arm64 step: $((SECONDS - started)) s"

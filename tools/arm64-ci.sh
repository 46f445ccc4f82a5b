#!/usr/bin/env bash
# The arm64 step of CI: cross-builds the whole tree for aarch64 Linux (the
# plugin module, the test host, every test) with warnings as errors and runs
# the tests under qemu's user-mode emulator, the GL ones on Mesa's llvmpipe
# for arm64. The exhaustive exp sweep takes a stride there (the preset's
# QUILLO_EXP_SWEEP_STRIDE); the endurance runs are shortened as under the
# sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-arm64-deps.sh

started=$SECONDS
QUILLO_LIFECYCLE_CYCLES=100 QUILLO_SOAK_FRAMES=1000 \
  cmake --workflow --preset arm64-cross
echo "arm64 step: $((SECONDS - started)) s"

#!/usr/bin/env bash
# The Windows step of CI: cross-builds QuilloMosaic.dll with MinGW-w64,
# checks its export and import tables, and runs the end-to-end tests against
# it under Wine on a virtual X server (Mesa's llvmpipe behind Wine's WGL).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-windows-deps.sh

started=$SECONDS
# The prefix is made before the tests start (about a minute, the first time).
tools/wine-run.sh cmd /c exit 0 >/dev/null 2>&1
# The endurance runs shortened, as under the sanitizers.
QUILLO_LIFECYCLE_CYCLES=100 QUILLO_SOAK_FRAMES=1000 \
  xvfb-run -a cmake --workflow --preset windows-cross
bash tools/check-dll-tables.sh build/windows-cross/QuilloMosaic.dll
echo "windows step: $((SECONDS - started)) s"

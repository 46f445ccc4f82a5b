#!/usr/bin/env bash
# Installs what is needed, builds the plugin and quillo-render, and renders the
# bundled photo through the plugin at 120 bpm with "Beat Flip" on: PNG frames
# in out/quillo-demo/ and a contact sheet out/quillo-demo-sheet.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target QuilloMosaic quillo-render
mkdir -p out
"$build"/host/quillo-render samples/astronaut.png -o out/quillo-demo \
  --frames 120 --fps 30 --bpm 120 --param "Beat Flip=on" \
  --sheet out/quillo-demo-sheet.png

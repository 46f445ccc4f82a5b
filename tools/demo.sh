#!/usr/bin/env bash
# Installs what is needed, builds the plugin and quillo-render, and plays the
# bundled photo through the plugin for four seconds at 120 bpm with
# "Beat Flip" on: an H.264 video out/quillo-demo.mp4 and a contact sheet
# out/quillo-demo-sheet.png, replacing those of an earlier run (-y).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash tools/install/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target QuilloMosaic quillo-render
"$build"/host/quillo-render samples/astronaut.png -o out/quillo-demo.mp4 \
  --seconds 4 --fps 30 --bpm 120 --param "Beat Flip=on" \
  --sheet out/quillo-demo-sheet.png -y

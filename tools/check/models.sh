#!/usr/bin/env bash
# Re-runs the model converter into a temporary folder and fails when its output
# differs from the committed sources in fx/nn/models/. Skips (exit 0) when the
# npm registry cannot be reached, since the published models come from there.
set -euo pipefail
cd "$(dirname "$0")/../.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
python3 tools/convert-models.py --out "$scratch" >/dev/null || status=$?
if [ "$status" -eq 3 ]; then
  echo "check_models: SKIPPED, the npm registry cannot be reached"
  exit 0
elif [ "$status" -ne 0 ]; then
  echo "check_models: FAILED, the converter stopped (status $status)"
  exit 1
fi

differ=0
for generated in "$scratch"/*; do
  committed="fx/nn/models/$(basename "$generated")"
  if ! cmp -s "$generated" "$committed"; then
    echo "check_models: $committed differs from a fresh conversion"
    diff -u "$committed" "$generated" | head -20 || true
    differ=1
  fi
done
if [ "$differ" -ne 0 ]; then
  echo "check_models: FAILED; run tools/convert-models.py and commit the result"
  exit 1
fi
echo "check_models: generated sources match the published models"

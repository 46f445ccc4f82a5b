#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time from the
# committed seeds: the queries, the host calls, and the host calls with GL
# state left behind before each one.
# Usage: bash tools/fuzz.sh [seconds-for-queries] [seconds-for-host] [seconds-for-leftovers] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
query_seconds=${1:-60}
host_seconds=${2:-120}
leftover_seconds=${3:-60}
build=${4:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -DQUILLO_FUZZ=ON -DQUILLO_SANITIZE=address,undefined \
  -DQUILLO_WERROR=ON -DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillo-fuzz-queries quillo-fuzz-host \
  quillo-fuzz-host-leftovers

export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
# As in CI's sanitizer job: no tracking of dynamic thread-local storage.
export ASAN_OPTIONS="intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in queries host; do
  mkdir -p "$work/$target"
  cp tests/fuzz/corpus/"$target"/* "$work/$target"/ 2>/dev/null || true
done
"$build"/tests/fuzz/quillo-fuzz-queries "$work/queries" -max_total_time="$query_seconds" \
  -max_len=512 -print_final_stats=1 -artifact_prefix="$work/" 2>&1 | tail -12
"$build"/tests/fuzz/quillo-fuzz-host "$work/host" -max_total_time="$host_seconds" \
  -max_len=512 -print_final_stats=1 -artifact_prefix="$work/" 2>&1 | tail -12
# The host seeds again: the leftover bits are read from the same bytes.
mkdir -p "$work/leftovers"
cp "$work/host"/* "$work/leftovers"/ 2>/dev/null || true
"$build"/tests/fuzz/quillo-fuzz-host-leftovers "$work/leftovers" \
  -max_total_time="$leftover_seconds" -max_len=512 -print_final_stats=1 \
  -artifact_prefix="$work/" 2>&1 | tail -12

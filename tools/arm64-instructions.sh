#!/usr/bin/env bash
# Counts the arm64 instructions one run of each network executes, with no
# arm64 machine: qemu-aarch64 (Debian's qemu-user; the static build cannot
# load plugins) runs the program with the instruction-counting TCG plugin of
# qemu's own tests (tests/plugin/insn.c), built here from the qemu source
# package against its qemu-plugin.h. Three programs are counted:
#   ours, GCC   quillo-nn of the CI arm64 build (preset arm64-cross, GCC 12)
#   ours, clang quillo-nn built by zig's clang with the macOS arm64 slice's
#               flags and processor (cmake/zig-aarch64-linux.cmake): the code
#               a Mac runs, for Linux
#   XNNPACK     Debian's arm64 libXNNPACK (unpacked into a folder of its own,
#               as it does not install beside the amd64 one) running the graph
#               bench/xnnpack_graph.cpp builds from the same descriptor
# Each figure is (count of 15 runs - count of 5 runs) / 10, one thread, the
# input quillo-nn bench uses: loading, the warm-up run and exit cancel.
# --functions N adds the N hottest functions of each program, counted per
# block by tools/qemu/block-counts.c the same way. docs/performance.md says
# what the counts mean and how far they can be trusted.
# Usage: bash tools/arm64-instructions.sh [--functions N] [square|landscape|face ...]
#        (default: square landscape)
set -euo pipefail
cd "$(dirname "$0")/.."

functions=0
networks=()
while [ $# -gt 0 ]; do
  case $1 in
    --functions)
      functions=${2:?--functions needs a count}
      shift 2
      ;;
    square | landscape | face)
      networks+=("$1")
      shift
      ;;
    *)
      echo "usage: bash tools/arm64-instructions.sh [--functions N] [square|landscape|face ...]" >&2
      exit 2
      ;;
  esac
done
if [ ${#networks[@]} -eq 0 ]; then
  networks=(square landscape)
fi
short_runs=5
long_runs=15
jobs=$(($(nproc) < 4 ? $(nproc) : 4))

bash tools/install/arm64-deps.sh
bash tools/install/macos-deps.sh
bash tools/install/dep-sources.sh build/deps-src qemu
qemu=/usr/bin/qemu-aarch64
work=build/arm64-instructions
mkdir -p "$work"

# The plugins, against the plugin header of the emulator's own version.
qemu_src=$(compgen -G "build/deps-src/qemu-[0-9]*/" | head -n 1)
plugin_flags=(-O2 -fPIC -shared -I"${qemu_src%/}/include/qemu")
read -ra glib_flags <<<"$(pkg-config --cflags glib-2.0)"
gcc "${plugin_flags[@]}" "${glib_flags[@]}" -o "$work/libinsn.so" "${qemu_src%/}/tests/plugin/insn.c"
gcc "${plugin_flags[@]}" "${glib_flags[@]}" -Wall -Wextra -Werror -o "$work/libblock-counts.so" \
  tools/qemu/block-counts.c

# The counter's own check: a loop of two instructions run 1,000,000 times,
# after loading its count, then the two instructions of the exit call.
printf '%s\n' '.global _start' '_start: ldr x0, =1000000' '1: subs x0, x0, #1' 'b.ne 1b' \
  'mov x8, #93' 'svc #0' >"$work/loop.s"
aarch64-linux-gnu-as -o "$work/loop.o" "$work/loop.s"
aarch64-linux-gnu-ld -o "$work/loop" "$work/loop.o"
"$qemu" -plugin "$work/libinsn.so,inline=on" -d plugin -D "$work/loop.log" "$work/loop"
if ! grep -qx 'insns: 2000003' "$work/loop.log"; then
  echo "the counting plugin counts $(cat "$work/loop.log") for a loop of 2,000,003 instructions" >&2
  exit 1
fi

# Ours as CI builds it.
if [ ! -f build/arm64-cross/CMakeCache.txt ]; then
  cmake --preset arm64-cross >/dev/null
fi
cmake --build build/arm64-cross -j"$jobs" --target quillo-nn >/dev/null

# Ours as the Mac's compiler builds it.
if [ ! -f build/arm64-zig/CMakeCache.txt ]; then
  cmake -S . -B build/arm64-zig --toolchain cmake/zig-aarch64-linux.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQUILLO_WERROR=ON -DQUILLO_BUILD_PLUGIN=OFF \
    -DQUILLO_BUILD_HOST=OFF -DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_BENCH=OFF \
    -DQUILLO_VIDEO=OFF -DQUILLO_WINDOW=OFF >/dev/null
fi
cmake --build build/arm64-zig -j"$jobs" --target quillo-nn >/dev/null

# XNNPACK's arm64 libraries in a folder of their own, and the graph builder
# cross-built against them by GCC.
xnnpack=$PWD/$work/xnnpack
xnnpack_lib=$xnnpack/usr/lib/aarch64-linux-gnu
if [ ! -f "$xnnpack_lib/libXNNPACK.so.0" ]; then
  rm -rf "$work/debs" "$xnnpack"
  mkdir -p "$work/debs" "$xnnpack"
  (cd "$work/debs" && apt-get download -qq -o APT::Sandbox::User=root \
    libxnnpack0:arm64 libpthreadpool0:arm64 libcpuinfo0:arm64)
  for deb in "$work"/debs/*.deb; do
    dpkg-deb -x "$deb" "$xnnpack"
  done
fi
if [ ! -f build/arm64-xnnpack/CMakeCache.txt ]; then
  cmake -S . -B build/arm64-xnnpack --toolchain cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQUILLO_WERROR=ON -DQUILLO_BUILD_PLUGIN=OFF \
    -DQUILLO_BUILD_HOST=OFF -DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_BENCH=OFF \
    -DQUILLO_VIDEO=OFF -DQUILLO_XNNPACK_RUNS=ON \
    -DXNNPACK_LIBRARY="$xnnpack_lib/libXNNPACK.so.0" \
    -DPTHREADPOOL_LIBRARY="$xnnpack_lib/libpthreadpool.so.0" >/dev/null
fi
cmake --build build/arm64-xnnpack -j"$jobs" --target quillo-xnnpack-runs >/dev/null

# The command line of one program for a network and a number of runs.
command_of() { # PROGRAM NETWORK RUNS
  case $1 in
    gcc) echo build/arm64-cross/tools/quillo_nn/quillo-nn bench "$2" --runs "$3" ;;
    clang) echo build/arm64-zig/tools/quillo_nn/quillo-nn bench "$2" --runs "$3" ;;
    xnnpack) echo build/arm64-xnnpack/bench/quillo-xnnpack-runs "$2" "$3" ;;
  esac
}
emulate() { # OUT PROGRAM NETWORK RUNS [qemu options...]
  local out=$1 command
  read -ra command <<<"$(command_of "$2" "$3" "$4")"
  "$qemu" -L / -E LD_LIBRARY_PATH="$xnnpack_lib" "${@:5}" "${command[@]}" >"$out.stdout"
}
# Instructions per run: both counts run side by side.
count() { # PROGRAM NETWORK
  local name=$work/count-$1-$2 runs
  for runs in $short_runs $long_runs; do
    emulate "$name-$runs" "$1" "$2" "$runs" -plugin "$work/libinsn.so,inline=on" -d plugin \
      -D "$name-$runs.log" &
  done
  wait
  local short long
  short=$(sed -n 's/^insns: \([0-9]*\).*/\1/p' "$name-$short_runs.log")
  long=$(sed -n 's/^insns: \([0-9]*\).*/\1/p' "$name-$long_runs.log")
  echo $(((long - short) / (long_runs - short_runs)))
}
hot_functions() { # PROGRAM NETWORK
  local name=$work/blocks-$1-$2 runs
  for runs in $short_runs $long_runs; do
    rm -f "$name-$runs".ld.*
    emulate "$name-$runs" "$1" "$2" "$runs" -plugin "$work/libblock-counts.so,out=$name-$runs.txt" \
      -E LD_DEBUG=files -E LD_DEBUG_OUTPUT="$name-$runs.ld" &
  done
  wait
  python3 tools/qemu/hot-functions.py \
    $short_runs "$name-$short_runs.txt" "$(compgen -G "$name-$short_runs.ld.*")" \
    $long_runs "$name-$long_runs.txt" "$(compgen -G "$name-$long_runs.ld.*")" "$functions"
}

with_commas() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "arm64 instructions per run, (count of $long_runs runs - count of $short_runs) / $((long_runs - short_runs)), one thread:"
echo
echo "| network | ours, GCC | ours, zig's clang | XNNPACK | GCC / XNNPACK | clang / XNNPACK |"
echo "|---|---|---|---|---|---|"
for network in "${networks[@]}"; do
  gcc_count=$(count gcc "$network")
  clang_count=$(count clang "$network")
  xnnpack_count=$(count xnnpack "$network")
  echo "| $network | $(with_commas "$gcc_count") | $(with_commas "$clang_count") |" \
    "$(with_commas "$xnnpack_count") |" \
    "$(ratio "$gcc_count" "$xnnpack_count") | $(ratio "$clang_count" "$xnnpack_count") |"
done

if [ "$functions" -gt 0 ]; then
  for network in "${networks[@]}"; do
    for program in gcc clang xnnpack; do
      echo
      echo "$network, $program: the $functions hottest functions"
      hot_functions "$program" "$network"
    done
  done
fi

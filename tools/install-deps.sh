#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tools and the tests use.
set -euo pipefail

packages=(
  build-essential cmake pkg-config binutils
  libglew-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libgl-dev
  libpng-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libhwy-dev libxnnpack-dev libpthreadpool-dev
)

bash "$(dirname "$0")/apt-ensure.sh" "${packages[@]}"

#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tools and the tests use.
set -euo pipefail

packages=(
  build-essential cmake pkg-config binutils
  libegl-dev libegl-mesa0 libgl1-mesa-dri libgl-dev libopengl-dev
  libpng-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libavdevice-dev
  libglfw3-dev libstb-dev
  xvfb xauth libx11-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libxnnpack-dev libpthreadpool-dev libcpuinfo-dev
  dpkg-dev zip unzip
  glslang-tools python3
  frei0r-plugins-dev frei0r-plugins
  ffmpeg melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad
)

bash "$(dirname "$0")/apt-ensure.sh" "${packages[@]}"

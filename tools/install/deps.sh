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
  locales
  glslang-tools python3 python3-websocket
  frei0r-plugins-dev frei0r-plugins
  ffmpeg melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad
  libobs-dev obs-studio
)

bash "$(dirname "$0")/apt-ensure.sh" "${packages[@]}"

# A locale whose decimal point is a comma, as hosts in much of Europe run in:
# the test that shader sources ignore the host's locale needs one. Fresh
# machines have none. It is listed in /etc/locale.gen, so that the locales
# package keeps it whenever it makes the locales again, and made once.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  if ! grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    run sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
    if ! grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen; then
      echo 'de_DE.UTF-8 UTF-8' | run tee -a /etc/locale.gen > /dev/null
    fi
  fi
  run locale-gen
  if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "could not make the locale de_DE.UTF-8" >&2
    exit 1
  fi
fi

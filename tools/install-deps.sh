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
  glslang-tools python3
  frei0r-plugins-dev frei0r-plugins
  ffmpeg melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad
)

bash "$(dirname "$0")/apt-ensure.sh" "${packages[@]}"

# A locale whose decimal point is a comma, as hosts in much of Europe run in:
# the test that shader sources ignore the host's locale needs one. Fresh
# machines have none; it is made once.
decimal_comma_locale=de_DE.UTF-8
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  echo "generating the locale $decimal_comma_locale"
  # Warnings about the locale's sources still leave a usable locale (-c);
  # whether it is there is checked next.
  run localedef -c -i de_DE -f UTF-8 "$decimal_comma_locale" || true
  if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "could not generate the locale $decimal_comma_locale" >&2
    exit 1
  fi
fi

#!/usr/bin/env bash
# Installs the Debian 12 packages of the arm64 cross build and its tests under
# emulation: the aarch64 cross compiler, qemu's user-mode emulator, and the
# arm64 builds of the libraries the plugin, the test host and the tests link
# (from the arm64 multiarch archive; they install beside the amd64 ones).
# The instruction counts (tools/arm64-instructions.sh) add the dynamically
# linked emulator, which alone loads TCG plugins (it installs beside the
# static one, which the tests keep using), GLib's headers for the plugins,
# and XNNPACK's headers for the graph it is compared with.
# The OBS module takes libobs 29's headers from the amd64 libobs-dev: the
# arm64 one would replace it (it cannot be installed beside it), so the
# module links a stub libobs made from its list (cmake/QuilloLibobs.cmake).
set -euo pipefail

run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  run dpkg --add-architecture arm64
  run apt-get update -qq
fi

packages=(
  g++-aarch64-linux-gnu gcc-aarch64-linux-gnu binutils-aarch64-linux-gnu
  qemu-user-static cmake pkg-config
  libglew-dev:arm64 libegl-dev:arm64 libegl-mesa0:arm64 libgl1-mesa-dri:arm64 libgl-dev:arm64
  libpng-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libhwy-dev:arm64
  qemu-user libglib2.0-dev libxnnpack-dev libpthreadpool-dev
  libobs-dev
)

bash "$(dirname "$0")/apt-ensure.sh" "${packages[@]}"

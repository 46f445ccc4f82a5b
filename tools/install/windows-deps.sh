#!/usr/bin/env bash
# Installs the Debian 12 packages of the Windows cross build and its tests
# under Wine: MinGW-w64 (POSIX threads), Wine, a virtual X server,
# dpkg-dev for fetching the libraries' source packages, and libobs-dev for
# libobs 29's headers (the OBS module links an import library made here).
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-tools
  wine wine64 xvfb xauth
  dpkg-dev googletest zip unzip
  libobs-dev
)

bash "$(dirname "$0")/apt-ensure.sh" "${packages[@]}"

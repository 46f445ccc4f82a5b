#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tools and the tests use.
# Idempotent: apt-get only runs when something is missing.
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

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
echo "installing: ${missing[*]}"
run apt-get update -qq
DEBIAN_FRONTEND=noninteractive run apt-get install -y -qq "${missing[@]}"

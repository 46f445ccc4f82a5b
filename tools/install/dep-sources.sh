#!/usr/bin/env bash
# Fetches and unpacks the Debian source packages the build compiles into
# the module itself (GLEW and Highway; libpng and zlib too for the Windows
# test host) into build/deps-src, which git ignores. The deb-src list is made
# from this machine's own apt sources, and apt gets private state and cache
# folders for the call, so the system's package lists stay as they are.
# Usage: tools/install/dep-sources.sh [DEST [PACKAGE...]] (default: all four)
set -euo pipefail
cd "$(dirname "$0")/../.."
dest=${1:-build/deps-src}
packages=("${@:2}")
if [ ${#packages[@]} -eq 0 ]; then
  packages=(glew highway libpng1.6 zlib)
fi

# One unpacked tree per package, found by its name; skip what is there.
unpacked() { compgen -G "$dest/$1-[0-9]*/" >/dev/null; }
needed=()
for package in "${packages[@]}"; do
  unpacked "$package" || needed+=("$package")
done
if [ ${#needed[@]} -eq 0 ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/sources.list.d"

# deb-src entries for the archives this machine already uses.
{
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list
  fi
} >"$work/sources.list"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -e "$file" ] || continue
  sed 's/^Types:.*$/Types: deb-src/' "$file" >"$work/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list.d/*.list; do
  [ -e "$file" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >"$work/sources.list.d/$(basename "$file")"
done

apt_options=(
  -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::Etc::SourceParts=$work/sources.list.d"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache=$work/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root"
)
apt-get "${apt_options[@]}" update -qq
mkdir -p "$dest"
# The newest source first; when a mirror lacks it (security updates are not
# always mirrored as sources), the release's own version.
# shellcheck source=/dev/null
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
for package in "${needed[@]}"; do
  (cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq "$package" 2>/dev/null) ||
    (cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq "$package/$codename")
done

# Upstream tarball plus the Debian patches, as dpkg-source applies them.
for dsc in "$work"/*.dsc; do
  dpkg-source --no-check -x "$dsc" "$dest/$(basename "$dsc" .dsc | sed 's/_/-/; s/-[^-]*$//')" \
    >/dev/null
done
rm -f "$dest"/*.orig.tar.* "$dest"/*.debian.tar.* "$dest"/*.dsc
echo "unpacked into $dest:" "${needed[@]}"

#!/usr/bin/env bash
# Runs one command as a new user would on a fresh Debian 12 machine: makes a
# minimal bookworm root in DIR with debootstrap (the mirror is this machine's
# own, from its apt sources), clones the repo's committed tree into
# /root/quillo there and runs the command in it as root, in a chroot.
# Usage: bash tools/fresh-debian.sh DIR 'bash tools/test.sh' [log-file]
# The log (default DIR.log) stamps each line with the time of day. DIR must
# not exist yet or be empty; the root stays behind for a look afterwards.
# Given a root this script made before, it runs the command there again, as
# the same user's next command (no longer fresh: what ran before stays).
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: bash tools/fresh-debian.sh DIR COMMAND [LOG]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  exec sudo bash "$0" "$@"
fi

repo=$(cd "$(dirname "$0")/.." && pwd)
root=$(realpath -m "$1")
command=$2
log=$(realpath -m "${3:-$root.log}")

again=false
if [ -f "$root/etc/debian_version" ] && [ -d "$root/root/quillo/.git" ]; then
  again=true
elif [ -e "$root" ] && [ -n "$(ls -A "$root")" ]; then
  echo "fresh-debian: $root is neither empty nor a root made here; give a new directory" >&2
  exit 2
fi
if awk -v r="$root" '$2 == r || index($2, r "/") == 1 { found = 1 } END { exit !found }' \
  /proc/mounts; then
  echo "fresh-debian: something is mounted in $root; is another run using it?" >&2
  exit 2
fi
mkdir -p "$root" "$(dirname "$log")"

# Everything from here on goes to the log too, each line with its time.
exec > >(while IFS= read -r line; do printf '%(%T)T %s\n' -1 "$line"; done | tee -a "$log") 2>&1

phase_start=$SECONDS
phase() {
  echo "fresh-debian: $1 took $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}

# The mirror that serves bookworm itself in this machine's apt sources, in the
# one-line format or the deb822 one.
find_mirror() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for file in /etc/apt/sources.list.d/*.list; do [ -f "$file" ] && files+=("$file"); done
  if [ ${#files[@]} -gt 0 ]; then
    awk '$1 == "deb" { sub(/^deb +(\[[^]]*\] +)?/, ""); if ($2 == "bookworm") { print $1; exit } }' \
      "${files[@]}"
  fi
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'function flush() { if (deb && enabled && uri != "" && bookworm) print uri
                            deb = 0; enabled = 1; uri = ""; bookworm = 0 }
         BEGIN { flush() }
         /^[ \t]*$/ { flush(); next }
         tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
         tolower($1) == "enabled:" { enabled = (tolower($2) != "no") }
         tolower($1) == "uris:" { uri = $2 }
         tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == "bookworm") bookworm = 1 }
         END { flush() }' "$file"
  done
}
mirror=$(find_mirror | head -n 1)
if [ -z "$mirror" ]; then
  echo "fresh-debian: no bookworm mirror in this machine's apt sources" >&2
  exit 1
fi

# Mounts made below, undone in reverse order however the script ends.
# Processes still running inside the root (a virtual X server, a hung test)
# would keep them busy, so they are ended first.
mounts=()
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local pid
  for pid in /proc/[0-9]*; do
    if [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ]; then
      kill -KILL "${pid#/proc/}" 2>/dev/null || true
    fi
  done
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
}
trap cleanup EXIT
mount_in_root() { # type source target options
  mkdir -p "$root/$3"
  mount -t "$1" -o "$4" "$2" "$root/$3"
  mounts+=("$root/$3")
}

echo "fresh-debian: root $root, mirror $mirror, command: $command"
if [ "$again" = false ]; then
  bash "$repo/tools/install/apt-ensure.sh" debootstrap git
  phase "installing debootstrap on this machine"

  debootstrap --variant=minbase bookworm "$root" "$mirror"
  phase "debootstrap"

  # The machine's own apt sources in place of debootstrap's one line, and its
  # name server.
  rm -f "$root/etc/apt/sources.list"
  [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
  for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && cp "$file" "$root/etc/apt/sources.list.d/"
  done
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"

  # A clone of the committed tree, as a user's clone would be.
  git clone -q "file://$repo" "$root/root/quillo"
else
  echo "fresh-debian: running again in the root made before"
fi
echo "fresh-debian: tree at $(git -C "$root/root/quillo" log -1 --format='%h %s')"

# Kernel file systems, and a /dev of the root's own (a tmpfs with the usual
# nodes), so that nothing removed inside it touches this machine's /dev.
mount_in_root proc proc proc nosuid,nodev,noexec
mount_in_root sysfs sysfs sys ro,nosuid,nodev,noexec
mount_in_root tmpfs tmpfs dev mode=755,nosuid
for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
  read -r name major minor <<<"$node"
  mknod -m 666 "$root/dev/$name" c "$major" "$minor"
done
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount_in_root devpts devpts dev/pts newinstance,ptmxmode=0666,mode=620,gid=5
ln -s pts/ptmx "$root/dev/ptmx"
mount_in_root tmpfs tmpfs dev/shm mode=1777,nosuid,nodev
phase "setting up the root"

status=0
# shellcheck disable=SC2016  # expanded by the shell inside the root
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /root/quillo && eval "$1"' fresh-debian "$command" </dev/null || status=$?
phase "the command"
echo "fresh-debian: the command exited with status $status"
exit "$status"

#!/usr/bin/env bash
# Checks that a Linux plugin module needs nothing a host machine may lack:
# only the C and C++ runtimes and glvnd's GL dispatch library, no GLEW,
# Highway, GLX or X11. Reads the module's own NEEDED entries and, when the
# module is for this machine, every library the loader would bring in.
# Usage: tools/check/so-deps.sh MODULE.so [EXTRA-ALLOWED-REGEX [HOST-LIBRARY]]
# HOST-LIBRARY: the host's own library the module links (the OBS module's
# libobs); what it loads itself is allowed in the module's closure.
# (READELF names the target's readelf for a cross-built module.)
set -euo pipefail
module=$1
extra=${2:-}
host_library=${3:-}
readelf=${READELF:-readelf}
runtime='libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux[-a-z0-9_]*\.so\.[0-9]+|libdl\.so\.2|libpthread\.so\.0'
direct="^($runtime|libOpenGL\.so\.0${extra:+|$extra})$"
# What those bring in themselves.
loaded="^($runtime|libOpenGL\.so\.0|libGLdispatch\.so\.0|linux-vdso\.so\.1${extra:+|$extra})$"

status=0
# refuse NAMES PATTERN HOW: a line for each name the pattern does not allow.
refuse() {
  local name
  for name in $1; do
    if ! [[ $name =~ $2 ]]; then
      echo "not allowed: $name ($3 the module)" >&2
      status=1
    fi
  done
}

needed=$("$readelf" -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
if [ -z "$needed" ]; then
  echo "no NEEDED entries read from $module" >&2
  exit 1
fi
refuse "$needed" "$direct" "needed by"
echo "needed: $(paste -sd" " <<<"$needed")"

# ldd runs the module's loader, so only for a module of this machine.
if [ "$("$readelf" -h "$module" | sed -n 's/^ *Machine: *//p')" = \
     "$(readelf -h /bin/sh | sed -n 's/^ *Machine: *//p')" ]; then
  closure=$(ldd "$module" | awk '{print $1}' | sed 's|.*/||')
  if [ -n "$host_library" ] && [ -e "$host_library" ]; then
    closure=$(comm -23 <(sort -u <<<"$closure") \
      <(ldd "$host_library" | awk '{print $1}' | sed 's|.*/||' | sort -u))
  fi
  refuse "$closure" "$loaded" "loaded with"
  echo "loaded: $(paste -sd" " <<<"$closure")"
fi
exit $status

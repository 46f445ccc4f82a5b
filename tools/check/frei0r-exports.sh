#!/usr/bin/env bash
# Checks that a frei0r module exports exactly the nine functions hosts look
# up, and nothing else. Usage: tools/check/frei0r-exports.sh MODULE.so
# (READELF names the target's readelf for a cross-built module.)
set -euo pipefail
module=$1
readelf=${READELF:-readelf}
expected=$(printf '%s\n' f0r_construct f0r_deinit f0r_destruct f0r_get_param_info \
  f0r_get_param_value f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update)
# Defined, global or weak, default visibility: what a host's dlsym can find.
actual=$("$readelf" --dyn-syms -W "$module" |
  awk '$5 ~ /GLOBAL|WEAK/ && $6 == "DEFAULT" && $7 != "UND" {print $8}' | sed 's/@.*//' | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "$module exports other than the nine frei0r functions:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "exports: the nine frei0r functions"

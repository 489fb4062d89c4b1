#!/usr/bin/env bash
# Checks that the modules of src/ include only downwards: each directory may
# include its own headers and those of the layers below it, never a layer
# above or beside it. The layers, lowest first:
#   support, platform, paths, exec | specs, cmdline, multilib, interp, driver
# (exec and specs share a layer and include neither each other).
# Usage: scripts/check_layers.sh [SRC_DIR]; prints each include that breaks
# the order and exits 1, else says how many it checked.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}
declare -A rank=([support]=0 [platform]=1 [paths]=2 [exec]=3 [specs]=3 [cmdline]=4 [multilib]=5 [interp]=6 [driver]=7)
bad=0 checked=0
for dir in "$src"/*/; do
  from=$(basename "$dir")
  if [ -z "${rank[$from]+set}" ]; then
    echo "layering: src/$from has no layer; name it in scripts/check_layers.sh" >&2
    bad=$((bad + 1))
    continue
  fi
  while IFS=: read -r file line text; do
    to=$(printf '%s\n' "$text" | sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1/p')
    [ -n "$to" ] || continue
    checked=$((checked + 1))
    [ "$to" = "$from" ] && continue
    if [ -z "${rank[$to]+set}" ] || [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
      echo "layering: ${file#"$src"/}:$line includes $to/, which is not below $from/" >&2
      bad=$((bad + 1))
    fi
  done < <(grep -n -H '#[[:space:]]*include[[:space:]]*"' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
if [ "$bad" -ne 0 ]; then
  exit 1
fi
echo "layering: $checked includes checked, each from a layer to itself or one below"

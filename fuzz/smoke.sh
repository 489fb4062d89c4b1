#!/usr/bin/env bash
# CI's smoke run: every fuzz target for about 30 s (KIV_FUZZ_SECONDS to
# change it) from the committed corpus, after replaying its regression inputs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${KIV_FUZZ_SECONDS:-30}"
"$root/fuzz/build.sh"
for target in specs_reader spec_expand cmdline args paths; do
  echo "== fuzz $target for ${seconds}s"
  KIV_FUZZ_NO_BUILD=1 "$root/fuzz/run.sh" "$target" "$seconds" 2>&1 | tail -n 12
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz $target: FAILED" >&2; exit 1; }
done
echo "== fuzz: all targets clean"

#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS [extra libFuzzer options]
#
# Builds the targets, replays TARGET's committed corpus and regression inputs
# (fuzz/corpus/TARGET/, fuzz/regressions/TARGET/), then fuzzes it for SECONDS
# with new inputs kept in build-fuzz/corpus/TARGET/ (in slices of at most three
# minutes, each a fresh process). A finding is written to
# build-fuzz/findings/TARGET/ and the script fails. TARGET is one of
# specs_reader, spec_expand, cmdline, args, paths.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: fuzz/run.sh TARGET SECONDS}"
seconds="${2:?usage: fuzz/run.sh TARGET SECONDS}"
shift 2
case "$target" in
  specs_reader | spec_expand | cmdline | args | paths) ;;
  *) echo "fuzz/run.sh: unknown target $target" >&2; exit 2 ;;
esac

[ -n "${KIV_FUZZ_NO_BUILD:-}" ] || "$root/fuzz/build.sh"
binary="$root/build-fuzz/${target}_fuzz"
work="$root/build-fuzz/corpus/$target"
findings="$root/build-fuzz/findings/$target"
sandbox="$(mktemp -d)"
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$work" "$findings"
regressions="$root/fuzz/regressions/$target"
mkdir -p "$regressions"

# The driver keeps what it allocates until the process ends, so leak checks
# are off; the targets free what they can between inputs, and the memory
# bound catches growth that is out of proportion.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export KIV_FUZZ_SANDBOX="$sandbox"

options=(-close_fd_mask=3 -detect_leaks=0 -rss_limit_mb=3072 -malloc_limit_mb=1024 -timeout=5
         -max_len=8192 -artifact_prefix="$findings/" -print_final_stats=1)

# Every regression input must pass on its own first.
if compgen -G "$regressions/*" >/dev/null; then
  "$binary" "${options[@]}" "$regressions"/*
fi
# The driver keeps its texts until the process ends, so a fuzzing process
# grows; it is restarted every few minutes from the corpus it has built.
remaining="$seconds"
while [ "$remaining" -gt 0 ]; do
  slice=$(( remaining < 180 ? remaining : 180 ))
  "$binary" "${options[@]}" -max_total_time="$slice" "$@" "$work" "$root/fuzz/corpus/$target" \
    "$regressions"
  remaining=$(( remaining - slice ))
done

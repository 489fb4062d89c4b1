#!/usr/bin/env bash
# Runs the README's "First steps" block as a reader would: the indented lines
# of that section, read from README.md, in one bash from the top of the
# clone, stopping at the first line that fails. Builds kiv and the stand-in
# tool chain into build/ first when they are missing (the block follows
# either of the README's two commands), and installs man-db when `man` is
# missing. Checks what the block promises: every line succeeds, the linked
# program and the -v commands appear, the manual and the completion load,
# and nothing is left in the clone or in TMPDIR.
# Usage: tests/first_steps_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
. "$repo/scripts/setup.sh"

need_command man man-db
install_needed first-steps
if [ ! -x "$repo/build/kiv" ] || [ ! -x "$repo/build/toolchain/cpp" ]; then
  build_kiv first-steps "$repo/build" -- kiv kiv_toolchain
fi

# The code lines of the section: from its heading to the next heading, the
# lines indented by four blanks, without the indentation.
block=$(awk '/^## /{inside = ($0 == "## First steps"); next} inside && /^    /{print substr($0, 5)}' \
  "$repo/README.md")
if [ -z "$block" ]; then
  echo "first steps: no \"## First steps\" block with indented lines in README.md" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp"
checks=0 failures=0
check() { # check WHAT COMMAND...
  checks=$((checks + 1))
  if ! "${@:2}"; then
    echo "first steps: FAIL: $1" >&2
    failures=$((failures + 1))
  fi
}

before=$(cd "$repo" && git status --porcelain --ignored 2>/dev/null | grep -v '^!! build/$' || true)
# The reader's shell, without this machine's search settings, and the manual
# on standard output instead of a pager.
status=0
(cd "$repo" && env -u COMPILER_PATH -u LIBRARY_PATH -u KIV_EXEC_PREFIX -u KIVOPT \
  TMPDIR="$scratch/tmp" MANPAGER=cat PAGER=cat MANWIDTH=80 \
  bash -e -o pipefail -c "$block") >"$scratch/out" 2>"$scratch/err" || status=$?
after=$(cd "$repo" && git status --porcelain --ignored 2>/dev/null | grep -v '^!! build/$' || true)

check "the block ends with status 0 (it ended with $status)" test "$status" -eq 0
check "the stand-in linker's program lists what it linked" grep -q 'hello' "$scratch/out"
check "-v shows the commands with the programs found" \
  grep -q "toolchain.cproper" "$scratch/err"
check "-print-prog-name= answers the tool chain's cproper" grep -q 'toolchain.cproper$' "$scratch/out"
check "the manual is read" grep -q 'TROUBLESHOOTING' "$scratch/out"
check "the completion is loaded" grep -q '^complete .* kiv$' "$scratch/out"
check "the example specs files are listed" grep -q 'multilib.specs' "$scratch/out"
check "the host example is listed" grep -q 'host.specs' "$scratch/out"
check "nothing new in the clone" test "$before" = "$after"
check "TMPDIR is empty" test -z "$(ls -A "$scratch/tmp")"

if [ "$failures" -ne 0 ]; then
  echo "--- the block:" >&2
  printf '%s\n' "$block" >&2
  echo "--- its standard error:" >&2
  cat "$scratch/err" >&2
  echo "--- new in the clone:" >&2
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2 || true
  echo "first steps: $failures of $checks checks failed" >&2
  exit 1
fi
echo "first steps: all $checks checks passed"

#!/usr/bin/env bash
# The project's own files (fuzz seeds, examples, the manual, tests, the
# benchmark) name the programs of this tool chain only: cproper, cproperplus
# and cproperobj are the compilers proper. A seed or an example that names
# the compiler pass of another tool chain drives kiv and its fuzzers down
# paths no user takes. Usage: check_program_names.sh SOURCE_DIR
set -u
src=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

# A name of its own, not an option such as clang's "-cc1".
foreign='(^|[^-[:alnum:]_])(cc1|cc1plus|cc1obj|f771|gnat1)([^[:alnum:]_]|$)'
hits=$(cd "$src" && grep -rnE --exclude="$(basename "$0")" "$foreign" \
  fuzz examples docs tests tools bench README.md 2>/dev/null)
if [ -n "$hits" ]; then
  fail "files name a compiler proper this tool chain does not have:"
  printf '%s\n' "$hits" | sed 's/^/    /' >&2
fi
finish

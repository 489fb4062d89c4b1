#!/usr/bin/env bash
# The set-up of a user who wants kiv and not its tests: with GoogleTest
# hidden, configuring succeeds and says once that the tests are skipped, the
# build makes kiv and the stand-in tool chain and no test, and the demo runs
# from that build. Asking for the tests then fails and names the package.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-setup-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
hide_gtest=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON

passed=0
failed=0
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $what"; else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
has_line() { grep -qE -- "$2" <<<"$1"; }
count_lines() { grep -cE -- "$2" <<<"$1" || true; }

build=$scratch/build
if ! configured=$(cmake -S "$repo" -B "$build" -G Ninja "$hide_gtest" 2>&1); then
  printf '%s\n' "$configured"
  echo "FAILED: configuring without GoogleTest"
  exit 1
fi
check "configuring says the tests are skipped, once" \
  test "$(count_lines "$configured" 'GoogleTest')" = 1
check "the message names the package" has_line "$configured" '^-- GoogleTest not found: the tests are skipped .*libgtest-dev'
check "configuring warns of nothing" test "$(count_lines "$configured" 'CMake (Warning|Error)')" = 0

if ! built=$(cmake --build "$build" 2>&1); then
  printf '%s\n' "$built"
  echo "FAILED: building without GoogleTest"
  exit 1
fi
check "kiv and the tool chain are built" test -x "$build/kiv" -a -x "$build/toolchain/cproper"
check "no test is registered" has_line "$(ctest --test-dir "$build" -N 2>&1)" '^Total Tests: 0$'

if demo=$("$repo/examples/demo/demo.sh" "$build" 2>&1); then demo_status=0; else demo_status=$?; fi
check "the demo runs from that build" test "$demo_status" = 0
check "the demo links hello.exe" has_line "$demo" '^#kiv:executable$'
check "the demo leaves no temporary file" has_line "$demo" '^temporary files left in TMPDIR: 0$'
check "the demo installs nothing here" test "$(count_lines "$demo" 'installing')" = 0
[ "$demo_status" = 0 ] || printf '%s\n' "$demo"

if insisted=$(cmake -S "$repo" -B "$scratch/with-tests" -G Ninja "$hide_gtest" -DKIV_TESTS=ON 2>&1); then
  check "KIV_TESTS=ON without GoogleTest fails" false
else
  check "KIV_TESTS=ON without GoogleTest fails" true
fi
# CMake wraps the message's lines.
check "the failure says to install libgtest-dev" \
  has_line "$(tr -s ' \n' '  ' <<<"$insisted")" 'install the Debian package libgtest-dev'

echo "without_gtest: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

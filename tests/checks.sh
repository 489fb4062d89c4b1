# The check helpers of the shell tests: count passed and failed checks and
# end with one line "NAME: N passed, N failed". Source it after setting
# `test_name`.
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
  echo "$test_name: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# Shared by the client tests of kiv as this machine's C compiler: everything
# of common.sh (scratch directory, package installs, checks), then a build
# in the posix path style installed into $scratch/prefix as a user installs
# it, so that $prefix/bin/kiv reads the host specs file installed beside the
# driver and drives the machine's LLVM 14 tools with no option at all. The
# stand-in tool chain is out of reach: no KIV_EXEC_PREFIX, no build
# directory on PATH; $prefix/bin comes first on PATH, so "kiv" is the
# installed one. Source it after setting `test_name`; the script's first
# argument is the posix build (default build-posix/).
host_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
set -- "${1:-$host_repo/build-posix}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# fatal MESSAGE: a failure that ends the test at once.
fatal() {
  echo "FAIL: $test_name: $*" >&2
  exit 1
}

need_command cmake cmake
need_command clang-14 clang-14
need_command clang-cpp-14 clang-14
need_command llvm-mc-14 llvm-14
need_command ld.lld-14 lld-14
need_file /usr/lib/x86_64-linux-gnu/Scrt1.o libc6-dev
need_file /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtbegin-x86_64.o libclang-rt-14-dev

unset KIV_EXEC_PREFIX
PATH=${PATH#"$build:"}
# Programs the scratch directory's users may run: distccd's own user reads
# the installation too.
chmod 755 "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fatal "cmake --install $build --prefix $prefix failed"; }
export PATH=$prefix/bin:$PATH
host_kiv=$prefix/bin/kiv
[ -x "$host_kiv" ] && [ -f "$prefix/lib/kiv/bin/specs" ] ||
  fatal "$build installs no kiv with a specs file beside it: is it a build with -DKIV_PATH_STYLE=posix?"
[ "$(command -v kiv)" = "$host_kiv" ] || fatal "kiv on PATH is $(command -v kiv), not $host_kiv"
machine=$(kiv -dumpmachine 2>&1) || true
[ "$machine" = x86_64-pc-linux-gnu ] ||
  fatal "the installed kiv answers -dumpmachine with '$machine', not x86_64-pc-linux-gnu"
# checked DESCRIPTION COMMAND...: check, returning the command's status too
# (check's own is always 0), for "checked ... || show why".
checked() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; return 1; fi
}

# A command that fails outside a check ends the script (set -e): say which.
trap 'echo "FAIL: $test_name: line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR

# Shared by the client tests (make, ccache, distcc): the build to test, a
# scratch directory removed on exit, installing missing Debian packages, and
# the check/result helpers. Source it after setting `test_name`.
set -euo pipefail

clients_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$clients_dir/../.." && pwd)
build=$(cd "${1:-$repo/build}" 2>/dev/null && pwd) || { echo "$test_name: no build directory '${1:-$repo/build}'" >&2; exit 1; }
kiv=$build/kiv
toolchain=$build/toolchain
project=$repo/examples/make-project
if [ ! -x "$kiv" ] || [ ! -x "$toolchain/cproper" ]; then
  echo "$test_name: build kiv and its stand-in tool chain first: cmake -S . -B build -G Ninja && cmake --build build" >&2
  exit 1
fi

# Installs the Debian package $2 when the command $1 (need_command) or the
# file $1 (need_file) is missing; a machine where that cannot be done fails
# the test with the reason.
apt_updated=
install_package() { # install_package PACKAGE WHAT-IS-MISSING
  echo "$test_name: installing $1"
  local sudo=
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "$test_name: '$2' is missing and cannot be installed (not root, no sudo)" >&2; exit 1; }
    sudo=sudo
  fi
  if [ -z "$apt_updated" ]; then
    $sudo apt-get update -qq || { echo "$test_name: apt-get update failed" >&2; exit 1; }
    apt_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$1" >/dev/null ||
    { echo "$test_name: apt-get install $1 failed" >&2; exit 1; }
}
need_command() {
  command -v "$1" >/dev/null 2>&1 && return 0
  install_package "$2" "$1"
  command -v "$1" >/dev/null 2>&1 || { echo "$test_name: '$1' still missing after installing $2" >&2; exit 1; }
}
need_file() {
  [ -e "$1" ] && return 0
  install_package "$2" "$1"
  [ -e "$1" ] || { echo "$test_name: '$1' still missing after installing $2" >&2; exit 1; }
}

# The scratch directory: a copy of the example project, a TMPDIR of its own.
# Cleanup handlers registered with on_exit run first, the removal last.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-$test_name.XXXXXX")
exit_handlers=()
on_exit() { exit_handlers+=("$1"); }
run_exit_handlers() {
  local status=$? handler
  for handler in "${exit_handlers[@]}"; do eval "$handler" || true; done
  rm -rf "$scratch"
  exit "$status"
}
trap run_exit_handlers EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
# kiv from this build, the stand-in tool chain through KIV_EXEC_PREFIX, and
# nothing from the calling shell's own search settings.
unset COMPILER_PATH LIBRARY_PATH KIVOPT KIVLOAD GCC_EXEC_PREFIX
unset KIV_TOOL_SLEEP KIV_TOOL_SIGNAL KIV_TOOL_FAIL KIV_TOOL_LOG KIV_TOOL_LOG_ENV
export KIV_EXEC_PREFIX=$toolchain/
export PATH=$build:$PATH
unset MAKEFLAGS MFLAGS MAKELEVEL

. "$repo/tests/checks.sh"

# A fresh copy of the example project in $scratch/$1, without build products.
copy_project() {
  rm -rf "${scratch:?}/$1"
  mkdir "$scratch/$1"
  cp -R "$project"/. "$scratch/$1"/
  rm -f "$scratch/$1"/*.o "$scratch/$1"/*.d "$scratch/$1"/*.a "$scratch/$1"/*.exe
}

tmpdir_is_empty() { [ -z "$(ls -A "$TMPDIR")" ]; }

# The project's objects and their sources' names, in build order.
lib_stems="mean median stddev minmax"
program_stems="main readnum report format"
all_stems="$program_stems $lib_stems"

# An object made by the stand-in tool chain from NAME.c: its marker line,
# then the preprocessed text of NAME.c.
object_is_from() { # object_is_from OBJECT SOURCE
  [ "$(head -n 1 "$1")" = "#kiv:object" ] && grep -qx "# 1 \"$2\"" "$1"
}

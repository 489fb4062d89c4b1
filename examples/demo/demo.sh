#!/usr/bin/env bash
# Shows kiv at work with the stand-in tool chain: a two-file C program is
# compiled, assembled and linked into an .exe under -v, then again with -pipe
# and with -save-temps. Usage: examples/demo/demo.sh [BUILD_DIR]
# Installs cmake, ninja-build and g++ when they are missing, then configures
# BUILD_DIR (build/ by default) when needed and builds kiv and the tool chain.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/setup.sh"
need_command cmake cmake
need_command ninja ninja-build
need_cxx_compiler
install_needed demo
build_kiv demo "${1:-$setup_repo/build}" -- kiv kiv_toolchain
kiv=$kiv_build/kiv
toolchain=$kiv_build/toolchain
echo

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here"/hello.c "$here"/greet.c "$here"/greet.h "$scratch"/
mkdir "$scratch/tmp"
cd "$scratch"
export TMPDIR=$scratch/tmp
# Only the -B prefix given below: nothing from this shell's own search settings.
unset COMPILER_PATH LIBRARY_PATH KIV_EXEC_PREFIX KIVOPT

run() {
  echo "\$ kiv $*"
  "$kiv" "$@"
  echo
}

echo "== compile, assemble and link through temporary files"
run -v -B"$toolchain/" hello.c greet.c -o hello.exe
echo "== the same through pipes"
run -v -pipe -B"$toolchain/" hello.c greet.c -o hello.exe
echo "== keeping the intermediate files"
run -save-temps -B"$toolchain/" hello.c greet.c -o hello.exe
echo "files kept in the working directory:"
ls
echo
echo "temporary files left in TMPDIR: $(ls -A "$TMPDIR" | wc -l)"
echo "the program the stand-in linker made:"
head -n 3 hello.exe

#!/usr/bin/env bash
# Shows kiv at work with the stand-in tool chain: a two-file C program is
# compiled, assembled and linked into an .exe under -v, then again with -pipe
# and with -save-temps. Usage: examples/demo/demo.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
kiv=$build/kiv
toolchain=$build/toolchain
[ -x "$kiv" ] && [ -d "$toolchain" ] || { echo "build kiv first: cmake -S . -B build -G Ninja && cmake --build build" >&2; exit 1; }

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

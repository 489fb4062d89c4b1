#!/usr/bin/env bash
# Shows kiv at work. First as this machine's C compiler: a kiv built in the
# posix path style (build-posix/) is installed into build-posix/stage/, and
# with no option at all it builds a two-file C program that runs here,
# through clang-14 -cc1 and ld.lld-14. Then with the stand-in tool chain of
# the target: the same program compiled, assembled and linked into an .exe
# under -v, again with -pipe and with -save-temps.
# Usage: examples/demo/demo.sh [BUILD_DIR [POSIX_BUILD_DIR]]
# Installs cmake, ninja-build, g++ and LLVM 14's compiler, assembler, linker
# and run-time (clang-14, llvm-14, lld-14, libclang-rt-14-dev) when they are
# missing, then configures BUILD_DIR (build/ by default) and POSIX_BUILD_DIR
# (build-posix/) when needed and builds kiv and the tool chain.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/setup.sh"
need_command cmake cmake
need_command ninja ninja-build
need_cxx_compiler
need_command clang-14 clang-14
need_command llvm-mc-14 llvm-14
need_command ld.lld-14 lld-14
need_file /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtbegin-x86_64.o libclang-rt-14-dev
install_needed demo

build_kiv demo "${2:-$setup_repo/build-posix}" -DKIV_PATH_STYLE=posix -- kiv
stage=$kiv_build/stage
if ! output=$(cmake --install "$kiv_build" --prefix "$stage" --component driver 2>&1); then
  printf '%s\n' "$output" >&2
  setup_fail demo "installing into $stage failed"
fi
echo

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here"/hello.c "$here"/greet.c "$here"/greet.h "$scratch"/
mkdir "$scratch/tmp"
cd "$scratch"
export TMPDIR=$scratch/tmp
# Only the -B prefix given below: nothing from this shell's own search settings.
unset COMPILER_PATH LIBRARY_PATH KIV_EXEC_PREFIX KIVOPT

echo "== kiv installed from the posix build: this machine's C compiler, no option"
echo "\$ kiv hello.c greet.c -o hello && ./hello"
"$stage/bin/kiv" hello.c greet.c -o hello
./hello
echo "\$ kiv -dumpmachine"
"$stage/bin/kiv" -dumpmachine
rm -f hello
echo

build_kiv demo "${1:-$setup_repo/build}" -- kiv kiv_toolchain
kiv=$kiv_build/kiv
toolchain=$kiv_build/toolchain
echo

echo "== the target's tool chain (the stand-in of this repository)"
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

#!/usr/bin/env bash
# Shows kiv driving this machine's own tool chain (LLVM 14 on x86-64
# GNU/Linux) through host.specs: a program of two C files, a header and a
# preprocessed assembler file is built and run with one clang-14 -cc1 per C
# file, then through the separate stages connected by pipes, with
# -save-temps, with -c and a separate link, and as a shared library and a
# program that loads it; -v shows the commands kiv runs. Usage: examples/host/demo.sh [BUILD_DIR]
# BUILD_DIR (build-posix/ by default) must be a posix-style build; a new one
# is configured that way. Installs cmake, ninja-build, g++, clang-14, llvm-14,
# lld-14, libclang-rt-14-dev and libc6-dev when they are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/setup.sh"

[ "$(uname -m)" = x86_64 ] || setup_fail host "host.specs is written for x86-64 GNU/Linux, not $(uname -m)"
build=${1:-$setup_repo/build-posix}
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'KIV_PATH_STYLE:STRING=posix' "$build/CMakeCache.txt"; then
  setup_fail host "$build is not a posix-style build; configure one with -DKIV_PATH_STYLE=posix"
fi

need_command cmake cmake
need_command ninja ninja-build
need_cxx_compiler
need_command clang-cpp-14 clang-14
need_command clang-14 clang-14
need_command llvm-mc-14 llvm-14
need_command ld.lld-14 lld-14
need_file /usr/lib/x86_64-linux-gnu/crt1.o libc6-dev
need_file /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtbegin-x86_64.o libclang-rt-14-dev
install_needed host
build_kiv host "$build" -DKIV_PATH_STYLE=posix -- kiv
kiv=$kiv_build/kiv
echo

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here"/hello.c "$here"/greet.c "$here"/greet.h "$here"/sum.S "$scratch"/
mkdir "$scratch/tmp"
cd "$scratch"
export TMPDIR=$scratch/tmp
# Nothing from this shell's own search settings.
unset COMPILER_PATH LIBRARY_PATH KIV_EXEC_PREFIX KIVOPT
specs=-specs=$here/host.specs

run() {
  echo "\$ kiv $*"
  "$kiv" "$specs" "$@"
}
show() {
  echo "\$ ./$1"
  "./$1"
  echo
}

echo "(every kiv command below also has $specs)"
echo
echo "== one clang-14 -cc1 per C file, then the link"
run -v hello.c greet.c sum.S -o hello
show hello
echo "== the separate stages (staged.specs), through pipes, optimized, with a macro"
run -v -specs="$here/staged.specs" -pipe -O2 -DWHO=pipes hello.c greet.c sum.S -o hello
show hello
echo "== keeping the intermediate files"
run -save-temps hello.c greet.c sum.S -o hello
show hello
echo "files kept in the working directory:"
ls
rm -f hello hello.i hello.s hello.o greet.i greet.s greet.o sum.s sum.o
echo
echo "== compiling with -c, then linking the objects"
run -c -g -MD hello.c
run -c -g greet.c
run -c sum.S
run -v hello.o greet.o sum.o -o hello
show hello
echo "hello.d, written by the compiler under -MD, names greet.h:"
grep -o 'greet\.h' hello.d
echo
echo "== greet.c as a shared library, and a program that loads it"
run -v -O2 -fPIC -shared greet.c -Wl,-soname,libgreet.so -o libgreet.so
run -v -O2 hello.c sum.S libgreet.so -Wl,-rpath,'$ORIGIN' -o hello
show hello
echo "temporary files left in TMPDIR: $(ls -A "$TMPDIR" | wc -l)"

#!/usr/bin/env bash
# kiv as the C compiler of a CMake project, through the project's tool-chain
# file for the target and the stand-in tool chain: the Ninja and the Unix
# Makefiles generators, each in Debug and Release, configure (try_compile
# header checks included), build a library and a program with the
# configuration's flags, rebuild nothing the second time and exactly the
# includers of a touched header. Given a build of kiv in the posix path
# style as well, the same project is built for this machine with the host
# specs file and the machine's LLVM tools, and the program runs, also with
# every compile and link through one of Ninja's response files.
# Usage: tests/clients/cmake_test.sh [BUILD_DIR [POSIX_BUILD_DIR]]
test_name=cmake_test
source "$(dirname "$0")/common.sh"
posix_build=${2:-}
need_command cmake cmake
need_command ninja ninja-build
need_command make make
need_command ar binutils
project=$repo/examples/cmake-project
unset KIV_EXEC_PREFIX

copy_project src
src=$scratch/src

# The objects one verbose build compiled, by source, sorted.
compiled() { sed -n 's/.* -o [^ ]*\.dir\/\([^ ]*\)\.o -c .*/\1/p' "$1" | sort | tr '\n' ' ' | sed 's/ $//'; }
sorted() { tr ' ' '\n' <<<"$*" | sort | tr '\n' ' ' | sed 's/ $//'; }
all_sources="lib/add.c lib/scale.c src/calc.c src/format.c"

# generator | configuration | the flags each compilation has
while IFS='|' read -r generator config flags; do
  name="$generator $config"
  out=$scratch/out-${generator// /-}-$config
  echo "== $name"
  cmake -S "$src" -B "$out" -G "$generator" --toolchain "$src/vyx-toolchain.cmake" \
    -DKIV="$kiv" -DKIV_PREFIX="$toolchain/" -DCMAKE_BUILD_TYPE="$config" >"$out.configure" 2>&1 &&
    status=0 || status=$?
  check "$name: configures" test "$status" -eq 0
  [ "$status" -eq 0 ] || { cat "$out.configure"; continue; }
  check "$name: the compiler's ABI try_compile ran" grep -q "Detecting C compiler ABI info - done" "$out.configure"
  check "$name: try_compile finds stdlib.h" grep -qx "HAVE_STDLIB_H:INTERNAL=1" "$out/CMakeCache.txt"
  check "$name: try_compile does not find linux/limits.h" grep -qx "HAVE_LINUX_LIMITS_H:INTERNAL=" "$out/CMakeCache.txt"

  cmake --build "$out" -v >"$out.build" 2>&1 && status=0 || status=$?
  check "$name: builds" test "$status" -eq 0
  [ "$status" -eq 0 ] || { cat "$out.build"; continue; }
  check "$name: every source compiled once" test "$(compiled "$out.build")" = "$(sorted $all_sources)"
  bad=
  for source in $all_sources; do
    object=$(find "$out" -path "*.dir/$source.o")
    [ -n "$object" ] && object_is_from "$object" "$src/$source" || bad+=" $source"
  done
  check "$name: every object made from its own source${bad:+ (not:$bad)}" test -z "$bad"
  compile_lines=$(grep -e " -c $src/" "$out.build")
  check "$name: every compilation starts with -B and has '$flags'" \
    test "$(grep -c -e "kiv -B$toolchain/ .*$flags " <<<"$compile_lines")" = 4
  check "$name: calc.c and format.c in strict C90 (-ansi)" \
    test "$(grep -c -e " -ansi " <<<"$compile_lines")" = 2
  check "$name: every compilation writes its dependency file" \
    test "$(grep -c -e " -Wp,-MD,[^ ]*\.o\.d " <<<"$compile_lines")" = 4
  check "$name: the program calc.exe is linked with the library libarith.a" \
    bash -c 'head -n 1 "$0/calc.exe" | grep -qx "#kiv:executable" && grep -qx "library libarith.a" "$0/calc.exe"' "$out"

  cmake --build "$out" -v >"$out.build" 2>&1
  check "$name: a second build compiles and links nothing" \
    test -z "$(compiled "$out.build")" -a -z "$(grep -e '-o calc.exe' "$out.build")"
  # header | the sources that include it
  while read -r header sources; do
    sleep 1 # a newer modification time than the objects on any file system
    touch "$src/$header"
    cmake --build "$out" -v >"$out.build" 2>&1 || { fail "$name: build after touching $header"; cat "$out.build"; continue; }
    check "$name: touching $header rebuilds: $sources" test "$(compiled "$out.build")" = "$(sorted $sources)"
    cmake --build "$out" -v >"$out.build" 2>&1
    check "$name: after $header nothing is left to do" test -z "$(compiled "$out.build")"
  done <<'TABLE'
include/arith.h lib/add.c lib/scale.c src/calc.c
src/output.h src/calc.c src/format.c
TABLE
done <<'TABLE'
Ninja|Debug|-g
Ninja|Release|-O2 -DNDEBUG
Unix Makefiles|Debug|-g
Unix Makefiles|Release|-O2 -DNDEBUG
TABLE

# The user's own C flags, on the command line or in CFLAGS, keep the -B
# prefix: it goes with the compiler, CMake's own checks included.
out=$scratch/out-flags
CFLAGS=-O1 cmake -S "$src" -B "$out" -G Ninja --toolchain "$src/vyx-toolchain.cmake" -DKIV="$kiv" \
  -DKIV_PREFIX="$toolchain/" -DCMAKE_C_FLAGS=-Wall >"$out.configure" 2>&1 && status=0 || status=$?
check "CFLAGS and CMAKE_C_FLAGS given: configures" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$out.configure"
cmake --build "$out" -v >"$out.build" 2>&1 && status=0 || status=$?
check "CFLAGS and CMAKE_C_FLAGS given: builds" test "$status" -eq 0
check "CFLAGS and CMAKE_C_FLAGS given: every compilation starts with -B and has -Wall" \
  test "$(grep -e " -c $src/" "$out.build" | grep -c -e "kiv -B$toolchain/ .*-Wall ")" = 4
check "nothing left in TMPDIR" tmpdir_is_empty

# The same project for this machine: kiv in the posix path style, the host
# specs file, the LLVM tools it names.
if [ -n "$posix_build" ]; then
  echo "== this machine, through the host specs file"
  host_kiv=$(cd "$posix_build" && pwd)/kiv
  need_command clang-cpp-14 clang-14
  need_command llvm-mc-14 llvm-14
  need_command ld.lld-14 lld-14
  need_file /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtbegin-x86_64.o libclang-rt-14-dev
  out=$scratch/out-host
  cmake -S "$src" -B "$out" -G Ninja --toolchain "$src/host-toolchain.cmake" -DKIV="$host_kiv" \
    -DKIV_SPECS="$repo/examples/host/host.specs" \
    -DCMAKE_BUILD_TYPE=Release >"$out.configure" 2>&1 && status=0 || status=$?
  check "host: configures" test "$status" -eq 0
  [ "$status" -eq 0 ] || cat "$out.configure"
  cmake --build "$out" -v >"$out.build" 2>&1 && status=0 || status=$?
  check "host: builds" test "$status" -eq 0
  [ "$status" -eq 0 ] || cat "$out.build"
  check "host: the program runs" test "$("$out/calc" 4 6 2>&1)" = "$(printf 'sum: 10\nhalf: 5')"
  sleep 1
  touch "$src/src/output.h"
  cmake --build "$out" -v >"$out.build" 2>&1
  check "host: touching src/output.h rebuilds: src/calc.c src/format.c" \
    test "$(compiled "$out.build")" = "src/calc.c src/format.c"
  # The user's own C flags, on the command line or in CFLAGS, keep the specs
  # file: it goes with the compiler, CMake's compiler identification included.
  out=$scratch/out-host-flags
  CFLAGS="-O1 -g" cmake -S "$src" -B "$out" -G Ninja --toolchain "$src/host-toolchain.cmake" -DKIV="$host_kiv" \
    -DKIV_SPECS="$repo/examples/host/host.specs" -DCMAKE_C_FLAGS="-Wall -Wextra" >"$out.configure" 2>&1 && status=0 || status=$?
  check "host, CFLAGS and CMAKE_C_FLAGS given: configures" test "$status" -eq 0
  [ "$status" -eq 0 ] || cat "$out.configure"
  check "host, CFLAGS and CMAKE_C_FLAGS given: CMake identifies the compiler" \
    grep -q 'The C compiler identification is Clang' "$out.configure"
  cmake --build "$out" -v >"$out.build" 2>&1 && status=0 || status=$?
  check "host, CFLAGS and CMAKE_C_FLAGS given: builds with -Wall -Wextra" \
    bash -c "[ $status -eq 0 ] && grep -q -- '-specs=.* -Wall -Wextra' '$out.build'"
  check "host, CFLAGS and CMAKE_C_FLAGS given: the program runs" test "$("$out/calc" 4 6 2>&1)" = "$(printf 'sum: 10\nhalf: 5')"
  # Every compile and link through a response file, as Ninja writes them for
  # long command lines: the words on one line, quoted as a shell would.
  out=$scratch/out-host-rsp
  cmake -S "$src" -B "$out" -G Ninja --toolchain "$src/host-toolchain.cmake" -DKIV="$host_kiv" \
    -DKIV_SPECS="$repo/examples/host/host.specs" -DCMAKE_NINJA_FORCE_RESPONSE_FILE=ON \
    -DCMAKE_C_FLAGS='-DNOTE="a b"' >"$out.configure" 2>&1 && status=0 || status=$?
  check "host, response files: configures" test "$status" -eq 0
  [ "$status" -eq 0 ] || cat "$out.configure"
  cmake --build "$out" -v >"$out.build" 2>&1 && status=0 || status=$?
  check "host, response files: builds" test "$status" -eq 0
  [ "$status" -eq 0 ] || cat "$out.build"
  check "host, response files: the compiles and the link read them" \
    test "$(grep -c -e ' @[^ ]*\.rsp' "$out.build")" -ge 4
  check "host, response files: the program runs" test "$("$out/calc" 4 6 2>&1)" = "$(printf 'sum: 10\nhalf: 5')"
  check "host: nothing left in TMPDIR" tmpdir_is_empty
fi

finish

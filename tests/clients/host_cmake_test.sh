#!/usr/bin/env bash
# The installed kiv for this machine in CMake, through the installed
# tool-chain file alone: a project in C and assembler (a .c file and a .S
# file that includes a header) configures with both compilers known as
# Clang's, builds with the build type's flags given once (Release: -O3
# -DNDEBUG, Debug: -g) to the C, the assembler and the link, and the program
# runs; a touched header rebuilds its includers, the .S file among them;
# compile_commands.json lists both sources with kiv's commands, and clangd
# accepts them (clangd-14 --check: its exit status and "0 errors");
# interprocedural optimisation on, a static library and a program build
# with -flto=thin, llvm-ar-14 and the link's optimisation.
# Usage: tests/clients/host_cmake_test.sh [POSIX_BUILD_DIR]
test_name=host_cmake_test
source "$(dirname "$0")/host_common.sh"
need_command ninja ninja-build
need_command clangd-14 clangd-14
toolchain_file=$prefix/share/kiv/cmake/kiv-toolchain.cmake
[ -f "$toolchain_file" ] || fatal "no tool-chain file installed at $toolchain_file"

src=$scratch/src
mkdir -p "$src/include"
cat >"$src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(mix C ASM)
add_executable(mix main.c twice.S)
target_include_directories(mix PRIVATE include)
CMAKE
cat >"$src/include/mix.h" <<'C'
/* Shared by the C and the assembler source: the factor of twice(). */
#define MIX_FACTOR 2
#ifndef __ASSEMBLER__
int twice(int value);
#endif
C
cat >"$src/main.c" <<'C'
#include <stdio.h>
#include "mix.h"

int main(int argc, char **argv) {
  (void)argv;
  printf("twice %d is %d\n", argc, twice(argc));
  return twice(argc) == MIX_FACTOR * argc ? 0 : 1;
}
C
cat >"$src/twice.S" <<'ASM'
#include "mix.h"
#if MIX_FACTOR != 2
#error "twice.S doubles"
#endif
	.text
	.globl	twice
	.type	twice, @function
twice:
	leal	(%rdi,%rdi), %eax
	ret
	.size	twice, .-twice
	.section	.note.GNU-stack,"",@progbits
ASM

# count WORD LINE: how many words of LINE are WORD.
count() { tr ' ' '\n' <<<"$2" | grep -cxF -- "$1" || true; }
# The objects one verbose build compiled, sorted.
compiled() { sed -n 's/.* -o CMakeFiles\/mix\.dir\/\([^ ]*\)\.o -c .*/\1/p' "$1" | sort | tr '\n' ' ' | sed 's/ $//'; }

# configuration | its flags, each given once
while IFS='|' read -r config flags; do
  out=$scratch/out-$config
  echo "== $config"
  cmake -S "$src" -B "$out" -G Ninja --toolchain "$toolchain_file" -DCMAKE_BUILD_TYPE="$config" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$out.configure" 2>&1 && status=0 || status=$?
  check "$config: configures" test "$status" -eq 0
  [ "$status" -eq 0 ] || { cat "$out.configure"; continue; }
  check "$config: the C compiler is known as Clang 14.0.6" \
    grep -qx -- "-- The C compiler identification is Clang 14.0.6" "$out.configure"
  check "$config: the assembler is known as Clang" \
    grep -q -- "^-- The ASM compiler identification is Clang" "$out.configure"

  cmake --build "$out" -v >"$out.build" 2>&1 && status=0 || status=$?
  check "$config: builds" test "$status" -eq 0
  [ "$status" -eq 0 ] || { cat "$out.build"; continue; }
  check "$config: both sources compiled" test "$(compiled "$out.build")" = "main.c twice.S"
  check "$config: the program runs" bash -c '"$0/mix" a b | grep -qx "twice 3 is 6"' "$out"
  # The compile lines of both sources and the link line.
  while IFS='|' read -r what pattern; do
    line=$(grep -e "$pattern" "$out.build" | head -n 1)
    bad=
    for flag in $flags; do
      n=$(count "$flag" "$line")
      [ "$n" = 1 ] || bad+=" $flag ${n}x"
    done
    check "$config: $what has $flags once${bad:+ (got:$bad)}" test -n "$line" -a -z "$bad"
  done <<'TABLE'
the compile of main.c| -c [^ ]*/main\.c$
the compile of twice.S| -c [^ ]*/twice\.S$
the link| -o mix 
TABLE
  check "$config: every compile and the link run the installed kiv" \
    test "$(grep -c -e " -c $src/" -e " -o mix " "$out.build")" = 3 -a \
    "$(grep -e " -c $src/" -e " -o mix " "$out.build" | grep -c -e "^\[[0-9/]*\] \(: && \)\?$host_kiv ")" = 3
  # Ninja keeps what the dependency files said in its own log.
  for object in main.c.o twice.S.o; do
    check "$config: the dependencies of $object name include/mix.h" \
      bash -c 'ninja -C "$0" -t deps "CMakeFiles/mix.dir/$1" | grep -qx " *$2/include/mix.h"' "$out" "$object" "$src"
  done
  sleep 1 # a newer modification time than the objects on any file system
  touch "$src/include/mix.h"
  cmake --build "$out" -v >"$out.build" 2>&1
  check "$config: touching include/mix.h rebuilds main.c and twice.S" \
    test "$(compiled "$out.build")" = "main.c twice.S"
  cmake --build "$out" -v >"$out.build" 2>&1
  check "$config: then nothing is left to do" test -z "$(compiled "$out.build")"

  database=$out/compile_commands.json
  check "$config: compile_commands.json lists main.c and twice.S, compiled by kiv" python3 - "$database" "$src" "$host_kiv" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
files = sorted(entry["file"] for entry in entries)
assert files == [sys.argv[2] + "/main.c", sys.argv[2] + "/twice.S"], files
for entry in entries:
    assert entry["command"].split()[0] == sys.argv[3], entry["command"]
PY
  clangd-14 --compile-commands-dir="$out" --check="$src/main.c" >"$out.clangd" 2>&1 && status=0 || status=$?
  clangd_accepts() { [ "$status" -eq 0 ] && grep -q "All checks completed, 0 errors" "$out.clangd"; }
  check "$config: clangd-14 --check=main.c succeeds with kiv's command" clangd_accepts
  clangd_accepts || tail -n 20 "$out.clangd"
  check "$config: clangd read the command from the database" \
    grep -qF "Compile command from CDB is: " "$out.clangd"
done <<'TABLE'
Release|-O3 -DNDEBUG
Debug|-g
TABLE
check "nothing left in TMPDIR" tmpdir_is_empty

# Interprocedural optimisation: CMake finds that the compiler takes it
# (check_ipo_supported), compiles with -flto=thin, archives the bitcode with
# the llvm-ar-14 and llvm-ranlib-14 it finds for Clang 14, and the link
# optimises the library's code into the program.
need_command llvm-ar-14 llvm-14
ipo=$scratch/ipo
mkdir -p "$ipo"
cat >"$ipo/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(ipo C)
include(CheckIPOSupported)
check_ipo_supported(RESULT ipo_supported OUTPUT ipo_output LANGUAGES C)
if(NOT ipo_supported)
  message(FATAL_ERROR "no interprocedural optimisation: ${ipo_output}")
endif()
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
add_library(value STATIC value.c)
add_executable(ipo main.c)
target_link_libraries(ipo value)
CMAKE
printf 'int value(void) { return 42; }\n' >"$ipo/value.c"
printf '#include <stdio.h>\nint value(void);\nint main(void) { printf("%%d\\n", value()); return 0; }\n' >"$ipo/main.c"
cmake -S "$ipo" -B "$ipo/out" -G Ninja --toolchain "$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
  >"$ipo/configure.log" 2>&1 && status=0 || status=$?
check "IPO: configures, check_ipo_supported says yes" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$ipo/configure.log"
cmake --build "$ipo/out" -v >"$ipo/build.log" 2>&1 && status=0 || status=$?
check "IPO: builds" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$ipo/build.log"
check "IPO: the sources are compiled with -flto=thin" \
  test "$(grep -c -e " -flto=thin .* -c $ipo/" "$ipo/build.log")" = 2
check "IPO: the library is archived by llvm-ar-14" grep -q 'llvm-ar-14" cr libvalue.a' "$ipo/build.log"
check "IPO: the program runs" bash -c '[ "$("$0"/out/ipo)" = 42 ]' "$ipo"
check "IPO: the library's function is inlined into the program" \
  bash -c '! llvm-objdump-14 -d "$0"/out/ipo | grep -q "call.*<value>"' "$ipo"
check "IPO: nothing left in TMPDIR" tmpdir_is_empty

finish

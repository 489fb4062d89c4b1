#!/usr/bin/env bash
# The installed kiv for this machine as the C compiler of a Meson project
# (examples/meson-project), given as CC=kiv and nothing else: Meson takes it
# for clang 14.0.6 with the ld.lld linker, its probes (a library, a header,
# a function, the size of a type) answer as for this machine, `meson
# compile` builds the static library and the program, `meson test` passes
# both tests, a second compile does nothing, and a touched header rebuilds
# exactly the objects that include it (through the dependency files Meson
# asks for with -MD -MQ -MF).
# Usage: tests/clients/host_meson_test.sh [POSIX_BUILD_DIR]
test_name=host_meson_test
source "$(dirname "$0")/host_common.sh"
need_command meson meson
need_command ninja ninja-build
need_command ar binutils # the archiver when llvm-ar is missing
project=$repo/examples/meson-project

copy_project src
cd "$scratch/src"
# The objects one `meson compile -v` compiled, sorted.
compiled() { sed -n 's/.* -o \([^ ]*\.c\.o\) -c .*/\1/p' "$1" | sort | tr '\n' ' ' | sed 's/ $//'; }
all_objects="libstats.a.p/lib_mean.c.o libstats.a.p/lib_spread.c.o stats.p/src_main.c.o"

echo "== CC=kiv meson setup build"
CC=kiv meson setup build >setup.out 2>&1 && status=0 || status=$?
check "meson setup succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || { cat setup.out; tail -n 40 build/meson-logs/meson-log.txt 2>/dev/null; finish; exit 1; }
log=build/meson-logs/meson-log.txt
# what Meson says it found | the line of its log
while IFS='|' read -r what line; do
  check "meson: $what" grep -qF -- "$line" "$log"
done <<TABLE
the C compiler is kiv, as clang 14.0.6|C compiler for the host machine: kiv (clang 14.0.6 "kiv running clang version 14.0.6
the linker is ld.lld 14.0.6|C linker for the host machine: kiv ld.lld 14.0.6
a native build|Build type: native build
the maths library|Library m found: YES
stdlib.h|Has header "stdlib.h" : YES
sqrt with -lm|Checking for function "sqrt" with dependency -lm: YES
the size of long|Checking for size of "long" : 8
TABLE

echo "== meson compile, meson test"
meson compile -C build -v >compile.out 2>&1 && status=0 || status=$?
check "meson compile succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || cat compile.out
check "every source compiled once" test "$(compiled compile.out)" = "$all_objects"
check "the library and the program are built" test -f build/libstats.a -a -x build/stats
check "the program runs" bash -c './build/stats 1 2 3 | grep -qx "long is 8 bytes"'
meson test -C build >test.out 2>&1 && status=0 || status=$?
check "meson test succeeds" test "$status" -eq 0
check "both tests pass" bash -c 'grep -q "^Ok: *2 *$" test.out && grep -q "^Fail: *0 *$" test.out'
[ "$status" -eq 0 ] || cat test.out build/meson-logs/testlog.txt

echo "== rebuilds"
meson compile -C build -v >compile.out 2>&1
check "a second compile compiles nothing" grep -q "ninja: no work to do." compile.out
# file | the objects that depend on it
while read -r file objects; do
  sleep 1 # a newer modification time than the objects on any file system
  touch "$file"
  meson compile -C build -v >compile.out 2>&1 || { fail "compile after touching $file"; cat compile.out; continue; }
  check "touching $file rebuilds: $objects" test "$(compiled compile.out)" = "$objects"
done <<'TABLE'
build/config.h libstats.a.p/lib_spread.c.o stats.p/src_main.c.o
lib/mean.c libstats.a.p/lib_mean.c.o
TABLE
check "nothing left in TMPDIR" tmpdir_is_empty

finish

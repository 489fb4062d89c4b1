#!/usr/bin/env bash
# kiv under GNU make: the example project builds from clean, a touched header
# rebuilds exactly the objects that include it, make -j8 runs eight kiv
# processes on one TMPDIR without a clash or a file left behind, and a failing
# compilation stops make with kiv's status and leaves no object behind.
# Usage: tests/clients/make_test.sh [BUILD_DIR]
test_name=make_test
source "$(dirname "$0")/common.sh"
need_command make make
need_command ar binutils

copy_project work
cd "$scratch/work"

# The objects that one make run compiled, by stem, sorted.
compiled_stems() { sed -n 's/^kiv .* -c \([a-z]*\)\.c -o .*/\1/p' "$1" | sort | tr '\n' ' ' | sed 's/ $//'; }
sorted() { tr ' ' '\n' <<<"$*" | sort | tr '\n' ' ' | sed 's/ $//'; }
# Runs make with its output in make.out.
run_make() { make "$@" >make.out 2>&1; }

echo "== build from clean"
check "make builds from clean" run_make
check "every source compiled once" test "$(compiled_stems make.out)" = "$(sorted $all_stems)"
bad=
for stem in $all_stems; do object_is_from "$stem.o" "$stem.c" || bad+=" $stem.o"; done
check "every object made from its own source${bad:+ (not:$bad)}" test -z "$bad"
check "main.d lists the headers main.c includes, through -I and nested" \
  test "$(cat main.d)" = "main.o: main.c include/io.h include/sample.h include/stats.h"
check "the library holds the four library objects" test "$(ar t libstats.a | tr '\n' ' ')" = "mean.o median.o stddev.o minmax.o "
check "the program is linked from the objects and the library" \
  grep -qx "library libstats.a" stats.exe
check "the program starts with the linker's marker" test "$(head -n 1 stats.exe)" = "#kiv:executable"
check "nothing left in TMPDIR" tmpdir_is_empty
check "a second make has nothing to do" make -q

echo "== a touched header rebuilds exactly the objects that include it"
# header | the stems whose sources include it, directly or through another header
while read -r header stems; do
  sleep 1 # a newer modification time than the objects on any file system
  touch "include/$header"
  run_make || { fail "make after touching $header"; cat make.out; continue; }
  check "touching $header rebuilds: $stems" test "$(compiled_stems make.out)" = "$(sorted $stems)"
  check "after $header the tree is up to date" make -q
done <<'TABLE'
stats.h main report mean median stddev minmax
io.h    main readnum report format
sample.h main readnum report format mean median stddev minmax
TABLE
check "touching a library source relinks library and program only after it" \
  bash -c 'sleep 1; touch minmax.c; make >make.out 2>&1 && grep -q "^ar rc libstats.a" make.out && grep -q "^kiv  -o stats.exe" make.out && test "$(grep -c "^kiv .* -c " make.out)" = 1'

echo "== make -j8: eight kiv processes on one TMPDIR"
make clean >/dev/null
# Each compiler proper sleeps, so that all eight compilations are under way
# at once; the sampler counts the kiv processes with temporary files in
# TMPDIR at the same moment (a name's digits come from its process number).
export KIV_TOOL_SLEEP=cproper:1500
make -j8 >make.out 2>&1 &
make_pid=$!
most=0
while kill -0 "$make_pid" 2>/dev/null; do
  now=$(ls -A "$TMPDIR" | sed -n 's/^cc[a-z]\([0-9]\{5\}\)$/\1/p' | sort -u | wc -l)
  [ "$now" -gt "$most" ] && most=$now
  sleep 0.05
done
wait "$make_pid" && status=0 || status=$?
unset KIV_TOOL_SLEEP
check "make -j8 succeeds" test "$status" -eq 0
check "eight kiv processes had temporary files in TMPDIR at once (saw $most)" test "$most" -ge 8
bad=
for stem in $all_stems; do object_is_from "$stem.o" "$stem.c" || bad+=" $stem.o"; done
check "under -j8 every object made from its own source${bad:+ (not:$bad)}" test -z "$bad"
check "under -j8 the library and the program are made" test -s libstats.a -a -s stats.exe
check "after make -j8 nothing left in TMPDIR" tmpdir_is_empty
check "after make -j8 the tree is up to date" make -q

echo "== a failing compilation stops make"
# Every object but median.o is built first, so that only median.c compiles
# under the failing tool.
# case | environment | source line added to median.c | what the output shows
while IFS='|' read -r name environment line message; do
  make clean >/dev/null
  cp "$project/median.c" median.c
  make $(for stem in $all_stems; do [ "$stem" = median ] || echo "$stem.o"; done) >/dev/null
  [ -n "$line" ] && echo "$line" >>median.c
  env $environment make >make.out 2>&1 && status=0 || status=$?
  check "$name: make stops with a failure" test "$status" -eq 2
  check "$name: the message is shown" grep -qF -- "$message" make.out
  check "$name: make reports kiv's status 1" grep -qF "[Makefile:30: median.o] Error 1" make.out
  check "$name: no median.o left behind" test ! -e median.o
  check "$name: only median.c compiled, nothing archived or linked" \
    test "$(compiled_stems make.out)" = median -a -z "$(grep -e '^ar ' -e '-o stats.exe' make.out)"
  check "$name: nothing left in TMPDIR" tmpdir_is_empty
done <<'TABLE'
syntax error||#pragma kiv_syntax_error|median.c:13: syntax error
compiler proper crashes|KIV_TOOL_SIGNAL=cproper:11||kiv: Internal compiler error: program cproper got fatal signal 11
assembler fails after writing its object|KIV_TOOL_FAIL=as:1||-MD -c median.c -o median.o
TABLE
cp "$project/median.c" median.c
check "after the failures a plain make builds the project" run_make

finish

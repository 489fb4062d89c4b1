#!/usr/bin/env bash
# kiv under ccache, with no ccache configuration beyond a cache directory of
# its own: `ccache kiv -c x.c` twice is a miss, then a hit with the same
# object; a changed included header is a miss; in ccache's direct,
# preprocessor and depend modes; the example project built by make with
# CC="ccache kiv" twice is all hits; a failing compilation is not cached.
# Usage: tests/clients/ccache_test.sh [BUILD_DIR]
test_name=ccache_test
source "$(dirname "$0")/common.sh"
need_command ccache ccache
need_command make make
need_command ar binutils

# A cache of the test's own, no configuration file, no CCACHE_ settings.
for variable in $(env | sed -n 's/^\(CCACHE_[A-Z_]*\)=.*/\1/p'); do unset "$variable"; done
export CCACHE_DIR=$scratch/cache
export CCACHE_CONFIGPATH=$scratch/ccache.conf
: >"$CCACHE_CONFIGPATH"

# stat NAME: the counter NAME since the last `ccache -z`.
stat() { ccache --print-stats | sed -n "s/^$1\t//p"; }
# hits: direct and preprocessed hits since the last `ccache -z`.
hits() { echo $(($(stat direct_cache_hit) + $(stat preprocessed_cache_hit))); }

mkdir "$scratch/one" && cd "$scratch/one"
mkdir include
printf '#include "config.h"\nint answer(void) { return ANSWER; }\n' >x.c
printf '#include "value.h"\n' >include/config.h

echo "== ccache kiv -c x.c"
# mode | environment | extra kiv options
while IFS='|' read -r mode environment options; do
  ccache -C >/dev/null
  printf '#define ANSWER 42\n' >include/value.h
  rm -f x.o x.d
  # Each run starts without the object and the dependency file.
  run() { rm -f x.o x.d; env $environment ccache kiv $options -Iinclude -c x.c; }
  depfile_ok() { [ "$(cat x.d)" = "x.o: x.c include/config.h include/value.h" ]; }
  ccache -z >/dev/null
  check "$mode: the first run compiles" run
  check "$mode: the first run is a miss" test "$(stat cache_miss)" = 1 -a "$(hits)" = 0
  check "$mode: the object holds x.c and its headers" grep -qx '#define ANSWER 42' x.o
  cp x.o first.o
  ccache -z >/dev/null
  check "$mode: the second run succeeds" run
  check "$mode: the second run is a hit" test "$(hits)" = 1 -a "$(stat cache_miss)" = 0
  check "$mode: the hit gives the same object" cmp -s x.o first.o
  if [ -n "$options" ]; then check "$mode: the hit gives the dependency file" depfile_ok; fi
  printf '#define ANSWER 43\n' >include/value.h
  ccache -z >/dev/null
  check "$mode: after a change to a nested header the run succeeds" run
  check "$mode: the changed header is a miss" test "$(stat cache_miss)" = 1 -a "$(hits)" = 0
  check "$mode: the new object has the new header" grep -qx '#define ANSWER 43' x.o
  if [ -n "$options" ]; then check "$mode: the dependency file names the new headers" depfile_ok; fi
  check "$mode: nothing left in TMPDIR" tmpdir_is_empty
done <<'TABLE'
direct mode (the default)||
preprocessor mode|CCACHE_NODIRECT=1|
depend mode, -MD|CCACHE_DEPEND=1|-MD
direct mode, -MD||-MD
TABLE

echo "== objects elsewhere"
ccache -C -z >/dev/null
mkdir out
ccache kiv -Iinclude -c x.c -o out/x.o && ccache kiv -Iinclude -c x.c -o out/y.o && status=0 || status=$?
check "-o in another directory: a miss, then a hit" \
  test "$status" = 0 -a "$(stat cache_miss)" = 1 -a "$(hits)" = 1
check "-o in another directory: the same object under both names" cmp -s out/x.o out/y.o
# kiv's -MD names the dependency file after the source (x.d here), ccache
# expects it after the object (y.d): ccache then runs kiv itself, uncached.
rm -f x.d
ccache -z >/dev/null
check "-MD with an object named otherwise compiles" ccache kiv -MD -Iinclude -c x.c -o out/other.o
check "-MD with an object named otherwise: object and x.d written" test -s out/other.o -a -s x.d
check "-MD with an object named otherwise is not a hit" test "$(hits)" = 0

echo "== a failing compilation is not cached"
printf '#pragma kiv_syntax_error\n' >bad.c
for round in first second; do
  ccache kiv -c bad.c >bad.out 2>&1 && status=0 || status=$?
  check "$round failing run: kiv's status 1 and the message" test "$status" = 1 -a "$(cat bad.out)" = "bad.c:1: syntax error"
  check "$round failing run: no object" test ! -e bad.o
done
check "nothing left in TMPDIR" tmpdir_is_empty

echo "== make with CC=\"ccache kiv\""
copy_project work
cd "$scratch/work"
ccache -C -z >/dev/null
make_quietly() { make "$@" >make.out 2>&1; }
check "the first build succeeds" make_quietly CC="ccache kiv" -j8
check "the first build: eight misses" test "$(stat cache_miss)" = 8 -a "$(hits)" = 0
mkdir ../first && cp ./*.o ./*.d ../first/
make clean >/dev/null
ccache -z >/dev/null
check "the second build succeeds" make_quietly CC="ccache kiv" -j8
check "the second build: eight hits" test "$(hits)" = 8 -a "$(stat cache_miss)" = 0
bad=
for file in ../first/*; do cmp -s "$file" "${file##*/}" || bad+=" ${file##*/}"; done
check "the same objects and dependency files${bad:+ (differ:$bad)}" test -z "$bad"
check "after make nothing left in TMPDIR" tmpdir_is_empty

finish

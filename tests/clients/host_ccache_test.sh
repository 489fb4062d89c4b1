#!/usr/bin/env bash
# The installed kiv for this machine under ccache, configured as the README
# tells: compiler_check runs "kiv -dumpspecs", so that the specs in force
# (the installed specs file, and whatever it reads) are part of every hash,
# and CCACHE_EXTRAFILES names the files read through -specs= and their
# %include'd files. A second compile is a hit with the same object; an edit
# of the installed specs file, of a %include'd file or of a -specs= file
# that keeps the file's size and modification time is a miss, and the new
# object is the one the edited specs make.
# Usage: tests/clients/host_ccache_test.sh [POSIX_BUILD_DIR]
test_name=host_ccache_test
source "$(dirname "$0")/host_common.sh"
need_command ccache ccache

for variable in $(env | sed -n 's/^\(CCACHE_[A-Z_]*\)=.*/\1/p'); do unset "$variable"; done
export CCACHE_DIR=$scratch/cache
export CCACHE_CONFIGPATH=$scratch/ccache.conf
: >"$CCACHE_CONFIGPATH"
installed_specs=$prefix/lib/kiv/bin/specs

# counter NAME: ccache's counter NAME since the last `ccache -z`.
counter() { ccache --print-stats | sed -n "s/^$1\t//p"; }
hits() { echo $(($(counter direct_cache_hit) + $(counter preprocessed_cache_hit))); }
misses() { counter cache_miss; }

mkdir "$scratch/one" && cd "$scratch/one"
# The program's exit status tells which specs made its object: 100 for the
# -specs= file's define, 10 for the %include'd file's, plus gcc's patch
# level that the installed specs gives clang-14 (-fgnuc-version=4.2.1).
cat >answer.c <<'C'
#ifndef FROM_EXTRA
#define FROM_EXTRA 0
#endif
#ifndef FROM_INCLUDED
#define FROM_INCLUDED 0
#endif
int main(void) { return FROM_EXTRA * 100 + FROM_INCLUDED * 10 + __GNUC_PATCHLEVEL__; }
C
# Every entry ends with an empty line: the body of an entry runs up to the
# next empty line or the end of the file, line feed included.
cat >included.specs <<'SPECS'
*host_cc1_pp_options:
+ -DFROM_INCLUDED=1

SPECS
cat >extra.specs <<SPECS
%include <$scratch/one/included.specs>

*host_cc1_pp_options:
+ -DFROM_EXTRA=1

SPECS

# compile OPTIONS...: ccache kiv OPTIONS -c answer.c; a miss or a hit since
# the last `ccache -z`; the exit status of the object linked (by kiv alone).
compile() { rm -f answer.o; ccache kiv "$@" -c answer.c -o answer.o; }
compile_misses() { compile "$@" && [ "$(misses)" = 1 ] && [ "$(hits)" = 0 ]; }
compile_hits() { compile "$@" && [ "$(hits)" = 1 ] && [ "$(misses)" = 0 ]; }
status_of_object() { kiv answer.o -o answer && { ./answer; echo $?; } || echo "no program"; }

# edit FILE FROM TO: replaces the text FROM by TO, of the same length, in
# FILE itself (the same inode), and gives FILE back its modification time.
edit() {
  local file=$1 from=$2 to=$3 size
  size=$(stat -c %s "$file")
  touch -r "$file" "$scratch/mtime"
  grep -qF -- "$from" "$file" || fatal "$file has no '$from' to edit"
  sed "s|$from|$to|" "$file" >"$scratch/edited"
  cat "$scratch/edited" >"$file"
  touch -r "$scratch/mtime" "$file"
  [ "$(stat -c %s "$file")" = "$size" ] || fatal "the edit of $file changed its size"
}
same_stamp() { [ "$(stat -c '%s %Y' "$1")" = "$(stat -c '%s %Y' "$2")" ]; }

echo "== without compiler_check, an edit of the installed specs file goes unseen"
# What the settings below are for: ccache's default compiler_check looks at
# kiv's own size and modification time only.
cp -p "$installed_specs" "$scratch/specs.orig"
ccache -C -z >/dev/null
check "the first compile succeeds" compile
check "the object is the installed specs' (patch level 1)" test "$(status_of_object)" = 1
edit "$installed_specs" "-fgnuc-version=4.2.1" "-fgnuc-version=4.2.2"
check "the edited specs file keeps its size and modification time" same_stamp "$installed_specs" "$scratch/specs.orig"
ccache -z >/dev/null
compile
check "ccache's default takes the old object: a hit" test "$(hits)" = 1 -a "$(misses)" = 0
cat "$scratch/specs.orig" >"$installed_specs"
touch -r "$scratch/specs.orig" "$installed_specs"

echo "== compiler_check = %compiler% -dumpspecs, CCACHE_EXTRAFILES"
echo 'compiler_check = %compiler% -dumpspecs' >"$CCACHE_CONFIGPATH"
export CCACHE_EXTRAFILES=$scratch/one/extra.specs:$scratch/one/included.specs
# what is edited | file | from | to | kiv options | status before | after
while IFS='|' read -r what file from to options before after; do
  cp -p "$file" "$scratch/before"
  ccache -C >/dev/null
  # shellcheck disable=SC2086
  for mode in "direct mode" "preprocessor mode"; do
    [ "$mode" = "direct mode" ] && unset CCACHE_NODIRECT || export CCACHE_NODIRECT=1
    cat "$scratch/before" >"$file"
    touch -r "$scratch/before" "$file"
    ccache -C -z >/dev/null
    check "$what, $mode: the first compile is a miss" compile_misses $options
    check "$what, $mode: its object gives $before" test "$(status_of_object)" = "$before"
    ccache -z >/dev/null
    check "$what, $mode: the second compile is a hit" compile_hits $options
    check "$what, $mode: the hit's object gives $before" test "$(status_of_object)" = "$before"
    edit "$file" "$from" "$to"
    check "$what, $mode: the edited file keeps its size and modification time" same_stamp "$file" "$scratch/before"
    ccache -z >/dev/null
    check "$what, $mode: after the edit a miss" compile_misses $options
    check "$what, $mode: the new object gives $after" test "$(status_of_object)" = "$after"
    ccache -z >/dev/null
    check "$what, $mode: then a hit again" compile_hits $options
  done
  unset CCACHE_NODIRECT
  cat "$scratch/before" >"$file"
  touch -r "$scratch/before" "$file"
done <<TABLE
the installed specs file|$installed_specs|-fgnuc-version=4.2.1|-fgnuc-version=4.2.2||1|2
a %include'd file|$scratch/one/included.specs|FROM_INCLUDED=1|FROM_INCLUDED=2|-specs=extra.specs|111|121
a -specs= file|$scratch/one/extra.specs|FROM_EXTRA=1|FROM_EXTRA=2|-specs=extra.specs|111|211
TABLE
check "nothing left in TMPDIR" tmpdir_is_empty

finish

#!/usr/bin/env bash
# kiv with examples/host/host.specs, driving this machine's LLVM 14 tools:
# the example program is built and run in every mode, failures of each stage
# stop kiv cleanly, -MD writes dependency files through the preprocessor, and
# the make example rebuilds exactly what a touched header affects.
# Usage: tests/host/host_test.sh KIV CASE, CASE one of modes, failures,
# depfiles, make. Exits with 77 (skipped) when the LLVM tools are missing.
set -euo pipefail

kiv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_name=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
host=$repo/examples/host
specs=-specs=$host/host.specs

for tool in clang-cpp-14 clang-14 llvm-mc-14 ld.lld-14 llvm-ar-14 llvm-readelf-14; do
  command -v "$tool" >/dev/null 2>&1 || { echo "host_$case_name: skipped: $tool is missing (examples/host/demo.sh installs it)"; exit 77; }
done
[ "$(uname -m)" = x86_64 ] && [ -e /usr/lib/x86_64-linux-gnu/crt1.o ] ||
  { echo "host_$case_name: skipped: not an x86-64 GNU/Linux machine with the C library's start files"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-host.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp" "$scratch/work"
export TMPDIR=$scratch/tmp
unset COMPILER_PATH LIBRARY_PATH KIV_EXEC_PREFIX KIVOPT KIVLOAD MAKEFLAGS MFLAGS MAKELEVEL
cd "$scratch/work"

test_name=host_$case_name
. "$repo/tests/checks.sh"

tmpdir_is_empty() { [ -z "$(ls -A "$TMPDIR")" ]; }
# A clean working directory holding the example's sources.
fresh_sources() {
  rm -rf "${scratch:?}/work" && mkdir "$scratch/work" && cd "$scratch/work"
  cp "$host"/hello.c "$host"/greet.c "$host"/greet.h "$host"/sum.S .
  cp hello.c hello.txt
}
# Whether the dependency file $1 names the file $2.
dep_lists() { tr -d '\\\n' <"$1" | tr ' ' '\n' | grep -qxF "$2"; }
# kiv with the specs file; its standard error goes to kiv.err.
k() { "$kiv" "$specs" "$@" 2>kiv.err; }
# Runs the commands of a ";"-separated list with k; stops at the first failure.
k_steps() {
  local step
  local IFS=';'
  for step in $1; do
    IFS=' '
    # shellcheck disable=SC2086
    k $step || return 1
  done
}
# The lines a program prints, joined with "/".
output_of() { "./$1" | paste -sd/ -; }

plain="hello, world/2 + 3 = 5/not optimized"

modes() {
  # name | kiv commands, ";" between them | program | expected output |
  # files kept | what kiv says, if anything
  while IFS='|' read -r name steps program expected kept says; do
    fresh_sources
    if ! k_steps "$steps"; then
      fail "$name: kiv failed"
      cat kiv.err
      continue
    fi
    check "$name: the program prints what it should" test "$(output_of "$program")" = "$expected"
    if [ -n "$says" ]; then
      check "$name: kiv says '$says'" test "$(cat kiv.err)" = "$says"
    else
      check "$name: kiv says nothing" test ! -s kiv.err
    fi
    check "$name: nothing left in TMPDIR" tmpdir_is_empty
    local left
    left=$(ls | grep -vxE 'hello\.c|greet\.c|greet\.h|sum\.S|kiv\.err|hello\.txt' | sort | paste -sd' ' -)
    check "$name: files in the working directory: ${kept:-none}" test "$left" = "$kept"
  done <<'TABLE'
temporary files|hello.c greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/not optimized|hello
pipes|-pipe hello.c greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/not optimized|hello
no -o names a.out|hello.c greet.c sum.S|a.out|hello, world/2 + 3 = 5/not optimized|a.out
-save-temps|-save-temps hello.c greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/not optimized|greet.i greet.o greet.s hello hello.i hello.o hello.s sum.o sum.s
-save-temps and -pipe|-save-temps -pipe hello.c greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/not optimized|greet.i greet.o greet.s hello hello.i hello.o hello.s sum.o sum.s|kiv: Warning: -pipe ignored since -save-temps specified
-c, then a separate link|-c hello.c greet.c sum.S;hello.o greet.o sum.o -o hello|hello|hello, world/2 + 3 = 5/not optimized|greet.o hello hello.o sum.o
-c -o, then a link with -pipe|-c hello.c -o h.o;-pipe -c greet.c -o g.o;-c sum.S -o s.o;-pipe h.o g.o s.o -o hello|hello|hello, world/2 + 3 = 5/not optimized|g.o h.o hello s.o
-S, then the assembler files|-S hello.c greet.c;hello.s greet.s sum.S -o hello|hello|hello, world/2 + 3 = 5/not optimized|greet.s hello hello.s
-E -o, then the preprocessed file|-E hello.c -o hello.i;-pipe hello.i greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/not optimized|hello hello.i
-x c for another suffix|-x c hello.txt -x none greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/not optimized|hello
-D reaches the preprocessor|-DWHO=kiv hello.c greet.c sum.S -o hello|hello|hello, kiv/2 + 3 = 5/not optimized|hello
-U after -D removes the macro|-DWHO=kiv -UWHO -pipe hello.c greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/not optimized|hello
-O2 under -pipe|-pipe -O2 hello.c greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/optimized|hello
the last -O counts|-O2 -O0 hello.c greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/not optimized|hello
-g|-g -O1 hello.c greet.c sum.S -o hello|hello|hello, world/2 + 3 = 5/optimized|hello
TABLE

  # What the options change in the objects and the code, not only in the
  # program's output.
  fresh_sources
  k -S greet.c -o O0.s && k -S -O2 greet.c -o O2.s
  check "-O2 reaches the compiler proper: other code than without it" bash -c '! cmp -s O0.s O2.s'
  # stage | kiv arguments
  while IFS='|' read -r stage args; do
    rm -f greet.o
    # shellcheck disable=SC2086
    k $args greet.c -c
    check "-g reaches the $stage: greet.o has debugging information" \
      bash -c 'llvm-readelf-14 -S greet.o | grep -q "\.debug_info"'
  done <<'TABLE'
compiler proper|-g
compiler proper through a pipe|-g -pipe
TABLE
  k -c greet.c
  check "without -g there is none" bash -c '! llvm-readelf-14 -S greet.o | grep -q "\.debug_info"'
  k -c -g sum.S
  check "-g on assembler source gives line information" bash -c 'llvm-readelf-14 -S sum.o | grep -q "\.debug_line"'
  check "the objects are ELF x86-64 relocatable files" \
    bash -c 'llvm-readelf-14 -h greet.o | grep -q "REL (Relocatable file)" && llvm-readelf-14 -h greet.o | grep -q "X86-64"'
  k -c greet.c -Wa,--fatal-warnings
  check "-Wa, options reach the assembler" test -s greet.o
  check "after all of them nothing left in TMPDIR" tmpdir_is_empty
}

failures() {
  # name | source written to bad.c, or empty | kiv arguments | message |
  # "stale" when bad.o exists beforehand
  while IFS='|' read -r name source args message stale; do
    fresh_sources
    [ -n "$source" ] && printf '%b' "$source" >bad.c
    # The object of an earlier build that the failing stage would overwrite.
    [ -n "$stale" ] && echo stale >bad.o
    # shellcheck disable=SC2086
    k -v $args && status=0 || status=$?
    check "$name: kiv ends with status 1" test "$status" -eq 1
    check "$name: the tool's message is shown" grep -qF -- "$message" kiv.err
    check "$name: no object and no program left" bash -c '! ls bad.o greet.o hello.o sum.o prog a.out 2>/dev/null | grep -q .'
    check "$name: nothing left in TMPDIR" tmpdir_is_empty
    if [[ $name == *"skips the link"* ]]; then
      check "$name: the linker is not run" bash -c '! grep -q ld.lld-14 kiv.err'
      check "$name: the good inputs are still compiled" test "$(grep -c '^ llvm-mc-14' kiv.err)" -ge 2
    fi
  done <<'TABLE'
syntax error skips the link|int f(void) { return 1 }\n|bad.c greet.c sum.S -o prog|bad.c:1:23: error: expected ';' after return statement
syntax error under -pipe skips the link|int f(void) { return 1 }\n|-pipe greet.c bad.c sum.S -o prog|bad.c:1:23: error: expected ';' after return statement
syntax error under -c -o|int f(void) { return 1 }\n|-c bad.c -o bad.o|bad.c:1:23: error
syntax error under -pipe -c|int f(void) { return 1 }\n|-pipe -c bad.c|bad.c:1:23: error
syntax error under -save-temps -c|int f(void) { return 1 }\n|-save-temps -c bad.c|bad.c:1:23: error
missing header|#include "nosuch.h"\n|-c bad.c -o bad.o|'nosuch.h' file not found
missing header under -pipe|#include "nosuch.h"\n|-pipe -c bad.c -o bad.o|'nosuch.h' file not found
assembler error|\t.text\n\tnosuch %rax\n|-x assembler -c bad.c -o bad.o|invalid instruction mnemonic 'nosuch'|stale
assembler error after a good instruction|\t.text\n\tret\n\tnosuch %rax\n|-x assembler -c bad.c|invalid instruction mnemonic 'nosuch'|stale
undefined symbol in the link||hello.c greet.c -o prog|undefined symbol: add_sum
TABLE
}

depfiles() {
  # name | kiv arguments | the dependency file | its target | names it must list | a name it must not list
  while IFS='|' read -r name args file target lists omits; do
    fresh_sources
    # The header is found through -Iinc only.
    mkdir inc obj
    mv greet.h inc/
    # shellcheck disable=SC2086
    if ! k $args; then fail "$name: kiv failed"; cat kiv.err; continue; fi
    check "$name: $file is written" test -s "$file"
    check "$name: its target is $target" test "$(sed -n '1s/:.*//p' "$file")" = "$target"
    local word missing=
    for word in $lists; do
      dep_lists "$file" "$word" || missing+=" $word"
    done
    check "$name: it lists $lists${missing:+ (not:$missing)}" test -z "$missing"
    if [ -n "$omits" ]; then
      check "$name: it does not list $omits" bash -c "! grep -qF '$omits' '$file'"
    fi
    check "$name: nothing left in TMPDIR" tmpdir_is_empty
  done <<'TABLE'
-MD -c|-MD -Iinc -c hello.c|hello.d|hello.o|hello.c inc/greet.h /usr/include/stdio.h|
-MD -c -o names the object|-MD -Iinc -c hello.c -o obj/h.o|hello.d|obj/h.o|hello.c inc/greet.h|
-MD under -pipe|-pipe -MD -I inc -c greet.c|greet.d|greet.o|greet.c inc/greet.h /usr/include/stdio.h|
-MMD leaves out system headers|-MMD -Iinc -c hello.c|hello.d|hello.o|hello.c inc/greet.h|/usr/include/stdio.h
-MD for assembler source|-MD -c sum.S|sum.d|sum.o|sum.S|
-MD while linking|-MD -Iinc hello.c greet.c sum.S -o prog|greet.d|greet.o|greet.c inc/greet.h|
TABLE
  check "the program linked under -MD runs" test "$(output_of prog)" = "$plain"
  check "and each C input has its dependency file" test -s hello.d -a -s sum.d
}

make_case() {
  command -v make >/dev/null 2>&1 || { echo "host_make: skipped: make is missing"; exit 77; }
  rm -rf "${scratch:?}/work" && mkdir "$scratch/work" && cp -R "$repo/examples/make-project"/. "$scratch/work"/
  cd "$scratch/work"
  rm -f ./*.o ./*.d ./*.a ./*.exe
  local make_args=(CC="$kiv $specs" AR=llvm-ar-14 LDFLAGS=-lm PROGRAM=stats)
  # The stems that one make run compiled, sorted.
  compiled_stems() { sed -n 's/.* -c \([a-z]*\)\.c -o .*/\1/p' make.out | sort | paste -sd' ' -; }
  sorted() { tr ' ' '\n' <<<"$*" | sort | paste -sd' ' -; }
  all="main readnum report format mean median stddev minmax"

  make "${make_args[@]}" >make.out 2>&1 || { fail "make builds from clean"; cat make.out; finish; return; }
  pass "make builds from clean"
  check "every source compiled once" test "$(compiled_stems)" = "$(sorted $all)"
  check "the program computes the statistics" \
    test "$(echo '3 1 2 10' | ./stats | paste -sd/ -)" = "n      4/mean   4.000/median 2.500/stddev 3.536/min    1.000/max    10.000"
  check "main.d names the header main.c includes through -I and another header" dep_lists main.d include/sample.h
  check "nothing left in TMPDIR" tmpdir_is_empty
  check "a second make has nothing to do" make -q "${make_args[@]}"

  # header | the stems whose sources include it, directly or through another header
  while read -r header stems; do
    # Everything a minute older, then the header new: no waiting for the clock.
    find . -type f -exec touch -d "@$(($(date +%s) - 60))" {} +
    touch "include/$header"
    make "${make_args[@]}" >make.out 2>&1 || { fail "make after touching $header"; cat make.out; continue; }
    check "touching $header rebuilds: $stems" test "$(compiled_stems)" = "$(sorted $stems)"
    check "after $header the tree is up to date" make -q "${make_args[@]}"
  done <<'TABLE'
stats.h main report mean median stddev minmax
io.h    main readnum report format
sample.h main readnum report format mean median stddev minmax
TABLE
  check "after the rebuilds the program still runs" test "$(echo 5 | ./stats | head -n 1)" = "n      1"
  check "after the rebuilds nothing left in TMPDIR" tmpdir_is_empty
}

case $case_name in
  modes) modes ;;
  failures) failures ;;
  depfiles) depfiles ;;
  make) make_case ;;
  *) echo "host_test.sh: unknown case '$case_name'" >&2; exit 2 ;;
esac
finish

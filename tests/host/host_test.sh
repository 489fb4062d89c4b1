#!/usr/bin/env bash
# kiv with examples/host/host.specs, driving this machine's LLVM 14 tools:
# the example program is built and run in every mode, failures of each stage
# stop kiv cleanly, the objects are clang-14's at the same options, programs
# and shared objects link and run with each link option, the separate stages
# run where they are asked for, every two of the switches that the compiler
# proper's options test give a line clang-14 -cc1 takes without words run
# together, -MD and the like write dependency files as build systems ask,
# and the make example rebuilds exactly what a touched header affects.
# Usage: tests/host/host_test.sh KIV CASE, CASE one of modes, failures,
# depfiles, codegen, programs, staged, options, pairs, make, cxx. Exits with 77 (skipped) when the
# LLVM tools are missing; the 32-bit and -static cases skip themselves when
# libc6-dev-i386 or libunwind-14-dev is missing.
set -euo pipefail

kiv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_name=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
host=$repo/examples/host
specs=-specs=$host/host.specs

for tool in clang-cpp-14 clang-14 llvm-mc-14 ld.lld-14 llvm-ar-14 llvm-readelf-14 llvm-profdata-14; do
  command -v "$tool" >/dev/null 2>&1 || { echo "host_$case_name: skipped: $tool is missing (examples/host/demo.sh installs it)"; exit 77; }
done
[ "$(uname -m)" = x86_64 ] && [ -e /usr/lib/x86_64-linux-gnu/crt1.o ] ||
  { echo "host_$case_name: skipped: not an x86-64 GNU/Linux machine with the C library's start files"; exit 77; }
[ -e /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtbegin-x86_64.o ] ||
  { echo "host_$case_name: skipped: LLVM's compiler-rt is missing (libclang-rt-14-dev)"; exit 77; }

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
dep_lists() { tr '\\\n' '  ' <"$1" | tr ' ' '\n' | grep -qxF "$2"; }
# kiv with the specs file; its standard error goes to kiv.err.
k() { "$kiv" "$specs" "$@" 2>kiv.err; }
# The command lines -v shows, one a program: not the search list clang-14
# -cc1 -v prints under -E (its lines begin with a blank too).
command_lines() { awk '/search starts here:$/ { list = 1; next } /^End of search list\.$/ { list = 0; next } !list && /^ /' "${1:-kiv.err}"; }
command_count() { command_lines "$@" | grep -c .; }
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
# The macros of a -dM or -dD listing less those of __float128, which
# host.specs refuses: clang-14's __SIZEOF_FLOAT128__ and __FLOAT128__, kiv's
# __float128 that stops the compile.
without_float128() { grep -v -e '__SIZEOF_FLOAT128__' -e '__FLOAT128__' -e '^#define __float128 ' "$1"; }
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
    if [[ $message == *"covered"* || $message == *"-E required"* ]]; then
      check "$name: no program runs" bash -c "! grep -q '^ ' kiv.err"
    fi
    if [[ $name == *"skips the link"* ]]; then
      check "$name: the linker is not run" bash -c '! grep -q ld.lld-14 kiv.err'
      check "$name: the good inputs are still compiled" test "$(grep -c -e '^ clang-14 -cc1 -emit-obj' -e '^ llvm-mc-14' kiv.err)" -ge 2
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
standard input without -E or -x|int x;\n|-c -|-E required when input is from standard input
C++ syntax error|int f() { return 1 }\n|-x c++ -c bad.c -o bad.o|bad.c:1:19: error: expected ';' after return statement|stale
another compiler's C++ library|int x;\n|-stdlib=libstdc++ -x c++ -c bad.c|only -stdlib=libc++ is covered by host.specs: LLVM's C++ library
a precompiled C++ header|int x;\n|-x c++-header -c bad.c|precompiled headers are not covered by host.specs
Objective-C|int x;\n|-x objective-c -c bad.c|Objective-C is not covered by host.specs
Fortran|int x;\n|-x f77 -c bad.c|Fortran is not covered by host.specs
Ada|int x;\n|-x ada -c bad.c|Ada is not covered by host.specs
a precompiled header|int x;\n|-x c-header -c bad.c|precompiled headers are not covered by host.specs
TABLE
}

# The fixtures of the cases below, written into the working directory.
write_fixtures() {
  mkdir -p src
  cat >src/code.c <<'EOF'
#include <math.h>
#include <string.h>
struct item { int key; double weight; };
static struct item items[64];
int shared_counter;
void fill(int n) {
  for (int i = 0; i < n && i < 64; ++i) {
    items[i].key = i * 7 % 13;
    items[i].weight = sqrt((double)i);
  }
}
double total(const float *a, const float *b, float *c, int n) {
  double t = 0;
  for (int i = 0; i < n; ++i) {
    c[i] = a[i] * b[i] + 1.0f;
    t += c[i];
  }
  return t;
}
int find(const char *s) {
  char buf[32];
  strncpy(buf, s, sizeof buf - 1);
  buf[31] = 0;
  return (int)strlen(buf) + shared_counter + items[3].key;
}
int below_zero(char c) { return c < 0; }
EOF
  printf 'int lib_value(void) { return 42; }\n' >lib.c
  printf '#include <stdio.h>\nint lib_value(void);\nint main(void) { printf("%%d\\n", lib_value()); return 0; }\n' >main.c
  printf 'int host_value(void);\nint lib_value(void) { return host_value() + 1; }\n' >callback.c
  cat >dl.c <<'EOF'
#include <dlfcn.h>
#include <stdio.h>
int host_value(void) { return 41; }
int main(void) {
  void *lib = dlopen("./libcallback.so", RTLD_NOW);
  if (!lib) { printf("%s\n", dlerror()); return 1; }
  int (*value)(void) = (int (*)(void))dlsym(lib, "lib_value");
  printf("%d\n", value());
  return 0;
}
EOF
  cat >thread.c <<'EOF'
#include <pthread.h>
#include <stdio.h>
#ifndef _REENTRANT
#error -pthread defines _REENTRANT
#endif
static void *run(void *p) { *(int *)p = 7; return 0; }
int main(void) {
  pthread_t t;
  int v = 0;
  pthread_create(&t, 0, run, &v);
  pthread_join(t, 0);
  printf("%d\n", v);
  return 0;
}
EOF
  printf '#include <math.h>\n#include <stdio.h>\nint main(int c, char **v) { (void)v; printf("%%d %%.3f\\n", (int)sizeof(void *), sqrt((double)c + 3)); return 0; }\n' >math.c
  printf 'void _start(void) { __asm__ volatile("mov $60, %%eax\\n\\tmov $3, %%edi\\n\\tsyscall"); }\n' >nostdlib.c
  printf '#include <unistd.h>\nvoid _start(void) { write(1, "no start files\\n", 15); _exit(0); }\n' >nostart.c
  printf 'int main(void) { return 5; }\n' >five.c
  # Comparisons of 128-bit floating-point numbers, which a static program
  # gets from the link: ascending values with their rank, -1 for a NaN.
  # (-U__float128 takes back the refusal of the type, which its arithmetic
  # needs.)
  cat >quad.c <<'EOF'
#include <stdio.h>
#include <string.h>
static __float128 of_bits(unsigned long long high, unsigned long long low) {
  unsigned long long b[2] = {low, high};
  __float128 x;
  memcpy(&x, b, sizeof x);
  return x;
}
int main(void) {
  struct { __float128 x; int rank; } v[] = {
      {of_bits(0xffff000000000000ULL, 0), 0}, {-2.5Q, 1}, {of_bits(0x8000000000000000ULL, 0), 2},
      {0.0Q, 2}, {of_bits(0, 1), 3}, {1.0Q, 4}, {of_bits(0x3fff000000000000ULL, 1), 5}, {3.5Q, 6},
      {of_bits(0x7fff000000000000ULL, 0), 7}, {of_bits(0x7fff800000000000ULL, 0), -1},
      {of_bits(0xffff000000000000ULL, 5), -1}};
  int n = (int)(sizeof v / sizeof v[0]), wrong = 0;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      int unordered = v[i].rank < 0 || v[j].rank < 0;
      int le = v[i].x <= v[j].x, ge = v[i].x >= v[j].x, un = __builtin_isunordered(v[i].x, v[j].x);
      if (le != (!unordered && v[i].rank <= v[j].rank) || ge != (!unordered && v[i].rank >= v[j].rank) ||
          un != unordered) {
        wrong++;
      }
    }
  }
  printf("%d pairs, %d wrong\n", n * n, wrong);
  return wrong != 0;
}
EOF
  # The addition and the multiplication of 128-bit floating-point numbers
  # that a static program gets from the link (scanf needs them): operands
  # and results as bits (high, low), all ones for a NaN, exact results
  # rounded to nearest, ties to even.
  cat >quad3.c <<'EOF'
#include <stdio.h>
#include <string.h>
typedef unsigned long long u64;
static volatile u64 cases[][8] = {
      {0x7ffe070b156a8110ULL, 0x60d1d9052e44accbULL, 0x7ffe070b156a8110ULL, 0x60d1d9052e44acceULL, 0x7fff000000000000ULL, 0x0000000000000000ULL, 0x7fff000000000000ULL, 0x0000000000000000ULL},
      {0x0000726cf8dca309ULL, 0xb5b39023fd09e37cULL, 0x8000726cf8dca309ULL, 0xb5b39023fd09e37eULL, 0x8000000000000000ULL, 0x0000000000000002ULL, 0x8000000000000000ULL, 0x0000000000000000ULL},
      {0x2020a7ab9e1a8ef4ULL, 0xf341e07a83f73f16ULL, 0x8000cc41ae3a2b7fULL, 0xdfe01893f3aed0b6ULL, 0x2020a7ab9e1a8ef4ULL, 0xf341e07a83f73f16ULL, 0x8000000000000000ULL, 0x0000000000000000ULL},
      {0x8000000000000000ULL, 0x0000000000000000ULL, 0x8000000000000000ULL, 0x0000000000000000ULL, 0x8000000000000000ULL, 0x0000000000000000ULL, 0x0000000000000000ULL, 0x0000000000000000ULL},
      {0x17f510a3aa05e11aULL, 0xb2715945795e8229ULL, 0x17f510a3aa05e11aULL, 0xb2715945795e822bULL, 0x17f610a3aa05e11aULL, 0xb2715945795e822aULL, 0x0000000000000000ULL, 0x0000000000000000ULL},
      {0xb4b345402d8ad8c0ULL, 0xac127e938005ce74ULL, 0x0000000000000000ULL, 0x0000000000000000ULL, 0xb4b345402d8ad8c0ULL, 0xac127e938005ce74ULL, 0x8000000000000000ULL, 0x0000000000000000ULL},
      {0xe00bb56bd47c243aULL, 0x66eb46ab4b06d5d9ULL, 0x600bb56bd47c243aULL, 0x66eb46ab4b06d5d9ULL, 0x0000000000000000ULL, 0x0000000000000000ULL, 0xffff000000000000ULL, 0x0000000000000000ULL},
      {0xbfade07b0a5527a2ULL, 0x5fb65b55ea14843aULL, 0x7fff5f4a133ad73dULL, 0xee1fdde031b4932cULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL},
      {0x0000d554e2958512ULL, 0x42715046e59d2552ULL, 0xbf9e000000000000ULL, 0x0000000000000001ULL, 0xbf9e000000000000ULL, 0x0000000000000001ULL, 0x8000000000000000ULL, 0x0000000000006aaaULL},
      {0x8000000000000000ULL, 0x0000000000000001ULL, 0x8000000000000000ULL, 0x0000000000000000ULL, 0x8000000000000000ULL, 0x0000000000000001ULL, 0x0000000000000000ULL, 0x0000000000000000ULL},
      {0x0000800000000000ULL, 0x0000000000000001ULL, 0x54dd1075f5f554edULL, 0x83239ef54ba2e161ULL, 0x54dd1075f5f554edULL, 0x83239ef54ba2e161ULL, 0x14de1075f5f554edULL, 0x83239ef54ba2e163ULL},
      {0xbf732e44ae97ba94ULL, 0xd0eda82f8f6d0558ULL, 0xbf732e44ae97ba94ULL, 0xd0eda82f8f6d0556ULL, 0xbf742e44ae97ba94ULL, 0xd0eda82f8f6d0557ULL, 0x3ee764e61e5b33e4ULL, 0xd78fa69faec20f4aULL},
      {0xfffd800000000000ULL, 0x0000000000000001ULL, 0x7ffd800000000000ULL, 0x0000000000000006ULL, 0x7f8f400000000000ULL, 0x0000000000000000ULL, 0xffff000000000000ULL, 0x0000000000000000ULL},
      {0x000195bd16eac2edULL, 0xb97ae1f546136621ULL, 0x800195bd16eac2edULL, 0xb97ae1f546136625ULL, 0x8000000000000000ULL, 0x0000000000000004ULL, 0x8000000000000000ULL, 0x0000000000000000ULL},
      {0xffff459c43fc0527ULL, 0x15850a031ad2d5f1ULL, 0xffff459c43fc0527ULL, 0x15850a031ad2d5f0ULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL},
      {0x0001000000000000ULL, 0x0000000000000001ULL, 0x800021b5d3e0c0e9ULL, 0x5eefe421295d6232ULL, 0x0000de4a2c1f3f16ULL, 0xa1101bded6a29dcfULL, 0x8000000000000000ULL, 0x0000000000000000ULL},
      {0x0000000000000000ULL, 0x0000000000000000ULL, 0x17b355e46dea3aa2ULL, 0x6334be3696c71d34ULL, 0x17b355e46dea3aa2ULL, 0x6334be3696c71d34ULL, 0x0000000000000000ULL, 0x0000000000000000ULL},
      {0x7fff000000000000ULL, 0x0000000000000000ULL, 0xffff000000000000ULL, 0x0000000000000000ULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffff000000000000ULL, 0x0000000000000000ULL},
      {0x4815f04acbf4923bULL, 0xdf70b4c03cf00bb0ULL, 0xc815f04acbf4923bULL, 0xdf70b4c03cf00bb0ULL, 0x0000000000000000ULL, 0x0000000000000000ULL, 0xd02ce110f6172145ULL, 0x2b01f9cc38d21327ULL},
      {0x7fff000000000000ULL, 0x0000000000000000ULL, 0x7fff000000000000ULL, 0x0000000000000000ULL, 0x7fff000000000000ULL, 0x0000000000000000ULL, 0x7fff000000000000ULL, 0x0000000000000000ULL},
      {0xffffffffffffffffULL, 0xffffffffffffffffULL, 0x0000000000000000ULL, 0x0000000000000000ULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL},
      {0x8000c73f23c77e7aULL, 0xbfc43ff7e3825693ULL, 0x800073cc133d4b63ULL, 0xa0dce60405907fd1ULL, 0x80013b0b3704c9deULL, 0x60a125fbe912d664ULL, 0x0000000000000000ULL, 0x0000000000000000ULL},
      {0xffff000000000000ULL, 0x0000000000000000ULL, 0x7ffeffffffffffffULL, 0xfffffffffffffffeULL, 0xffff000000000000ULL, 0x0000000000000000ULL, 0xffff000000000000ULL, 0x0000000000000000ULL},
      {0x0000000000000000ULL, 0x0000000000000000ULL, 0x80007a05cd6a098fULL, 0x4fa6f43e66df472bULL, 0x80007a05cd6a098fULL, 0x4fa6f43e66df472bULL, 0x8000000000000000ULL, 0x0000000000000000ULL},
};
static __float128 of(volatile u64 *b) { u64 v[2] = {b[1], b[0]}; __float128 x; memcpy(&x, v, sizeof x); return x; }
static int is(__float128 x, volatile u64 *b) {
  u64 v[2];
  memcpy(v, &x, sizeof v);
  if (b[0] == ~0ULL && b[1] == ~0ULL) return (v[1] & 0x7fff000000000000ULL) == 0x7fff000000000000ULL && ((v[1] & 0xffffffffffffULL) != 0 || v[0] != 0);
  return v[1] == b[0] && v[0] == b[1];
}
int main(void) {
  int n = (int)(sizeof cases / sizeof cases[0]), wrong = 0, read = 0;
  sscanf("7", "%d", &read);
  for (int i = 0; i < n; i++) {
    __float128 a = of(cases[i]), b = of(cases[i] + 2);
    wrong += !is(a + b, cases[i] + 4) + !is(a * b, cases[i] + 6);
  }
  printf("%d cases, %d wrong, read %d\n", n, wrong, read);
  return wrong != 0;
}
EOF
}

# What the code options give: the object of each is byte for byte the one
# clang-14 makes with the same options.
codegen() {
  fresh_sources
  write_fixtures
  local options
  while read -r options; do
    if [[ " $options " == *" -m32 "* ]] && [ ! -e /usr/lib32/crt1.o ]; then
      echo "skipped: $options (no 32-bit C library; install libc6-dev-i386)"
      continue
    fi
    rm -f kiv.o clang.o
    # shellcheck disable=SC2086
    if ! k -v $options -c src/code.c -o kiv.o; then fail "$options: kiv failed"; cat kiv.err; continue; fi
    check "$options: one program compiles the input" test "$(command_count)" -eq 1
    # shellcheck disable=SC2086
    clang-14 $options -c src/code.c -o clang.o
    check "$options: the object is clang-14's" cmp -s kiv.o clang.o
  done <<'TABLE'
-O0
-O1
-O
-O2
-O3
-Os
-Oz
-O3 -O1
-g
-O2 -g
-O1 -gline-tables-only
-O2 -fPIC
-O2 -fpic
-O2 -fPIE
-O2 -fpie
-O2 -fno-pic
-O2 -fPIC -fno-semantic-interposition
-O0 -fomit-frame-pointer
-O2 -fno-omit-frame-pointer
-O2 -fno-strict-aliasing -fwrapv -fno-common -fvisibility=hidden -fstack-protector-strong
-O2 -ffunction-sections -fdata-sections -funsigned-char -fno-asynchronous-unwind-tables
-O2 -fno-tree-vectorize
-O1 -fslp-vectorize
-O2 -ffast-math
-Ofast
-Og
-O2 -march=haswell -mno-avx2
-O2 -pthread -D_GNU_SOURCE -I src -std=c99 -Wall
-O2 -fdiagnostics-color=auto -fno-color-diagnostics -fmessage-length=0
-g -O2 -ffile-prefix-map=/tmp=. -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2
-O2 -mfpmath=sse -fshort-wchar -ffreestanding
-O2 -ffreestanding -funwind-tables
-g -O2 -fdebug-types-section -fstandalone-debug
-O2 -fno-dwarf2-cfi-asm -fno-merge-constants -fzero-initialized-in-bss
-m32 -O2 -mstackrealign
-m32 -O2
-m32 -O0 -g -fPIC
-O2 -ftrapping-math
-O2 -ffast-math -ftrapping-math
-O2 -ffast-math -fmath-errno
-O2 -ffast-math -fno-finite-math-only
-Ofast -fno-fast-math
-O2 -fno-short-wchar
-O2 -pg
-O0 -pg
-O2 -flto
-O2 -flto=thin
-O2 -flto -fno-lto
-g -gdwarf-2
-g -gdwarf-3
-g -gz
-gz
-gsplit-dwarf
-g -gno-column-info -gstrict-dwarf
-g -gdwarf64 -gpubnames
-ggdb1
-glldb
-gline-directives-only
-O2 -Wa,--noexecstack
-O2 -Wa,--fatal-warnings,-L
-O2 -fno-stack-protector -fstack-protector-strong
-O2 -fstack-protector-all -fstack-protector
-O2 -funsigned-char -fsigned-char
-O2 -fno-signed-char
-O2 -ffreestanding -fhosted
-O2 -fhosted -ffreestanding -fasynchronous-unwind-tables
TABLE
  k -c -O2 -fno-such-option src/code.c -o kiv.o && status=0 || status=$?
  check "an -f option clang-14 -cc1 does not know reaches it and fails the compile" \
    bash -c "[ $status -eq 1 ] && grep -qF \"unknown argument: '-fno-such-option'\" kiv.err"
  check "nothing left in TMPDIR" tmpdir_is_empty
}

# Programs and shared objects built with the link options, run.
programs() {
  # name | kiv commands, ";" between them | the program | what it prints,
  # then "exit N" | a file it needs | a check of the result
  while IFS='|' read -r name steps program expected needs result; do
    fresh_sources
    write_fixtures
    if [ -n "$needs" ] && [ ! -e "$needs" ]; then
      echo "skipped: $name ($needs is missing)"
      continue
    fi
    if ! k_steps "$steps"; then fail "$name: kiv failed"; cat kiv.err; continue; fi
    local out
    out=$({ "./$program" 2>&1 && echo "exit 0"; } || echo "exit $?")
    check "$name: the program prints '$expected'" test "$(paste -sd/ - <<<"$out")" = "$expected"
    if [ -n "$result" ]; then
      check "$name: $result" bash -c "$result"
    fi
    check "$name: nothing left in TMPDIR" tmpdir_is_empty
  done <<'TABLE'
a program is position independent|math.c -lm -o prog|prog|8 2.000/exit 0||llvm-readelf-14 -h prog | grep -q 'DYN (' && llvm-readelf-14 -l prog | grep -q INTERP
-pie|-pie math.c -lm -o prog|prog|8 2.000/exit 0||llvm-readelf-14 -h prog | grep -q 'DYN ('
-no-pie|-no-pie -fno-pie math.c -lm -o prog|prog|8 2.000/exit 0||llvm-readelf-14 -h prog | grep -q 'EXEC ('
-shared, -soname, loaded through -Wl,-rpath|-fPIC -c lib.c -o lib.o;-shared lib.o -Wl,-soname,libfoo.so.1 -o libfoo.so.1;main.c libfoo.so.1 -Wl,-rpath,$ORIGIN -o prog|prog|42/exit 0||llvm-readelf-14 -d libfoo.so.1 | grep -q 'SONAME.*\[libfoo.so.1\]' && ! llvm-readelf-14 -l libfoo.so.1 | grep -q INTERP && llvm-readelf-14 -d prog | grep -q 'NEEDED.*\[libfoo.so.1\]' && llvm-readelf-14 -d prog | grep -q 'RUNPATH.*\$ORIGIN'
-shared from source, found by -L -l|-shared -fPIC -O2 lib.c -o libbar.so;-O2 main.c -L. -lbar -Wl,-rpath,$ORIGIN -o prog|prog|42/exit 0||llvm-readelf-14 -h libbar.so | grep -q 'DYN ('
-rdynamic and -ldl: a loaded library calls the program|-shared -fPIC callback.c -o libcallback.so;-rdynamic dl.c -ldl -o prog|prog|42/exit 0||llvm-readelf-14 --dyn-syms prog | grep -q host_value
without -rdynamic the program's functions are not exported|-shared -fPIC callback.c -o libcallback.so;dl.c -ldl -o prog|prog|./libcallback.so: undefined symbol: host_value/exit 1||
-static|-static math.c -lm -o prog|prog|8 2.000/exit 0|/usr/lib/llvm-14/lib/libunwind.a|! llvm-readelf-14 -l prog | grep -q INTERP && llvm-readelf-14 -h prog | grep -q 'EXEC ('
-static-pie|-static-pie math.c -lm -o prog|prog|8 2.000/exit 0|/usr/lib/llvm-14/lib/libunwind.a|! llvm-readelf-14 -l prog | grep -q INTERP && llvm-readelf-14 -h prog | grep -q 'DYN ('
-pg: the program writes its profile for gprof|-pg -O1 math.c -lm -o prog|prog|8 2.000/exit 0||test -s gmon.out && llvm-nm-14 prog | grep -q mcount
-flto: bitcode objects, linked into a program|-flto -O2 -c lib.c -o lib.o;-flto -O2 main.c lib.o -o prog|prog|42/exit 0||[ "$(head -c 4 lib.o | od -An -tx1 | tr -d ' ')" = 4243c0de ]
assembler with -Wa,--noexecstack: the stack is not executable|-c -Wa,--noexecstack sum.S -o sum.o;main.c lib.c sum.o -o prog|prog|42/exit 0||llvm-readelf-14 -l prog | grep GNU_STACK | grep -qv RWE
-static-libgcc and -shared-libgcc are taken and say nothing|-static-libgcc -shared-libgcc math.c -lm -o prog|prog|8 2.000/exit 0||! grep -q unrecognized kiv.err
-static: the link's 128-bit comparisons|-O0 -U__float128 -c quad.c;-static quad.o -o prog|prog|121 pairs, 0 wrong/exit 0|/usr/lib/llvm-14/lib/libunwind.a|llvm-nm-14 prog | grep -q ' T __letf2$'
-static: scanf, and the link's 128-bit addition and multiplication|-O0 -U__float128 -c quad3.c;-static quad3.o -o prog|prog|24 cases, 0 wrong, read 7/exit 0|/usr/lib/llvm-14/lib/libunwind.a|llvm-nm-14 prog | grep -q ' T __addtf3$'
-pthread|-pthread thread.c -o prog|prog|7/exit 0||
-m32|-m32 -O2 math.c -lm -o prog|prog|4 2.000/exit 0|/usr/lib32/crt1.o|llvm-readelf-14 -h prog | grep -q 'ELF32' && llvm-readelf-14 -h prog | grep -q 'Intel 80386' && llvm-readelf-14 -l prog | grep -q 'ld-linux.so.2'
-m32 -shared|-m32 -fPIC -shared lib.c -o libfoo32.so;-m32 main.c libfoo32.so -Wl,-rpath,$ORIGIN -o prog|prog|42/exit 0|/usr/lib32/crt1.o|llvm-readelf-14 -h libfoo32.so | grep -q ELF32
-m32 -pthread|-m32 -pthread thread.c -o prog|prog|7/exit 0|/usr/lib32/crt1.o|
-m64 after -m32|-m32 -m64 math.c -lm -o prog|prog|8 2.000/exit 0||llvm-readelf-14 -h prog | grep -q ELF64
-nostdlib|-nostdlib nostdlib.c -o prog|prog|exit 3||
-nostartfiles|-nostartfiles nostart.c -o prog|prog|no start files/exit 0||
-nodefaultlibs, the C library named|-nodefaultlibs five.c -lc -o prog|prog|exit 5||
-s|-s math.c -lm -o prog|prog|8 2.000/exit 0||! llvm-readelf-14 -S prog | grep -q '\.symtab'
the linker options of distribution builds|-fuse-ld=lld -c -O2 -fstack-protector-strong math.c -o math.o;-fuse-ld=lld -Wl,-z,relro -Wl,-z,now -Wl,--as-needed -Wl,-O1 -Wl,--gc-sections math.o -lm -o prog|prog|8 2.000/exit 0||llvm-readelf-14 -d prog | grep -q 'FLAGS.*BIND_NOW' && llvm-readelf-14 -l prog | grep -q GNU_RELRO
TABLE

  # LIBRARY_PATH's directories reach the link as -L, cut at ":" (the
  # second names the library).
  fresh_sources
  write_fixtures
  mkdir -p pathlib
  if k -shared -fPIC lib.c -o pathlib/libbar.so &&
     LIBRARY_PATH="/nonexistent:$PWD/pathlib" k -v main.c -lbar -Wl,-rpath,"$PWD/pathlib" -o prog; then
    check "LIBRARY_PATH reaches the link as -L" grep -q -- " -L$PWD/pathlib " kiv.err
    check "LIBRARY_PATH: the program runs" test "$(./prog)" = 42
  else
    fail "LIBRARY_PATH: kiv failed"; cat kiv.err
  fi

  # What each option puts in the link, and what it leaves out.
  fresh_sources
  write_fixtures
  # kiv arguments | words of the link line | words it must not have
  while IFS='|' read -r args has lacks; do
    # shellcheck disable=SC2086
    k -v $args -o prog >/dev/null 2>&1 || true
    local line word missing= extra=
    line=" $(grep '^ ld.lld-14 ' kiv.err) "
    for word in $has; do [[ $line == *" $word "* ]] || missing+=" $word"; done
    for word in $lacks; do [[ $line == *"$word"* ]] && extra+=" $word"; done
    check "$args: the link has $has${missing:+ (not:$missing)}" test -z "$missing"
    check "$args: the link has none of $lacks${extra:+ (has:$extra)}" test -z "$extra"
  done <<'TABLE'
five.c|-pie -dynamic-linker /lib64/ld-linux-x86-64.so.2 /usr/lib/x86_64-linux-gnu/Scrt1.o /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtbegin-x86_64.o -lc /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.builtins-x86_64.a|/crt1.o gcc
-pthread five.c|-lpthread -lc|gcc
-shared -fPIC lib.c|-shared /usr/lib/x86_64-linux-gnu/crti.o /usr/lib/x86_64-linux-gnu/crtn.o /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtend-x86_64.o|crt1.o -dynamic-linker -pie gcc
-static five.c|-static /usr/lib/x86_64-linux-gnu/crt1.o --start-group -lc --end-group|-dynamic-linker Scrt1.o -pie gcc
-nostartfiles nostart.c|-lc|crt1.o crti.o crtn.o crtbegin crtend
-nodefaultlibs five.c|/usr/lib/x86_64-linux-gnu/Scrt1.o|-lc builtins
-nostdlib nostdlib.c|-pie|crt -lc builtins
-m32 five.c|-m elf_i386 -dynamic-linker /lib/ld-linux.so.2 /usr/lib32/Scrt1.o /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtbegin-i386.o -L/usr/lib32|x86_64 gcc
-rdynamic five.c|-export-dynamic|
five.c -Wl,-z,now,--as-needed -Xlinker --gc-sections|-z now --as-needed --gc-sections|
TABLE

  # The library variants this file describes, and the one chosen.
  check "-print-multi-lib lists the x86-64 and the i386 variants" test "$(k -print-multi-lib | paste -sd' ' -)" = ".; 32;@m32"
  # options | the variant
  while IFS='|' read -r args dir; do
    # shellcheck disable=SC2086
    check "-print-multi-directory with '$args' is $dir" test "$(k $args -print-multi-directory)" = "$dir"
  done <<'TABLE'
|.
-m32|32
-m64|.
-m32 -m64|.
TABLE
}

# The separate stages, where they are asked for.
staged() {
  fresh_sources
  # name | kiv arguments | the programs kiv runs, in order
  while IFS='|' read -r name args programs; do
    rm -f ./*.o ./*.s prog
    args=${args//__HOST__/$host}
    # shellcheck disable=SC2086
    if ! k -v $args; then fail "$name: kiv failed"; cat kiv.err; continue; fi
    check "$name: kiv runs $programs" test "$(command_lines | sed -n 's/^ \([^ ]*\( -cc1\)\{0,1\}\).*/\1/p' | paste -sd' ' -)" = "$programs"
  done <<'TABLE'
one program per C input|-c hello.c greet.c|clang-14 -cc1 clang-14 -cc1
and the link|hello.c greet.c sum.S -o prog|clang-14 -cc1 clang-14 -cc1 clang-cpp-14 llvm-mc-14 ld.lld-14
-save-temps runs the stages|-save-temps -c hello.c|clang-cpp-14 clang-14 -cc1 llvm-mc-14
-S: one program|-S hello.c|clang-14 -cc1
-S -save-temps: the stages up to the compiler|-S -save-temps hello.c|clang-cpp-14 clang-14 -cc1
staged.specs: -S in the stages|-specs=__HOST__/staged.specs -S hello.c|clang-cpp-14 clang-14 -cc1
-E: one program|-E hello.c -o hello.i|clang-14 -cc1
-E of standard input: one program|-E -x c /dev/null|clang-14 -cc1
-MQ: one program|-MD -MQ hello.o -c hello.c|clang-14 -cc1
-fsyntax-only: one program, no link|-fsyntax-only hello.c greet.c|clang-14 -cc1 clang-14 -cc1
-fsyntax-only on assembler source: the assembler checks it|-fsyntax-only sum.S|clang-cpp-14 llvm-mc-14
a preprocessed input, one program|-c hello.i|clang-14 -cc1
staged.specs: the stages for every C input|-specs=__HOST__/staged.specs -c hello.c|clang-cpp-14 clang-14 -cc1 llvm-mc-14
staged.specs under -pipe|-specs=__HOST__/staged.specs -pipe -c greet.c|clang-cpp-14 clang-14 -cc1 llvm-mc-14
TABLE
  rm -f hello.i
  k -save-temps -c hello.c
  check "-save-temps keeps the stages' files" test -s hello.i -a -s hello.s -a -s hello.o
  k -c -O2 -save-temps greet.c -o staged.o && clang-14 -c -O2 greet.c -o clang.o
  check "the stages give clang-14's code" \
    bash -c 'cmp -s <(llvm-objdump-14 -d staged.o | tail -n +3) <(llvm-objdump-14 -d clang.o | tail -n +3)'
  k -save-temps -g -c greet.c -o debug.o
  check "the stages name the source in the debugging information" \
    bash -c 'llvm-dwarfdump-14 debug.o | grep -q "DW_AT_name.*(\"greet.c\")"'
  # The preprocessor of the stages defines the macros clang-14 defines at
  # the same options, standard input and headers being C.
  local options
  while read -r options; do
    # shellcheck disable=SC2086
    k $options -dM -E - </dev/null >kiv.macros
    # shellcheck disable=SC2086
    clang-14 $options -dM -E - </dev/null >clang.macros
    check "-dM -E - $options: clang-14's macros" cmp -s <(without_float128 kiv.macros) <(without_float128 clang.macros)
    check "-dM -E - $options: __float128 refused, its macros not defined" \
      bash -c 'grep -q "^#define __float128 _Pragma(\"GCC error" kiv.macros && ! grep -q -e __SIZEOF_FLOAT128__ -e __FLOAT128__ kiv.macros'
  done <<'TABLE'
-O0
-O2 -fPIC
-fpic -ffast-math -funsigned-char
-fno-pic -fstack-protector-strong -fcf-protection
-march=haswell -mno-avx2
-pthread -std=c99 -fno-math-errno
TABLE
  echo '#define FROM_HEADER 1' >only.h
  k -dM -E only.h >kiv.macros
  check "a header is preprocessed as C" grep -qx '#define FROM_HEADER 1' kiv.macros
  mkdir quoted
  echo '#define QUOTED 3' >quoted/quoted.h
  printf '#include "quoted.h"\nint quoted_value = QUOTED;\n' >quoted.c
  local how
  for how in "-iquote quoted" "-iquotequoted" "-save-temps -iquote quoted"; do
    rm -f quoted.o
    # shellcheck disable=SC2086
    k $how -c quoted.c -o quoted.o
    check "$how: the header is found" bash -c 'llvm-nm-14 quoted.o | grep -q quoted_value'
  done
  echo 'int from_stdin;' | k -x c -c - -o stdin.o
  check "-x c -c - compiles standard input" bash -c 'llvm-nm-14 stdin.o | grep -q from_stdin'
  k -g -c sum.S -o sum-g.o && clang-14 -g -c sum.S -o sum-clang.o
  check "-g on assembler source gives the DWARF version clang-14 gives" \
    test "$(llvm-dwarfdump-14 sum-g.o | grep -m1 -o 'version = 0x[0-9]*')" = "$(llvm-dwarfdump-14 sum-clang.o | grep -m1 -o 'version = 0x[0-9]*')"
  k -S -O2 greet.c -o greet.s && k -c greet.s -o from-s.o
  check "-S gives assembler that assembles into clang-14's code" \
    bash -c 'cmp -s <(llvm-objdump-14 -d from-s.o | tail -n +3) <(llvm-objdump-14 -d clang.o | tail -n +3)'
  check "nothing left in TMPDIR" tmpdir_is_empty
}

depfiles() {
  # name | kiv arguments | the dependency file | its target | names it must list | a name it must not list
  while IFS='|' read -r name args file target lists omits; do
    fresh_sources
    # The header is found through -Iinc only.
    mkdir inc obj src
    mv greet.h inc/
    cp greet.c src/g.c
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
-MD -c -o: the file and target follow the object|-MD -Iinc -c hello.c -o obj/h.o|obj/h.d|obj/h.o|hello.c inc/greet.h|
-MMD -MP with a source in another directory|-MMD -MP -Iinc -c src/g.c -o obj/g.o|obj/g.d|obj/g.o|src/g.c inc/greet.h inc/greet.h:|/usr/include/stdio.h
-MD -c -o under the separate stages|-save-temps -MD -Iinc -c hello.c -o obj/s.o|obj/s.d|obj/s.o|hello.c inc/greet.h|
-MD under -pipe|-pipe -MD -I inc -c greet.c|greet.d|greet.o|greet.c inc/greet.h /usr/include/stdio.h|
-MMD leaves out system headers|-MMD -Iinc -c hello.c|hello.d|hello.o|hello.c inc/greet.h|/usr/include/stdio.h
-MD for assembler source|-MD -c sum.S|sum.d|sum.o|sum.S|
automake's depcomp|-c -o sub.o -MT sub.o -MD -MP -Iinc -MF sub.Po hello.c|sub.Po|sub.o|hello.c inc/greet.h /usr/include/stdio.h inc/greet.h:|
CMake's depfile flags|-Iinc -MD -MT obj/h.o -MF obj/h.o.d -c hello.c -o obj/h.o|obj/h.o.d|obj/h.o|hello.c inc/greet.h|
-MMD -MF|-MMD -MF obj/g.d -Iinc -c greet.c|obj/g.d|greet.o|greet.c inc/greet.h|/usr/include/stdio.h
-MQ quotes the target for make|-MD -MQ a$b -MF q.d -Iinc -c hello.c|q.d|a$$b|hello.c inc/greet.h|
-M into the -o file|-M -Iinc hello.c -o deps.txt|deps.txt|hello.o|hello.c inc/greet.h /usr/include/stdio.h|
-MM -MT -MF|-MM -Iinc -MT x.o -MF mm.d hello.c|mm.d|x.o|hello.c inc/greet.h|/usr/include/stdio.h
-MD -MP under the separate stages|-save-temps -MD -MP -MF st.d -MT st.o -Iinc -c hello.c|st.d|st.o|hello.c inc/greet.h inc/greet.h:|
-MD while linking|-MD -Iinc hello.c greet.c sum.S -o prog|greet.d|greet.o|greet.c inc/greet.h|
TABLE
  check "the program linked under -MD runs" test "$(output_of prog)" = "$plain"
  check "and each C input has its dependency file" test -s hello.d -a -s sum.d
  # A dependency file named like the input would replace the user's source.
  fresh_sources
  cp hello.c hello.c.orig
  local name
  for name in "-MD -MF hello.c" "-MMD -MF hello.c" "-Wp,-MD,hello.c" "-save-temps -MD -MF hello.c"; do
    # shellcheck disable=SC2086
    k -c hello.c $name || true
    check "$name: refused" grep -qF "input file \`hello.c' would be overwritten" kiv.err
    check "$name: the source is unchanged" cmp -s hello.c hello.c.orig
  done
  fresh_sources
  k -M hello.c >deps.txt
  check "-M writes the rule on standard output and builds nothing" \
    bash -c 'grep -q "^hello.o: hello.c" deps.txt && ! ls hello.o a.out 2>/dev/null | grep -q .'
}

# The body of the entry *$1 of host.specs: its lines up to the empty line.
spec_body() { awk -v name="*$1:" '$0 == name { on = 1; next } on && /^$/ { exit } on' "$host/host.specs"; }

# The switches that the entry *$1 and the entries it names test: the filter
# of each group written as a switch, a prefix filter ("%{fvisibility=*:...}")
# with a value of its own from the table below, and each switch of the last-of
# tests ("%j{fsigned-char,funsigned-char:...}"). Fails when a prefix filter
# has none.
tested_switches() {
  local -A value=(
    [O*]=-O2 [W*]=-Wall [f*]=-fmessage-length=0 [ffile-prefix-map=*]=-ffile-prefix-map=/tmp=.
    [fvisibility=*]=-fvisibility=hidden [g*]=-g [m*]=-mavx2 [march=*]=-march=haswell
    [mcmodel=*]=-mcmodel=medium [mfpmath=*]=-mfpmath=sse [mno-*]=-mno-avx2 [mtune=*]=-mtune=skylake
    [pedantic*]=-pedantic [std=*]=-std=c99 [L*]=-Llibs [u*]=-umain [o*]=-o [stdlib=*]=-stdlib=libc++
    [flto*]=-flto=thin [fuse-ld=*]=-fuse-ld=lld [gdwarf-*]=-gdwarf-4 [ggdb*]=-ggdb [gline-*]=-gline-tables-only
    [gsplit-dwarf=*]=-gsplit-dwarf=single [gz=*]=-gz=zlib
    [fprofile-instr-generate=*]=-fprofile-instr-generate=w.profraw [fprofile-instr-generate*]=-fprofile-instr-generate
    [fprofile-generate=*]=-fprofile-generate=dir [fprofile-generate*]=-fprofile-generate
    [fprofile-instr-use=*]=-fprofile-instr-use=default.profdata [fprofile-use=*]=-fprofile-use=default.profdata
    [fopenmp=*]=-fopenmp=libomp
  )
  local -A seen=()
  local todo=("$1") entry body filter
  while [ ${#todo[@]} -gt 0 ]; do
    entry=${todo[0]}
    todo=("${todo[@]:1}")
    [ -z "${seen[$entry]:-}" ] || continue
    seen[$entry]=1
    body=$(spec_body "$entry")
    # shellcheck disable=SC2207
    todo+=($(grep -o '%([a-z0-9_]*)' <<<"$body" | sed 's/^%(\(.*\))$/\1/'))
    # Each "%{" with its markers, up to the ":" or "}" of its filter; not
    # the suffix groups ("%{.c:").
    while IFS= read -r filter; do
      case $filter in
        .* | '') ;;
        *\*)
          [ -n "${value[$filter]:-}" ] || { echo "no value for the prefix filter %{$filter} of $entry" >&2; return 1; }
          echo "${value[$filter]}"
          ;;
        *) echo "-$filter" ;;
      esac
    done < <(grep -o '%{[!|^]*[^:}]*' <<<"$body" | sed 's/^%{[!|^]*//')
    # The switches that "%j{S,T,...:X}" names, each one.
    grep -o '%j{!*[^:]*' <<<"$body" | sed 's/^%j{!*//' | tr ',' '\n' | sed 's/^/-/'
  done | LC_ALL=C sort -u
}

# Every two of the switches that the options of the compiler proper test
# (host_cc1_options and the entries it names: host_f, host_pic, host_opt,
# host_machine and the rest), and of the link (link_command and its
# entries): kiv's clang-14 -cc1 or ld.lld-14 line runs, and no word on it is
# two of the file's words run together (one of them at the end of the word,
# the other at its start), such as "1-stack-protector" from
# "-stack-protector 1" and "-stack-protector 2". The file's words are those
# of the lines of no switch and of each switch alone.
pairs() {
  fresh_sources
  printf 'int add(int a, int b) { return a + b; }\nint main(void) { return add(0, 0); }\n' >pair.c
  mkdir libs
  # An empty profile, for -fprofile-use and -fprofile-instr-use.
  : >empty.proftext
  llvm-profdata-14 merge -o default.profdata empty.proftext
  # entry | the program's line | kiv arguments after the switches, W for the
  # worker | switches left out | switches that must be among them
  while IFS='|' read -r entry program args left_out known; do
    local switches word
    switches=$(tested_switches "$entry") || { fail "$entry: the switches it tests are read from host.specs"; continue; }
    for word in $left_out; do switches=$(grep -vxF -- "$word" <<<"$switches"); done
    if [ "$program" = ld.lld-14 ]; then
      # switch | the file its links need | the package that has it
      while IFS='|' read -r word file package; do
        [ ! -e "$file" ] || continue
        echo "$entry: $word left out ($file is missing; install $package)"
        switches=$(grep -vxF -- "$word" <<<"$switches")
      done <<'NEEDS'
-m32|/usr/lib32/crt1.o|libc6-dev-i386
-static|/usr/lib/llvm-14/lib/libunwind.a|libunwind-14-dev
-static-pie|/usr/lib/llvm-14/lib/libunwind.a|libunwind-14-dev
NEEDS
    fi
    local missing=
    for word in $known; do grep -qxF -- "$word" <<<"$switches" || missing+=" $word"; done
    check "$entry: the switches read from host.specs include $known${missing:+ (not:$missing)}" test -z "$missing"
    switch_pairs "$entry" "$program" "$args" "$switches"
  done <<'TABLE'
host_cc1_options|clang-14 -cc1|-c pair.c -o wWORKER.o|-fprofile-generate=dir -fcoverage-mapping|-fstack-protector -fstack-protector-strong -funsigned-char -fno-signed-char -fdiagnostics-color -fdiagnostics-color=always -fcolor-diagnostics -O2 -march=haswell -fPIC -ffreestanding
link_command|ld.lld-14|pair.c -lc -o wWORKER|-c -S -E -M -MM -fsyntax-only -o -fprofile-generate=dir -fcoverage-mapping|-static -static-pie -shared -nostdlib -m32 -pthread
TABLE
  check "after them nothing left in TMPDIR" tmpdir_is_empty
}

# switch_pairs ENTRY PROGRAM ARGS SWITCHES: runs kiv -v with no switch, each
# switch alone and each two, and checks PROGRAM's line of each run.
switch_pairs() {
  local entry=$1 program=$2 args=$3 switches=$4
  { echo; echo "$switches"; awk '{ s[NR] = $0 } END { for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++) print s[i], s[j] }' <<<"$switches"; } >runs.txt
  # In parallel: worker W of N takes every Nth line and writes
  # "switches|status|the program's line|kiv's first error" for each.
  run_lines() {
    local n=0 line status
    while IFS= read -r line; do
      if [ $((n++ % $2)) -eq "$1" ]; then
        # shellcheck disable=SC2086
        "$kiv" "$specs" -v $line ${args//WORKER/$1} 2>"w$1.err" && status=0 || status=$?
        printf '%s|%s|%s|%s\n' "$line" "$status" "$(grep -m1 "^ $program " "w$1.err")" "$(grep -v 'found along PATH' "w$1.err" | grep -m1 -e 'error:' -e '^kiv: ')"
      fi
    done <runs.txt >"w$1.out"
  }
  local workers w
  workers=$(nproc 2>/dev/null || echo 2)
  for ((w = 0; w < workers; w++)); do run_lines "$w" "$workers" & done
  wait
  cat w*.out >runs.out
  rm -f w*
  check "$entry: every run has its record" cmp -s <(LC_ALL=C sort runs.txt) <(cut -d'|' -f1 runs.out | LC_ALL=C sort)
  # The pairs that the tools refuse as they would from any driver, with
  # the message: entry | switches | message.
  cat >refused.txt <<'TABLE'
host_cc1_options|-m32 -mfpmath=sse|error: the 'sse' unit is not supported with this instruction set
host_cc1_options|-ggnu-pubnames -gline-directives-only|got fatal signal 11
host_cc1_options|-gline-directives-only -gpubnames|got fatal signal 11
link_command|-m32 -shared|error: relocation R_386_PC32 cannot be used against symbol 'add'; recompile with -fPIC
link_command|-m32 -static|error: undefined symbol: _Unwind_Resume
link_command|-m32 -static-pie|error: undefined symbol: _Unwind_Resume
link_command|-nodefaultlibs -static|error: undefined symbol: __unordtf2
link_command|-nodefaultlibs -static-pie|error: undefined symbol: __unordtf2
host_cc1_options|-fopenmp -m32|kiv: -fopenmp is for x86-64 only: there is no i386 libomp
host_cc1_options|-fopenmp=libomp -m32|kiv: -fopenmp is for x86-64 only: there is no i386 libomp
link_command|-fopenmp -m32|kiv: -fopenmp is for x86-64 only: there is no i386 libomp
link_command|-fopenmp=libomp -m32|kiv: -fopenmp is for x86-64 only: there is no i386 libomp
link_command|-fopenmp -static|kiv: -fopenmp is not covered with -static: libomp has no archive
link_command|-fopenmp=libomp -static|kiv: -fopenmp is not covered with -static: libomp has no archive
link_command|-fopenmp -static-pie|kiv: -fopenmp is not covered with -static-pie: libomp has no archive
link_command|-fopenmp=libomp -static-pie|kiv: -fopenmp is not covered with -static-pie: libomp has no archive
TABLE
  awk -F'|' '
    FNR == NR { if ($1 == entry) refused[$2] = $3; next }
    # Every run: "SWITCHES: what is wrong" for each fault.
    NF != 4 { print $0 ": not a record"; next }
    { n = split($1, s, " "); runs[NR] = $0; count[NR] = n
      if ($1 in refused) { if ($2 == 0 || index($4, refused[$1]) == 0) print $1 ": not refused with \"" refused[$1] "\": status " $2 ", " $4 }
      else if ($2 != 0) print ($1 == "" ? "(none)" : $1) ": kiv ends with status " $2 ": " $4
      else if ($3 == "") print ($1 == "" ? "(none)" : $1) ": no " program " line"
      if (n <= 1) { m = split($3, w, " "); for (i = 1; i <= m; i++) word[w[i]] = 1 } }
    END {
      for (r = 1; r <= NR; r++) {
        if (count[r] != 2) continue
        split(runs[r], f, "|")
        m = split(f[3], w, " ")
        for (i = 1; i <= m; i++) {
          if (w[i] in word) continue
          for (k = 1; k < length(w[i]); k++)
            if (substr(w[i], 1, k) in word && substr(w[i], k + 1) in word) {
              print f[1] ": the word \"" w[i] "\" is \"" substr(w[i], 1, k) "\" and \"" substr(w[i], k + 1) "\" run together"
              break
            }
        }
      }
    }' entry="$entry" program="$program" refused.txt runs.out >faults.txt
  local fault
  while IFS= read -r fault; do fail "$entry: $fault"; done <faults.txt
  check "$entry: $(grep -c . runs.txt) runs of $(grep -c . <<<"$switches") switches, alone and two at a time: each $program line runs, no word glued" test ! -s faults.txt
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

# The options that once switched to the separate stages, dropped a switch,
# or ran a link that was not asked for: each now gives what clang-14 gives.
options() {
  fresh_sources
  mkdir inc
  mv greet.h inc/
  printf 'int f(void) { return 1 }\n' >bad.c
  printf '\t.text\n\tnosuch %%rax\n' >bad.s
  printf '\t.text\n\tret\n' >plain.s

  # -MQ: one clang-14 -cc1, the object of -MT, the dependency file clang-14
  # writes (the targets quoted for make, -MQ and -MT in command-line order)
  # and no word from kiv.
  # name | the dependency options, words apart by ";"
  local name deps
  while IFS='|' read -r name deps; do
    local -a words
    IFS=';' read -ra words <<<"$deps"
    rm -f k.d c.d k.o c.o
    if ! "$kiv" "$specs" -v -g -Iinc "${words[@]}" -MF k.d -c hello.c -o k.o 2>kiv.err; then
      fail "$name: kiv failed"; cat kiv.err; continue
    fi
    clang-14 -g -Iinc "${words[@]}" -MF c.d -c hello.c -o c.o
    check "$name: one program" test "$(command_count)" -eq 1
    check "$name: kiv says nothing more" test -z "$(grep -v -e '^ ' -e '^kiv driver version' -e '^Reading specs' -e '^Using builtin' -e 'found along PATH' kiv.err)"
    check "$name: clang-14's dependency file" cmp -s k.d c.d
    check "$name: clang-14's object" cmp -s k.o c.o
  done <<'TABLE'
-MQ with make's special characters|-MD;-MQ;obj/a$b c#d.o
-MQ with backslashes before a blank|-MMD;-MQ;a\ b\\ c\#d
-MQ and -MT in command-line order|-MD;-MQ;first$;-MT;second$;-MQ;third$;-MP
-MQ joined to its target|-MMD;-MQone$
-MT as it is|-MD;-MT;x$$y
TABLE

  # -E -v lists the include search as clang-14 does: Meson and clangd's
  # --query-driver read it.
  "$kiv" "$specs" -x c -E -v - </dev/null >/dev/null 2>kiv.err
  check "-E -v lists the include search" grep -qx '#include <...> search starts here:' kiv.err
  check "-E -v lists clang-14's headers" grep -qx ' /usr/include' kiv.err

  # -E and -S: one clang-14 -cc1, clang-14's output.
  # options | the output
  local options out
  while IFS='|' read -r options out; do
    rm -f k.out c.out
    # shellcheck disable=SC2086
    if ! k -v $options -Iinc -o k.out; then fail "$options: kiv failed"; cat kiv.err; continue; fi
    # shellcheck disable=SC2086
    clang-14 $options -Iinc -o c.out
    check "$options: one program" test "$(command_count)" -eq 1
    if [[ $out == macros* ]]; then
      check "$options: clang-14's $out" cmp -s <(without_float128 k.out) <(without_float128 c.out)
    else
      check "$options: clang-14's $out" cmp -s k.out c.out
    fi
  done <<'TABLE'
-E hello.c|preprocessed text
-E -P -C -DWHO=kiv hello.c|preprocessed text
-E -dM -O2 -fPIC hello.c|macros
-E -dD -ffast-math hello.c|macros and text
-E -MD -MF e.d hello.c|preprocessed text
-S greet.c|assembler
-S -O2 -march=haswell greet.c|assembler
-S -g -O1 hello.c|assembler
-S -flto -O2 greet.c|LLVM assembler
TABLE

  # -fsyntax-only: the checks, no object, no link.
  # name | kiv arguments | its status | a file it must write, or empty | what it says
  local args status writes says
  while IFS='|' read -r name args status writes says; do
    rm -f ./*.o a.out prog ./*.d
    # shellcheck disable=SC2086
    k -v $args </dev/null && got=0 || got=$?
    check "$name: kiv ends with status $status" test "$got" -eq "$status"
    check "$name: no object, no program" bash -c '! ls ./*.o a.out prog 2>/dev/null | grep -q .'
    check "$name: no link" bash -c '! grep -q "^ ld.lld-14" kiv.err'
    [ -z "$writes" ] || check "$name: $writes is written" test -s "$writes"
    [ -z "$says" ] || check "$name: kiv says '$says'" grep -qF -- "$says" kiv.err
    check "$name: nothing left in TMPDIR" tmpdir_is_empty
  done <<'TABLE'
C inputs that would link|-fsyntax-only -Iinc hello.c greet.c -o prog|0||
with -c|-fsyntax-only -c -Iinc hello.c|0||
an error is found|-fsyntax-only bad.c|1||bad.c:1:23: error: expected ';'
and -MD writes the dependency file|-fsyntax-only -MD -Iinc hello.c|0|hello.d|
with -S|-fsyntax-only -S -Iinc hello.c|0||
assembler source is checked|-fsyntax-only sum.S plain.s|0||
an assembler error is found|-fsyntax-only bad.s|1||invalid instruction mnemonic 'nosuch'
standard input|-fsyntax-only -|0||
standard input, an error|-fsyntax-only -x c bad.c -|1||bad.c:1:23: error
TABLE

  # -Wa, words: in llvm-mc-14's spelling for assembler source and the
  # stages, in clang-14 -cc1's for C in one program; the others refused.
  # name | kiv arguments | its status | a check of the result, or what kiv says
  local result
  while IFS='|' read -r name args status result; do
    rm -f ./*.o ./*.i ./*.s.o
    # shellcheck disable=SC2086
    k $args && got=0 || got=$?
    check "$name: kiv ends with status $status" test "$got" -eq "$status"
    if [ "$status" -ne 0 ]; then
      check "$name: kiv says '$result'" grep -qF -- "$result" kiv.err
    elif [ -n "$result" ]; then
      check "$name: $result" bash -c "$result"
    fi
  done <<'TABLE'
--noexecstack on assembler source|-c -Wa,--noexecstack plain.s -o k.o|0|clang-14 -c -Wa,--noexecstack plain.s -o c.o && cmp -s k.o c.o && llvm-readelf-14 -S k.o | grep -q GNU-stack
--noexecstack twice|-c -Wa,--noexecstack -Wa,--noexecstack plain.s -o k.o|0|llvm-readelf-14 -S k.o | grep -q GNU-stack
--noexecstack on C in one program|-c -Wa,--noexecstack -Iinc hello.c -o k.o|0|clang-14 -c -Wa,--noexecstack -Iinc hello.c -o c.o && cmp -s k.o c.o
--noexecstack through the stages|-save-temps -c -Wa,--noexecstack -Iinc hello.c -o k.o|0|llvm-readelf-14 -S k.o | grep -q GNU-stack
-g for the assembler|-c -Wa,-g plain.s -o k.o|0|llvm-readelf-14 -S k.o | grep -q debug_line
-g for the assembler and for the compile|-g -c -Wa,-g,--gen-debug plain.s -o k.o|0|llvm-readelf-14 -S k.o | grep -q debug_line
--gdwarf-4|-c -Wa,--gdwarf-4 plain.s -o k.o|0|llvm-dwarfdump-14 k.o | grep -q 'version = 0x0004'
--compress-debug-sections|-g -c -Wa,--compress-debug-sections sum.S -o k.o|0|llvm-readelf-14 -S k.o | grep debug_info | grep -q ' C '
--64 on x86-64|-c -Wa,--64 plain.s -o k.o|0|test -s k.o
--32 without -m32|-c -Wa,--32 plain.s -o k.o|1|kiv: -Wa,--32 asks for i386 code: give -m32
--fatal-warnings and -W|-c -Wa,--fatal-warnings,-W,--no-warn plain.s -o k.o|0|test -s k.o
-I and --defsym|-c -Wa,-I,inc,--defsym,VALUE=1 plain.s -o k.o|0|test -s k.o
a word llvm-mc-14 does not know|-c -Wa,--nosuch plain.s -o k.o|1|Unknown command line argument '--nosuch'
a word clang-14 -cc1 does not take|-c -Wa,--64 -Iinc hello.c -o k.o|1|kiv: unsupported argument `--64' to option `-Wa,'
TABLE
  check "after them nothing left in TMPDIR" tmpdir_is_empty

  # -gsplit-dwarf: the DWARF in a .dwo file beside the object, as clang-14
  # writes them both.
  mkdir -p k
  k -g -O1 -gsplit-dwarf -Iinc -c hello.c -o k/hello.o || true
  mv k/hello.o k.o 2>/dev/null || true
  mv k/hello.dwo k.dwo 2>/dev/null || true
  clang-14 -g -O1 -gsplit-dwarf -Iinc -c hello.c -o k/hello.o
  check "-gsplit-dwarf: clang-14's object" cmp -s k.o k/hello.o
  check "-gsplit-dwarf: clang-14's .dwo beside it" cmp -s k.dwo k/hello.dwo
  rm -f k/*
  k -save-temps -g -gsplit-dwarf -Iinc -c hello.c -o k/hello.o || true
  check "-gsplit-dwarf through the stages: the .dwo beside the object" \
    bash -c 'llvm-dwarfdump-14 k/hello.dwo | grep -q DW_TAG_compile_unit && ! llvm-readelf-14 -S k/hello.o | grep -q "\.dwo"'
  rm -f k/* hello.i hello.s
  k -save-temps -gsplit-dwarf -Iinc -c hello.c -o k/hello.o || true
  check "-gsplit-dwarf without -g: no .dwo" test ! -e k/hello.dwo

  # Other stops with a message of their own.
  # name | kiv arguments | what kiv says
  while IFS='|' read -r name args says; do
    rm -f prog ./*.o
    # shellcheck disable=SC2086
    k $args && got=0 || got=$?
    check "$name: kiv ends with status 1" test "$got" -eq 1
    check "$name: kiv says '$says'" grep -qF -- "$says" kiv.err
    check "$name: no object, no program" bash -c '! ls ./*.o prog 2>/dev/null | grep -q .'
  done <<'TABLE'
another linker than ld.lld-14|-fuse-ld=gold -Iinc hello.c greet.c sum.S -o prog|kiv: host.specs links with ld.lld-14 only: give -fuse-ld=lld or no -fuse-ld=
-flto with the separate stages|-flto -save-temps -c -Iinc hello.c|kiv: -flto is not supported with the separate stages (-save-temps, staged.specs) yet
TABLE
  rm -f hello.i

  # Colour: clang-14 gets -fcolor-diagnostics when kiv's standard error is a
  # terminal that shows colours and no option says otherwise.
  command -v script >/dev/null 2>&1 || { echo "skipped: colour on a terminal (script is missing)"; return; }
  # name | TERM | on a terminal (y/n) | kiv arguments | colour (y/n)
  local term tty colour line
  while IFS='|' read -r name term tty args colour; do
    rm -f tty.out
    if [ "$tty" = y ]; then
      TERM=$term script -qec "$kiv $specs -v $args" /dev/null </dev/null >tty.out 2>&1 || true
    else
      TERM=$term "$kiv" "$specs" -v $args >tty.out 2>&1 || true
    fi
    line=$(grep -a '^ clang-14 -cc1' tty.out | head -n 1)
    if [ "$colour" = y ]; then
      check "$name: clang-14 gets -fcolor-diagnostics" grep -q -- ' -fcolor-diagnostics ' <<<"$line "
      check "$name: the error is in colour" grep -aq $'\e\\[' tty.out
    else
      check "$name: clang-14 gets no -fcolor-diagnostics" bash -c "! grep -q -- ' -fcolor-diagnostics ' <<<'$line '"
      check "$name: the error is not in colour" bash -c "! grep -aq $'\\e\\\\[' tty.out"
    fi
  done <<'TABLE'
a terminal|xterm|y|-c bad.c|y
a terminal, -fdiagnostics-color=auto|xterm-256color|y|-fdiagnostics-color=auto -c bad.c|y
a terminal, -fno-color-diagnostics|xterm|y|-fno-color-diagnostics -c bad.c|n
a terminal, -fdiagnostics-color=never|xterm|y|-fdiagnostics-color=never -c bad.c|n
a terminal, -fno-diagnostics-color|xterm|y|-fno-diagnostics-color -c bad.c|n
a dumb terminal|dumb|y|-c bad.c|n
no terminal|xterm|n|-c bad.c|n
no terminal, -fdiagnostics-color=always|xterm|n|-fdiagnostics-color=always -c bad.c|y
a terminal, -fsyntax-only|xterm|y|-fsyntax-only bad.c|y
TABLE
}

# C++: kiv++ is the same kiv under the name whose link adds LLVM's C++
# library; the fixtures throw and catch, cast with RTTI, use strings,
# vectors, maps and streams, and build a shared C++ library.
write_cxx_fixtures() {
  mkdir -p src
  cat >src/shapes.cpp <<'EOF'
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
struct Shape { virtual ~Shape() = default; virtual double area() const = 0; };
struct Square : Shape { double side; explicit Square(double s) : side(s) {} double area() const override { return side * side; } };
struct Circle : Shape { double r; explicit Circle(double x) : r(x) {} double area() const override { return 3 * r * r; } };
static double checked(double x) {
  if (x < 0) throw std::invalid_argument("negative size " + std::to_string(static_cast<int>(x)));
  return x;
}
int main(int argc, char **) {
  std::vector<std::unique_ptr<Shape>> shapes;
  shapes.push_back(std::make_unique<Square>(checked(2)));
  shapes.push_back(std::make_unique<Circle>(checked(argc)));
  try {
    shapes.push_back(std::make_unique<Square>(checked(-argc - 2)));
  } catch (const std::exception &e) {
    std::cout << "caught: " << e.what() << '\n';
  }
  std::map<std::string, int> kinds;
  double total = 0;
  for (const auto &s : shapes) {
    kinds[dynamic_cast<const Square *>(s.get()) ? "square" : "other"]++;
    total += s->area();
  }
  std::cout << "squares " << kinds["square"] << ", others " << kinds["other"] << ", area " << total << '\n';
  return 0;
}
EOF
  # For -fno-exceptions, -fno-rtti and C++98: no throw, no dynamic_cast.
  cat >src/plain.cpp <<'EOF'
#include <algorithm>
#include <map>
#include <string>
#include <vector>
template <typename T> struct Box { T value; Box(T v) : value(v) {} T get() const { return value; } };
struct Shape { virtual ~Shape() {} virtual double area() const = 0; };
struct Square : Shape { double s; Square(double x) : s(x) {} double area() const { return s * s; } };
static std::map<std::string, int> counts;
int count_words(const std::vector<std::string> &words) {
  for (std::vector<std::string>::const_iterator it = words.begin(); it != words.end(); ++it) counts[*it]++;
  return (int)counts.size();
}
double total_area(const std::vector<Shape *> &shapes) {
  double t = 0;
  for (size_t i = 0; i < shapes.size(); ++i) t += shapes[i]->area();
  return t;
}
int sorted_first(std::vector<int> v) { std::sort(v.begin(), v.end()); return v.empty() ? -1 : v[0]; }
int boxed(int x) { Box<int> b(x); Square sq(2.0); return b.get() + (int)sq.area(); }
EOF
  cat >greeter.hpp <<'EOF'
#pragma once
#include <string>
std::string greeting(const std::string &who);
int checked_length(const std::string &text);
EOF
  cat >greeter.cpp <<'EOF'
#include "greeter.hpp"
#include <stdexcept>
std::string greeting(const std::string &who) { return "hello, " + who; }
int checked_length(const std::string &text) {
  if (text.empty()) throw std::length_error("empty text");
  return static_cast<int>(text.size());
}
EOF
  cat >usegreeter.cpp <<'EOF'
#include <iostream>
#include <stdexcept>
#include "greeter.hpp"
int main() {
  std::cout << greeting("library") << '\n';
  try { checked_length(""); } catch (const std::length_error &e) { std::cout << "from the library: " << e.what() << '\n'; }
  return checked_length("four") == 4 ? 0 : 1;
}
EOF
  printf '#include <stdio.h>\nint main(void) { puts("plain C"); return 0; }\n' >plainc.c
}

cxx() {
  [ -e /usr/lib/llvm-14/include/c++/v1/string ] && [ -e /usr/lib/llvm-14/lib/libc++abi.so ] ||
    { echo "host_cxx: skipped: LLVM's C++ library is missing (libc++-14-dev, libc++abi-14-dev)"; exit 77; }
  command -v clang++-14 >/dev/null 2>&1 || { echo "host_cxx: skipped: clang++-14 is missing"; exit 77; }
  mkdir -p "$scratch/bin"
  ln -sf "$kiv" "$scratch/bin/kiv++"
  local kivxx=$scratch/bin/kiv++
  kxx() { "$kivxx" "$specs" "$@" 2>kiv.err; }
  fresh_sources
  write_cxx_fixtures

  # The object of each is byte for byte clang++-14 -stdlib=libc++'s.
  # fixture | options
  local fixture options
  while IFS='|' read -r fixture options; do
    rm -f kiv.o clang.o
    # shellcheck disable=SC2086
    if ! k -v $options -c "$fixture" -o kiv.o; then fail "$fixture $options: kiv failed"; cat kiv.err; continue; fi
    check "$fixture $options: one clang-14 -cc1 compiles the input" test "$(grep -c '^ ' kiv.err)" -eq 1
    # shellcheck disable=SC2086
    clang++-14 -stdlib=libc++ $options -c "$fixture" -o clang.o
    check "$fixture $options: the object is clang++-14 -stdlib=libc++'s" cmp -s kiv.o clang.o
  done <<'TABLE'
src/shapes.cpp|-O0
src/shapes.cpp|-O2
src/shapes.cpp|-O3 -g
src/shapes.cpp|-g
src/shapes.cpp|-Os -fPIC
src/shapes.cpp|-std=c++17 -O2
src/shapes.cpp|-std=c++20 -O1
src/shapes.cpp|-std=gnu++20 -g
src/shapes.cpp|-O2 -fvisibility-inlines-hidden -fvisibility=hidden -fPIC
src/shapes.cpp|-O2 -ffunction-sections -fdata-sections -fno-threadsafe-statics -fsized-deallocation
src/shapes.cpp|-O2 -fno-use-cxa-atexit -faligned-new -ftemplate-depth=512 -fconstexpr-depth=100 -fpermissive
src/shapes.cpp|-O2 -fno-exceptions -fexceptions -fno-rtti -frtti
src/shapes.cpp|-O2 -fstack-protector-strong -fno-omit-frame-pointer -march=haswell
src/shapes.cpp|-O1 -Wno-deprecated -fsjlj-exceptions -stdlib=libc++
src/shapes.cpp|-m32 -O2
src/shapes.cpp|-m32 -g -fPIC
src/plain.cpp|-O2 -fno-exceptions
src/plain.cpp|-O2 -fno-rtti
src/plain.cpp|-O2 -fno-exceptions -fno-rtti -fvisibility-inlines-hidden -fPIC
src/plain.cpp|-fno-cxx-exceptions
src/plain.cpp|-fexceptions -fno-cxx-exceptions
src/plain.cpp|-ansi -O2 -g
src/plain.cpp|-std=c++98 -pedantic
src/plain.cpp|-O2 -nostdinc++ -isystem /usr/lib/llvm-14/include/c++/v1
TABLE
  # Every C++ suffix, -x c++ and preprocessed C++: the same object.
  local name
  for name in a.cc a.cp a.cxx a.c++ a.C a.txt; do
    cp src/plain.cpp "$name"
    rm -f kiv.o clang.o
    if [ "$name" = a.txt ]; then
      k -O2 -x c++ -c "$name" -o kiv.o; clang++-14 -stdlib=libc++ -O2 -x c++ -c "$name" -o clang.o
    else
      k -O2 -c "$name" -o kiv.o; clang++-14 -stdlib=libc++ -O2 -c "$name" -o clang.o
    fi
    check "$name: compiled as C++ into clang++-14's object" cmp -s kiv.o clang.o
  done
  clang++-14 -stdlib=libc++ -E src/plain.cpp -o plain.ii
  k -O2 -c plain.ii -o kiv.o && clang++-14 -O2 -c plain.ii -o clang.o
  check "preprocessed C++ (.ii): clang++-14's object" cmp -s kiv.o clang.o

  # The preprocessor defines clang++-14's macros (libc++'s headers found
  # first); standard input is C++ under kiv++ and C under kiv.
  while read -r options; do
    # shellcheck disable=SC2086
    kxx $options -dM -E - </dev/null >kiv.macros
    # shellcheck disable=SC2086
    clang++-14 -stdlib=libc++ $options -x c++ -dM -E - </dev/null >clang.macros
    check "kiv++ -dM -E - $options: clang++-14's macros" cmp -s <(without_float128 kiv.macros) <(without_float128 clang.macros)
  done <<'TABLE'
-O0
-O2 -fPIC -std=c++17
-fno-exceptions -fno-rtti
-ansi
-Wno-deprecated -ffast-math -funsigned-char
-include string -std=gnu++20
TABLE
  k -dM -E - </dev/null >kiv.macros
  check "kiv -dM -E -: standard input is C" bash -c '! grep -q __cplusplus kiv.macros && grep -q "__STDC_VERSION__" kiv.macros'
  k -E src/plain.cpp -o plain.kiv.ii
  check "-E writes the preprocessed C++ with libc++'s headers" grep -q '/usr/lib/llvm-14/bin/../include/c++/v1/string' plain.kiv.ii
  k -E greeter.hpp >hpp.out
  check "a .hpp header is preprocessed as a C++ header" grep -q 'greeting' hpp.out

  # What each way of compiling runs, and what it leaves.
  # name | kiv arguments | the programs kiv runs | files it leaves
  local args programs kept
  while IFS='|' read -r name args programs kept; do
    rm -rf out && mkdir out && cp src/plain.cpp out/p.cpp
    # shellcheck disable=SC2086
    if ! (cd out && "$kiv" "$specs" -v $args 2>kiv.err); then fail "$name: kiv failed"; cat out/kiv.err; continue; fi
    check "$name: kiv runs $programs" test "$(command_lines out/kiv.err | sed -n 's/^ \([^ ]*\( -cc1\)\{0,1\}\).*/\1/p' | paste -sd' ' -)" = "$programs"
    check "$name: it leaves $kept" test "$(cd out && ls | grep -vxE 'p\.cpp|kiv\.err' | sort | paste -sd' ' -)" = "$kept"
  done <<'TABLE'
-c|-c p.cpp|clang-14 -cc1|p.o
-S|-S p.cpp|clang-14 -cc1|p.s
-E|-E p.cpp -o p.ii|clang-14 -cc1|p.ii
-M|-M p.cpp -o deps.txt|clang-14 -cc1|deps.txt
-MD -c|-MD -c p.cpp|clang-14 -cc1|p.d p.o
-save-temps|-save-temps -c p.cpp|clang-cpp-14 clang-14 -cc1 llvm-mc-14|p.ii p.o p.s
-save-temps -S|-save-temps -S p.cpp|clang-cpp-14 clang-14 -cc1|p.ii p.s
-MQ under -pipe|-pipe -MD -MQ a$b -MF q.d -c p.cpp|clang-cpp-14 clang-14 -cc1 llvm-mc-14|p.o q.d
-MQ quotes the target|-MD -MQ a$b -MF q.d -c p.cpp|clang-cpp-14 clang-14 -cc1 llvm-mc-14|p.o q.d
TABLE
  check "-MQ: the target quoted for make" test "$(sed -n '1s/:.*//p' out/q.d)" = 'a$$b'
  check "-MQ: the rule names libc++'s <string>" grep -q 'include/c++/v1/string' out/q.d
  k -c -O2 -save-temps src/shapes.cpp -o staged.o && clang++-14 -stdlib=libc++ -c -O2 src/shapes.cpp -o clang.o
  check "the separate stages give clang++-14's code" \
    bash -c 'cmp -s <(llvm-objdump-14 -d staged.o | tail -n +3) <(llvm-objdump-14 -d clang.o | tail -n +3)'
  rm -f shapes.ii shapes.s

  # Programs and shared libraries: kiv++ links LLVM's C++ library.
  # name | commands, ";" between them, "kiv++ " before those run under kiv++ |
  # the program's output, then "exit N" | a file the link needs
  local steps expected needs step ok out
  local shapes_out="caught: negative size -3/squares 1, others 1, area 7/exit 0"
  while IFS='|' read -r name steps expected needs; do
    if [ -n "$needs" ] && [ ! -e "$needs" ]; then
      echo "skipped: $name ($needs is missing)"
      continue
    fi
    rm -f prog libgreeter.so
    ok=1
    while IFS= read -r step; do
      # shellcheck disable=SC2086
      case $step in
        "kiv++ "*) kxx ${step#kiv++ } || ok=0 ;;
        *) k $step || ok=0 ;;
      esac
      [ "$ok" = 1 ] || break
    done < <(tr ';' '\n' <<<"$steps")
    if [ "$ok" != 1 ]; then fail "$name: kiv failed"; cat kiv.err; continue; fi
    out=$({ ./prog 2>&1 && echo "exit 0"; } || echo "exit $?")
    check "$name: the program prints '$expected'" test "$(paste -sd/ - <<<"$out")" = "$expected"
    check "$name: nothing left in TMPDIR" tmpdir_is_empty
  done <<TABLE
a program|kiv++ src/shapes.cpp -o prog|$shapes_out|
compiled by kiv, linked by kiv++|-O2 -c src/shapes.cpp -o shapes.o;kiv++ shapes.o -o prog|$shapes_out|
a shared C++ library|kiv++ -shared -fPIC -O2 greeter.cpp -o libgreeter.so;kiv++ usegreeter.cpp -L. -lgreeter -Wl,-rpath,\$ORIGIN -o prog|hello, library/from the library: empty text/exit 0|
-static|kiv++ -static -O2 src/shapes.cpp -o prog|$shapes_out|/usr/lib/llvm-14/lib/libunwind.a
-static-pie|kiv++ -static-pie src/shapes.cpp -o prog|$shapes_out|/usr/lib/llvm-14/lib/libunwind.a
-static-libstdc++|kiv++ -static-libstdc++ src/shapes.cpp -o prog|$shapes_out|
-pthread|kiv++ -pthread -std=c++17 src/shapes.cpp -o prog|$shapes_out|
kiv++ links C too|kiv++ plainc.c -o prog|plain C/exit 0|
TABLE
  kxx -static-libstdc++ src/shapes.cpp -o prog
  check "-static-libstdc++: no libc++ to load" bash -c '! llvm-readelf-14 -d prog | grep -q "NEEDED.*libc++"'
  if [ -e /usr/lib/llvm-14/lib/libunwind.a ]; then
    kxx -static src/shapes.cpp -o prog
    check "-static: a program without a dynamic linker" bash -c '! llvm-readelf-14 -l prog | grep -q INTERP'
  fi

  # What each name and option puts in the link.
  # name kiv runs under | arguments | words of the link line | words it must not have
  local runner has lacks line word missing extra
  while IFS='|' read -r runner args has lacks; do
    # shellcheck disable=SC2086
    if [ "$runner" = kiv++ ]; then kxx -v $args -o prog || true; else k -v $args -o prog || true; fi
    line=" $(grep '^ ld.lld-14 ' kiv.err) "
    missing= extra=
    for word in $has; do [[ $line == *" $word "* ]] || missing+=" $word"; done
    for word in $lacks; do [[ $line == *"$word"* ]] && extra+=" $word"; done
    check "$runner $args: the link has $has${missing:+ (not:$missing)}" test -z "$missing"
    check "$runner $args: the link has none of $lacks${extra:+ (has:$extra)}" test -z "$extra"
  done <<'TABLE'
kiv++|plainc.c|-L/usr/lib/llvm-14/lib -lc++ -lc++abi -lunwind -lm -lclang_rt.builtins-x86_64 -lc|stdc++ gcc
kiv|plainc.c|-lc|c++ unwind -L/usr/lib/llvm-14/lib -lm -lclang_rt
kiv++|-static plainc.c|-lc++ -lm --start-group /usr/lib/llvm-14/lib/libunwind.a -lc --end-group|-lc++abi -lunwind stdc++ gcc
kiv++|-static-libstdc++ plainc.c|-Bstatic -lc++ -Bdynamic -lunwind|-lc++abi stdc++
kiv++|-nostdlib++ plainc.c|-lc|c++ unwind
kiv++|-nodefaultlibs plainc.c|/usr/lib/x86_64-linux-gnu/Scrt1.o|c++ -lc
TABLE
  kxx src/shapes.cpp -nostdlib++ -o prog && status=0 || status=$?
  check "-nostdlib++: the C++ library is left out, so the link fails" bash -c "[ $status -eq 1 ] && grep -q 'undefined symbol: __cxa_' kiv.err"
  k src/shapes.cpp -o prog && status=0 || status=$?
  check "kiv links no C++ library into a C++ program, as cc does not" bash -c "[ $status -eq 1 ] && grep -q 'undefined symbol: std::' kiv.err"
  rm -f prog
  kxx -v -m32 src/shapes.cpp -o prog && status=0 || status=$?
  check "kiv++ -m32 stops with a message" \
    bash -c "[ $status -eq 1 ] && grep -qx \"kiv++: kiv++ -m32 does not link: LLVM's C++ library for i386 is not installed on this machine\" kiv.err"
  check "kiv++ -m32 runs no linker and leaves no program" bash -c '! grep -q "^ ld.lld-14" kiv.err && [ ! -e prog ]'
  kxx -m32 -c src/shapes.cpp -o shapes32.o
  check "kiv++ -m32 -c compiles" bash -c 'llvm-readelf-14 -h shapes32.o | grep -q "Intel 80386"'
  kxx -stdlib=libstdc++ src/shapes.cpp -o prog && status=0 || status=$?
  check "-stdlib=libstdc++ is refused" bash -c "[ $status -eq 1 ] && grep -q 'only -stdlib=libc++ is covered' kiv.err && [ ! -e prog ]"
  check "after all of them nothing left in TMPDIR" tmpdir_is_empty
}

# The programs of the runtimes case.
write_runtime_fixtures() {
  # A heap overflow on line 5.
  cat >overflow.c <<'EOF'
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
  char *p = malloc(8);
  p[7 + argc] = (char)argv[0][0];
  printf("%d\n", p[0]);
  free(p);
  return 0;
}
EOF
  # A signed overflow on line 5.
  cat >signed.c <<'EOF'
#include <limits.h>
#include <stdio.h>
int main(int argc, char **argv) {
  (void)argv;
  int x = INT_MAX - 1 + argc; x += argc;
  printf("%d\n", x);
  return 0;
}
EOF
  # Two threads that count into one variable without a lock.
  cat >race.c <<'EOF'
#include <pthread.h>
#include <stdio.h>
static int counter;
static void *work(void *unused) { (void)unused; for (int i = 0; i < 1000; ++i) counter++; return 0; }
int main(void) {
  pthread_t a, b;
  pthread_create(&a, 0, work, 0);
  pthread_create(&b, 0, work, 0);
  pthread_join(a, 0);
  pthread_join(b, 0);
  printf("%d\n", counter);
  return 0;
}
EOF
  # Memory that nothing frees or points to at the end.
  cat >leak.c <<'EOF'
#include <stdio.h>
#include <stdlib.h>
void *keep;
int main(void) {
  keep = malloc(64);
  keep = 0;
  puts("leaked");
  return 0;
}
EOF
  # Lines run three times, once, and never (with two arguments).
  cat >counted.c <<'EOF'
#include <stdio.h>
int main(int argc, char **argv) {
  (void)argv;
  int sum = 0;
  for (int i = 0; i < 3; i++) sum += i;
  if (argc > 2) puts("many");
  else puts("few");
  printf("%d\n", sum);
  return 0;
}
EOF
  # A parallel loop: how many threads ran it, and the sum it computed.
  cat >parallel.c <<'EOF'
#include <omp.h>
#include <stdio.h>
int main(void) {
  int ran[256] = {0};
  long sum = 0;
  omp_set_num_threads(4);
#pragma omp parallel for reduction(+ : sum)
  for (int i = 1; i <= 1000; i++) {
    ran[omp_get_thread_num() % 256] = 1;
    sum += i;
  }
  int threads = 0;
  for (int i = 0; i < 256; i++) threads += ran[i];
  printf("%d threads, sum %ld\n", threads, sum);
  return 0;
}
EOF
}

# The runtimes: link-time optimisation, the sanitizers, coverage and
# profiles, OpenMP, each with what the compile and the link need, and the
# options host.specs cannot carry out, each refused with a message.
runtimes() {
  local rt=/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux
  local lib
  for lib in "$rt/libclang_rt.asan-x86_64.a" "$rt/libclang_rt.profile-x86_64.a" /usr/lib/llvm-14/lib/libomp.so /usr/lib/llvm-14/lib/libunwind.so; do
    [ -e "$lib" ] || { echo "host_runtimes: skipped: $lib is missing (libclang-rt-14-dev, libomp-14-dev, libunwind-14-dev)"; exit 77; }
  done
  for lib in llvm-cov-14 llvm-objdump-14 llvm-nm-14; do
    command -v "$lib" >/dev/null 2>&1 || { echo "host_runtimes: skipped: $lib is missing (llvm-14)"; exit 77; }
  done
  fresh_sources
  write_fixtures
  write_runtime_fixtures
  mkdir obj
  # The checks of the table below run kiv too.
  export kiv specs

  # The objects: clang-14's at the same options. The coverage files are
  # named after the -o object, so both compile to the same name in turn.
  local options
  while read -r options; do
    rm -f obj/code.o kiv.o
    # shellcheck disable=SC2086
    if ! k -v $options -c src/code.c -o obj/code.o; then fail "$options: kiv failed"; cat kiv.err; continue; fi
    check "$options: one program compiles the input" test "$(command_count)" -eq 1
    mv obj/code.o kiv.o
    # shellcheck disable=SC2086
    clang-14 $options -c src/code.c -o obj/code.o
    check "$options: the object is clang-14's" cmp -s kiv.o obj/code.o
  done <<'TABLE'
-fsanitize=address
-O2 -fsanitize=address -fno-omit-frame-pointer
-fsanitize=address -fsanitize-recover=address
-fsanitize=undefined
-O2 -fsanitize=undefined
-fsanitize=undefined -fno-sanitize=vptr,alignment
-fsanitize=undefined -fno-sanitize-recover=all
-fsanitize=undefined -fno-sanitize-recover=undefined -fsanitize-recover=signed-integer-overflow
-fsanitize=undefined -fsanitize-trap=undefined
-fsanitize=undefined -fsanitize-minimal-runtime
-fsanitize=address,undefined
-fsanitize=thread
-O1 -fsanitize=thread
-fsanitize=leak
-fsanitize=memory
-fsanitize=integer,nullability,bounds
-O1 -fsanitize=float-divide-by-zero,implicit-conversion,object-size,unsigned-shift-base
-fsanitize=signed-integer-overflow
-fsanitize=address -fno-sanitize=address
-fsanitize=undefined -fno-sanitize=all -fsanitize=null
-fno-sanitize=null -fsanitize=undefined
-fsanitize=address -fsanitize-address-use-after-return=always
--coverage
-O2 --coverage
-fprofile-arcs
-ftest-coverage
-fprofile-arcs -ftest-coverage -g
-fprofile-instr-generate
-fprofile-instr-generate -fcoverage-mapping
-fprofile-instr-generate=prog-%p.profraw
-fprofile-generate
-fopenmp
-O2 -fopenmp
-fopenmp=libomp
-fopenmp -fno-openmp
-fopenmp=libomp -fno-openmp
-flto=auto -O2
-flto=jobserver
-flto=thin -O2 -fsanitize=address
TABLE

  # --coverage names the notes and the counts after the object, made
  # absolute, as clang-14 does; a program compiled and linked at once names
  # them after the input.
  # kiv arguments | the notes file (the counts beside it)
  local args notes
  while IFS='|' read -r args notes; do
    rm -f ./*.gcno obj/*.gcno
    # shellcheck disable=SC2086
    k -v $args
    check "$args: the notes are $notes" test -s "$notes"
    if [[ " $args " == *" -c "* ]]; then
      local object=${notes%.gcno}.o
      check "$args: the object counts into $PWD/${notes%.gcno}.gcda" grep -aqF "$PWD/${notes%.gcno}.gcda" "$object"
    fi
  done <<'TABLE'
--coverage -c src/code.c -o obj/c.o|obj/c.gcno
--coverage -c src/code.c|code.gcno
-fprofile-arcs -ftest-coverage -c src/code.c -o obj/arcs.o|obj/arcs.gcno
--coverage -S src/code.c -o obj/s.s|obj/s.gcno
--coverage -c src/code.c -o obj/two.dots.o|obj/two.dots.gcno
TABLE

  # Programs: each built, run, and its result checked.
  # name | kiv commands, ";" between them | the program and its arguments |
  # its exit status | a check of its output (in run.out) and of the files
  while IFS='|' read -r name steps run status result; do
    rm -rf ./*.gcda ./*.gcno ./*.profraw ./*.profdata prog prog2 ./*.a obj/*
    if ! k_steps "$steps"; then fail "$name: kiv failed"; cat kiv.err; continue; fi
    local got
    # shellcheck disable=SC2086
    { ./$run >run.out 2>&1 && got=0; } || got=$?
    check "$name: the program ends with status $status (it ended with $got)" test "$got" -eq "$status"
    check "$name: $result" bash -c "$result"
    check "$name: nothing left in TMPDIR" tmpdir_is_empty
  done <<'TABLE'
-flto: a program that runs|-flto -O2 -c lib.c -o lib.o;-flto -O2 -c main.c -o main.o;-flto -O2 main.o lib.o -o prog|prog|0|grep -qx 42 run.out && [ "$(head -c 4 lib.o | od -An -tx1 | tr -d ' ')" = 4243c0de ]
-flto: the link inlines across the objects|-flto -O2 main.c lib.c -o prog;-O2 main.c lib.c -o prog2|prog|0|! llvm-objdump-14 -d prog | grep -q 'call.*<lib_value>' && llvm-objdump-14 -d prog2 | grep -q 'call.*<lib_value>'
-flto=thin at -O3 for -march=haswell|-flto=thin -O3 -march=haswell main.c lib.c -o prog|prog|0|grep -qx 42 run.out && ! llvm-objdump-14 -d prog | grep -q 'call.*<lib_value>'
-fno-lto after -flto: plain objects and a plain link|-flto -fno-lto -O2 -c lib.c -o lib.o;-flto -fno-lto -O2 main.c lib.o -o prog|prog|0|grep -qx 42 run.out && [ "$(head -c 4 lib.o | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && llvm-objdump-14 -d prog | grep -q 'call.*<lib_value>'
-fsanitize=address: a heap overflow is reported|-fsanitize=address -g overflow.c -o prog|prog|1|grep -q 'ERROR: AddressSanitizer: heap-buffer-overflow' run.out && grep -q 'overflow.c:5' run.out
-fsanitize=address through -c and a link|-fsanitize=address -O1 -c overflow.c -o obj/o.o;-fsanitize=address obj/o.o -o prog|prog|1|grep -q 'heap-buffer-overflow' run.out
-fsanitize=undefined: a signed overflow is reported|-fsanitize=undefined signed.c -o prog|prog|0|grep -q 'signed.c:5:[0-9]*: runtime error: signed integer overflow' run.out
-fno-sanitize-recover=undefined: the report ends the program|-fsanitize=undefined -fno-sanitize-recover=undefined signed.c -o prog|prog|1|grep -q 'runtime error: signed integer overflow' run.out && ! grep -q '^-2147483648$' run.out
-fsanitize-trap=undefined: no runtime, the program traps|-fsanitize=undefined -fsanitize-trap=undefined signed.c -o prog|prog|132|! llvm-nm-14 prog | grep -q __ubsan
-fsanitize-minimal-runtime: the small runtime reports|-fsanitize=undefined -fsanitize-minimal-runtime signed.c -o prog|prog|0|grep -q 'add-overflow' run.out
-fsanitize=address,undefined: AddressSanitizer's runtime has both|-fsanitize=address,undefined signed.c -o prog|prog|0|grep -q 'runtime error: signed integer overflow' run.out
-fsanitize=thread: a data race is reported|-fsanitize=thread -g race.c -o prog|prog|66|grep -q 'WARNING: ThreadSanitizer: data race' run.out
-fsanitize=leak: a leak is reported|-fsanitize=leak -g leak.c -o prog|prog|23|grep -q 'ERROR: LeakSanitizer: detected memory leaks' run.out
-fsanitize=address finds leaks too|-fsanitize=address leak.c -o prog|prog|1|grep -q 'ERROR: LeakSanitizer: detected memory leaks' run.out
-fno-sanitize=address after it: no report|-fsanitize=address -fno-sanitize=address overflow.c -o prog|prog|0|! llvm-nm-14 prog | grep -q __asan
-fsanitize=address: a shared library gets the static part only|-fsanitize=address -fPIC -shared lib.c -o libvalue.so;-fsanitize=address -g overflow.c -L. -lvalue -Wl,-rpath,$ORIGIN -o prog|prog|1|grep -q heap-buffer-overflow run.out && ! llvm-nm-14 -D --defined-only libvalue.so | grep -q __asan_report && llvm-nm-14 -D --defined-only prog | grep -q __asan_report
--coverage: llvm-cov-14 gcov reads the notes and counts|--coverage -c counted.c -o obj/counted.o;--coverage obj/counted.o -o prog|prog one two|0|llvm-cov-14 gcov -o obj counted.c >gcov.out && grep -q 'Lines executed:' gcov.out && grep -qE '^ +4:.*for \(int i' counted.c.gcov && grep -qE '^ +1:.*many' counted.c.gcov && grep -qE '^ +#####:.*few' counted.c.gcov
--coverage compiled and linked at once|--coverage counted.c -o prog|prog one two|0|test -s counted.gcno -a -s counted.gcda && llvm-cov-14 gcov counted.c >gcov.out && grep -qE '^ +1:.*many' counted.c.gcov
-fprofile-instr-generate -fcoverage-mapping: llvm-cov-14 show|-fprofile-instr-generate -fcoverage-mapping counted.c -o prog|prog one two|0|llvm-profdata-14 merge -o counted.profdata default.profraw && llvm-cov-14 show ./prog -instr-profile=counted.profdata counted.c >show.out && grep -qE '^ +[0-9]+\| +1\|.*many' show.out && grep -qE '^ +[0-9]+\| +0\|.*few' show.out
-fprofile-instr-generate=FILE|-fprofile-instr-generate=counts.profraw counted.c -o prog|prog|0|test -s counts.profraw -a ! -e default.profraw
-fprofile-generate, then -fprofile-use: the profile round trip|-O2 -fprofile-generate counted.c -o prog;-O2 -fprofile-generate counted.c -o prog2|prog one two|0|llvm-profdata-14 merge -o default.profdata default_*.profraw && "$kiv" "$specs" -O2 -fprofile-use -c counted.c -o used.o 2>use.err && clang-14 -O2 -fprofile-use -c counted.c -o used-clang.o && cmp -s used.o used-clang.o && ! grep -q warning use.err
-fprofile-instr-use=FILE: the profile round trip|-O2 -fprofile-instr-generate counted.c -o prog|prog one two|0|llvm-profdata-14 merge -o p.profdata default.profraw && "$kiv" "$specs" -O2 -fprofile-instr-use=p.profdata -c counted.c -o used.o 2>use.err && clang-14 -O2 -fprofile-instr-use=p.profdata -c counted.c -o used-clang.o && cmp -s used.o used-clang.o && ! grep -q warning use.err
-fopenmp: a parallel loop on several threads|-fopenmp -O2 parallel.c -o prog|prog|0|grep -qE '^[2-9][0-9]* threads, sum 500500$' run.out && llvm-readelf-14 -d prog | grep -q 'NEEDED.*libomp' && llvm-readelf-14 -d prog | grep -q 'RUNPATH.*/usr/lib/llvm-14/lib'
-fopenmp through -c and a link|-fopenmp -c parallel.c -o obj/p.o;-fopenmp obj/p.o -o prog|prog|0|grep -qE '^[2-9][0-9]* threads' run.out
TABLE

  # An archive of bitcode objects, as CMake's interprocedural optimisation
  # makes it with llvm-ar-14: the link optimises its members with the rest.
  rm -f prog libvalue.a libvalue.so lib.o
  k -flto=thin -O2 -c lib.c -o lib.o && llvm-ar-14 cr libvalue.a lib.o && llvm-ranlib-14 libvalue.a
  k -flto=thin -O2 main.c -L. -lvalue -o prog || { fail "-flto: the link with an archive of bitcode members"; cat kiv.err; }
  check "-flto: an archive of bitcode members links, and its member is optimised with the program" \
    bash -c '[ "$(./prog)" = 42 ] && ! llvm-objdump-14 -d prog | grep -q "call.*<lib_value>"'

  # What each option puts in the link, and what it leaves out (RT: the
  # directory of compiler-rt's libraries).
  # kiv arguments | words of the link line | words it must not have
  local has lacks line word missing extra
  while IFS='|' read -r args has lacks; do
    # shellcheck disable=SC2086
    k -v $args -o prog >/dev/null 2>&1 || true
    line=" $(grep '^ ld.lld-14 ' kiv.err) "
    missing= extra=
    for word in ${has//RT/$rt}; do [[ $line == *" $word "* ]] || missing+=" $word"; done
    for word in ${lacks//RT/$rt}; do [[ $line == *"$word"* ]] && extra+=" $word"; done
    check "$args: the link has $has${missing:+ (not:$missing)}" test -z "$missing"
    check "$args: the link has none of $lacks${extra:+ (has:$extra)}" test -z "$extra"
  done <<'TABLE'
-fsanitize=address five.c|--whole-archive RT/libclang_rt.asan_static-x86_64.a --no-whole-archive RT/libclang_rt.asan-x86_64.a --dynamic-list=RT/libclang_rt.asan-x86_64.a.syms --no-as-needed -lpthread -lrt -lm -ldl /usr/lib/llvm-14/lib/libunwind.so|ubsan gcc
-fsanitize=address,undefined five.c|RT/libclang_rt.asan-x86_64.a|ubsan
-fsanitize=undefined five.c|RT/libclang_rt.ubsan_standalone-x86_64.a --dynamic-list=RT/libclang_rt.ubsan_standalone-x86_64.a.syms -lrt|asan
-fsanitize=undefined -fsanitize-minimal-runtime five.c|RT/libclang_rt.ubsan_minimal-x86_64.a|ubsan_standalone
-fsanitize=undefined -fsanitize-trap=undefined five.c||clang_rt.ubsan -lrt
-fsanitize=undefined,float-divide-by-zero -fsanitize-trap=undefined five.c|RT/libclang_rt.ubsan_standalone-x86_64.a|
-fsanitize=thread five.c|RT/libclang_rt.tsan-x86_64.a --dynamic-list=RT/libclang_rt.tsan-x86_64.a.syms|asan
-fsanitize=memory five.c|RT/libclang_rt.msan-x86_64.a|asan
-fsanitize=leak five.c|RT/libclang_rt.lsan-x86_64.a --export-dynamic|asan
-fsanitize=address -fno-sanitize=address five.c||clang_rt.asan -lrt
-fsanitize=address -nodefaultlibs five.c|RT/libclang_rt.asan-x86_64.a|-lrt -lc
-fsanitize=address -shared -fPIC lib.c|--whole-archive RT/libclang_rt.asan_static-x86_64.a|libclang_rt.asan-x86_64 -lrt --dynamic-list
-fsanitize=undefined -shared -fPIC lib.c||clang_rt.ubsan -lrt
--coverage five.c|RT/libclang_rt.profile-x86_64.a|-u__llvm_profile_runtime
-fprofile-arcs five.c|RT/libclang_rt.profile-x86_64.a|
-ftest-coverage five.c||profile
-fprofile-instr-generate five.c|-u__llvm_profile_runtime RT/libclang_rt.profile-x86_64.a|
-fprofile-generate five.c|-u__llvm_profile_runtime RT/libclang_rt.profile-x86_64.a|
--coverage -nostdlib nostdlib.c|RT/libclang_rt.profile-x86_64.a|-lc
-flto -O3 five.c|-plugin-opt=mcpu=x86-64 -plugin-opt=O3|thinlto
-flto five.c|-plugin-opt=mcpu=x86-64|-plugin-opt=O
-flto=thin -Os -march=haswell five.c|-plugin-opt=mcpu=haswell -plugin-opt=O2 -plugin-opt=thinlto|
-flto=full -Og five.c|-plugin-opt=O1|thinlto
-flto -fno-lto -O2 five.c||plugin-opt
-O2 five.c||plugin-opt
-fopenmp five.c|-lomp -rpath /usr/lib/llvm-14/lib -L/usr/lib/llvm-14/lib -lpthread|
-fopenmp -nodefaultlibs five.c||-lomp
-fopenmp=libomp -fno-openmp five.c||-lomp
-fno-openmp -fopenmp=libomp five.c|-lomp|
TABLE

  # What host.specs cannot carry out stops with a message that names it:
  # no object, no program.
  # name | kiv arguments | what kiv says
  printf '__float128 x = 2;\nint main(void) { x = x * x + 1; return (int)x; }\n' >probe.c
  local name says got
  while IFS='|' read -r name args says; do
    rm -f ./*.o prog
    # shellcheck disable=SC2086
    k $args -o prog && got=0 || got=$?
    check "$name: kiv ends with status 1" test "$got" -eq 1
    check "$name: kiv says '$says'" grep -qF -- "$says" kiv.err
    check "$name: no object, no program" bash -c '! ls ./*.o prog 2>/dev/null | grep -q .'
    check "$name: nothing left in TMPDIR" tmpdir_is_empty
  done <<'TABLE'
a sanitizer misspelt|-fsanitize=adress overflow.c|kiv: unsupported argument `adress' to option `-fsanitize='
a sanitizer not covered|-fsanitize=cfi overflow.c|kiv: unsupported argument `cfi' to option `-fsanitize='
all is for -fno-sanitize= only|-fsanitize=all overflow.c|kiv: unsupported argument `all' to option `-fsanitize='
an unknown word in -fno-sanitize=|-fsanitize=address -fno-sanitize=nosuch overflow.c|kiv: unsupported argument `nosuch' to option `-fno-sanitize='
an unknown word in -fsanitize-recover=|-fsanitize=address -fsanitize-recover=nosuch overflow.c|kiv: unsupported argument `nosuch' to option `-fsanitize-recover='
AddressSanitizer does not trap|-fsanitize=address -fsanitize-trap=address overflow.c|kiv: unsupported argument `address' to option `-fsanitize-trap='
address and thread|-fsanitize=address,thread race.c|kiv: -fsanitize=address and -fsanitize=thread are incompatible
address and memory, in two options|-fsanitize=address -fsanitize=memory overflow.c|kiv: -fsanitize=address and -fsanitize=memory are incompatible
leak and thread|-fsanitize=thread -fsanitize=leak race.c|kiv: -fsanitize=leak and -fsanitize=thread are incompatible
ThreadSanitizer under -m32|-m32 -fsanitize=thread -c race.c|kiv: -fsanitize=thread and -fsanitize=memory are for x86-64 only: not with -m32
-fcoverage-mapping alone|-fcoverage-mapping counted.c|kiv: -fcoverage-mapping is only allowed with -fprofile-instr-generate
-fprofile-generate=DIR|-fprofile-generate=prof counted.c|kiv: -fprofile-generate=DIR is not covered by host.specs
another OpenMP library|-fopenmp=libgomp parallel.c|kiv: only -fopenmp=libomp is covered by host.specs: LLVM's OpenMP library
OpenMP under -m32|-m32 -fopenmp -c parallel.c|kiv: -fopenmp is for x86-64 only: there is no i386 libomp
OpenMP in a static program|-fopenmp -static parallel.c|kiv: -fopenmp is not covered with -static: libomp has no archive
an -flto= that clang-14 does not take|-flto=4 -c counted.c|kiv: unsupported argument `4' to option `-flto='
an -flto= at the link|-flto=nosuch counted.c|kiv: unsupported argument `nosuch' to option `-flto='
a colour that is none|-fdiagnostics-color=sometimes -c counted.c|kiv: unsupported argument `sometimes' to option `-fdiagnostics-color='
arithmetic on __float128, as configure probes it|probe.c|error: __float128 is not supported: compiler-rt 14 has no 128-bit floating-point arithmetic for this machine
__float128 through the separate stages|-save-temps -c probe.c|error: __float128 is not supported
TABLE
  rm -f probe.i probe.s
  check "the probe's macros: __SIZEOF_FLOAT128__ is not defined" \
    bash -c '! "$kiv" "$specs" -dM -E -x c /dev/null | grep -q __SIZEOF_FLOAT128__'
  if [ -e /usr/lib32/crt1.o ]; then
    k -m32 -fsanitize=undefined signed.c -o prog && got=0 || got=$?
    check "-m32 with a sanitizer's runtime: refused, there is no i386 unwinder" \
      bash -c "[ $got -eq 1 ] && grep -qF 'needs an unwinder for i386' kiv.err"
    k -m32 -fsanitize=undefined -fsanitize-trap=undefined signed.c -o prog
    check "-m32 with checks that trap: links and traps" bash -c './prog; [ $? -eq 132 ]'
  fi
  # An option that nothing here names is reported, not left out in silence.
  k -shared-libsan -fsanitize=address overflow.c -o prog
  check "-shared-libsan: kiv says it does not know it" grep -qF "unrecognized option \`-shared-libsan'" kiv.err
}

case $case_name in
  modes) modes ;;
  failures) failures ;;
  depfiles) depfiles ;;
  codegen) codegen ;;
  programs) programs ;;
  staged) staged ;;
  options) options ;;
  pairs) pairs ;;
  make) make_case ;;
  cxx) cxx ;;
  runtimes) runtimes ;;
  *) echo "host_test.sh: unknown case '$case_name'" >&2; exit 2 ;;
esac
finish

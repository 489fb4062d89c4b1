#!/usr/bin/env bash
# kiv as CC of an autoconf/automake package, cross-compiling for the target
# with the stand-in tool chain and its config.site, configured as the README
# tells: the probes (suffixes, cross mode, CPP, dependency style, headers,
# sizes), a build, a second make that compiles nothing, a touched header that
# rebuilds exactly its includers, an out-of-tree build and make install with
# DESTDIR. Usage: tests/clients/autotools_test.sh [BUILD_DIR]
test_name=autotools_test
source "$(dirname "$0")/common.sh"
need_command make make
need_command ar binutils
need_command autoreconf autoconf
need_command automake automake
project=$repo/examples/autotools-project

# Configured the README's way: the tool chain through -B in CC, nothing
# from the environment's search variables.
unset KIV_EXEC_PREFIX
cc="$kiv -B$toolchain/"
configure_args=(--host=i386-pc-os2 "CC=$cc" AR=ar RANLIB=ranlib STRIP=: ARFLAGS=cr)
export CONFIG_SITE=$toolchain/config.site

copy_project src
cd "$scratch/src"
echo "== autoreconf -i"
check "autoreconf -i" bash -c 'autoreconf -i >autoreconf.out 2>&1' || cat autoreconf.out
cp -R "$scratch/src" "$scratch/vpath-src"  # configured out of tree later

echo "== configure"
./configure "${configure_args[@]}" >configure.out 2>&1 && status=0 || status=$?
check "configure succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || { tail -n 30 config.log; finish; exit 1; }
# the line configure prints | what it must end with
while IFS='|' read -r probe answer; do
  got=$(grep -F "checking $probe... " configure.out | head -n 1 | sed 's/.*\.\.\. //')
  check "configure: $probe: $answer (got: $got)" test "$got" = "$answer"
done <<TABLE
for suffix of executables|.exe
whether we are cross compiling|yes
for suffix of object files|o
whether $cc understands -c and -o together|yes
dependency style of $cc|gcc
how to run the C preprocessor|$cc -E
for stdlib.h|yes
for sys/stat.h|yes
for linux/limits.h|no
size of void *|(cached) 4
TABLE
check "CPP in the Makefile is kiv -E" grep -qxF "CPP = $cc -E" Makefile
# config.h line | present (1) or absent (0)
while IFS='|' read -r line present; do
  grep -qxF "$line" config.h && got=1 || got=0
  check "config.h: '$line' $([ "$present" = 1 ] && echo present || echo absent)" test "$got" = "$present"
done <<'TABLE'
#define HAVE_UNISTD_H 1|1
#define HAVE_LINUX_LIMITS_H 1|0
#define SIZEOF_INT 4|1
#define SIZEOF_LONG 4|1
#define SIZEOF_VOID_P 4|1
TABLE
check "config.h: little endian" grep -qxF '/* #  undef WORDS_BIGENDIAN */' config.h

# The objects one make run compiled, sorted, from depcomp's command lines.
compiled() { sed -n "s/.* object='\([^']*\)'.*/\1/p" "$1" | sort | tr '\n' ' ' | sed 's/ $//'; }
sorted() { tr ' ' '\n' <<<"$*" | sort | tr '\n' ' ' | sed 's/ $//'; }
run_make() { make "$@" >make.out 2>&1; }
all_objects="lib/add.o lib/scale.o src/calc.o src/report.o"

echo "== make"
check "make builds from clean" run_make || cat make.out
check "every object compiled once" test "$(compiled make.out)" = "$(sorted $all_objects)"
for object in $all_objects; do
  check "$object made from ${object%.o}.c" object_is_from "$object" "${object%.o}.c"
done
check "calc.exe is linked from its object and the library" \
  bash -c 'head -n 1 calc.exe | grep -qx "#kiv:executable" && grep -qx "object src/calc.o" calc.exe && grep -qx "library lib/libcalc.a" calc.exe'
check "report.exe is linked" grep -qx "object src/report.o" report.exe
check "the dependency file of calc.o lists its headers" \
  grep -qF "src/calc.c ./config.h ./lib/calc.h src/output.h" src/.deps/calc.Po
check "nothing left in TMPDIR" tmpdir_is_empty
run_make
check "a second make compiles and links nothing" \
  test -z "$(compiled make.out)" -a -z "$(grep -e '-o calc.exe' -e '-o report.exe' -e '^ar ' make.out)"

echo "== a touched header rebuilds exactly its includers"
# header | the objects whose sources include it
while read -r header objects; do
  sleep 1 # a newer modification time than the objects on any file system
  touch "$header"
  run_make || { fail "make after touching $header"; cat make.out; continue; }
  check "touching $header rebuilds: $objects" test "$(compiled make.out)" = "$(sorted $objects)"
  run_make
  check "after $header nothing is left to do" test -z "$(compiled make.out)"
done <<'TABLE'
lib/calc.h   lib/add.o lib/scale.o src/calc.o
src/output.h src/calc.o src/report.o
TABLE

echo "== make install DESTDIR=..."
check "make install" run_make install DESTDIR="$scratch/stage" || cat make.out
check "the programs are installed with their suffix" \
  test -f "$scratch/stage/usr/local/bin/calc.exe" -a -f "$scratch/stage/usr/local/bin/report.exe"
check "nothing else is installed" test "$(cd "$scratch/stage" && find . -type f | sort | tr '\n' ' ')" = \
  "./usr/local/bin/calc.exe ./usr/local/bin/report.exe "

echo "== out-of-tree build"
mkdir "$scratch/obj"
cd "$scratch/obj"
check "configure out of tree" bash -c '"$0" "${@}" >configure.out 2>&1' \
  "$scratch/vpath-src/configure" "${configure_args[@]}"
check "make out of tree" run_make || cat make.out
check "out of tree: every object compiled once" test "$(compiled make.out)" = "$(sorted $all_objects)"
check "out of tree: the programs are built here" test -f calc.exe -a -f report.exe -a -f lib/libcalc.a
check "out of tree: the source tree holds no build product" \
  test -z "$(cd "$scratch/vpath-src" && find . -name '*.o' -o -name '*.exe' -o -name '*.a')"
sleep 1
touch "$scratch/vpath-src/src/output.h"
run_make
check "out of tree: touching src/output.h rebuilds its includers" \
  test "$(compiled make.out)" = "src/calc.o src/report.o"
check "after everything nothing left in TMPDIR" tmpdir_is_empty

finish

#!/usr/bin/env bash
# The installed kiv for this machine as CC of an autoconf/automake package,
# with nothing but `./configure CC=kiv`: examples/autotools-project, whose
# probes answer for this machine (no suffix for programs, not cross
# compiling, gcc3 dependency style, the sizes of x86-64), builds and runs,
# `make check` passes, a second make does nothing and a touched header
# rebuilds its includers. Then the same package with libtool (LT_INIT, a
# shared library, a check program linked with it, a test): libtool takes
# ld.lld-14 for a GNU linker that makes shared libraries, -fPIC for the PIC
# option, the library gets its soname, the test passes through libtool's
# wrapper, and make install DESTDIR=... installs the library's files.
# Usage: tests/clients/host_autotools_test.sh [POSIX_BUILD_DIR]
test_name=host_autotools_test
source "$(dirname "$0")/host_common.sh"
need_command make make
need_command ar binutils
need_command autoreconf autoconf
need_command automake automake
need_command libtoolize libtool
project=$repo/examples/autotools-project

# The objects one make run compiled, sorted, from the compile lines.
compiled() { sed -n 's/.* -c -o \([^ ]*\.o\) .*/\1/p' "$1" | sort | tr '\n' ' ' | sed 's/ $//'; }
run_make() { make "$@" >make.out 2>&1; }
# configure_answers TABLE-FILE: each "probe|answer" line of the table checked
# against configure's output.
configure_answers() {
  local probe answer got
  while IFS='|' read -r probe answer; do
    got=$(grep -F "checking $probe... " configure.out | head -n 1 | sed 's/.*\.\.\. //')
    check "configure: $probe: '$answer' (got: '$got')" test "$got" = "$answer"
  done
}
# autoreconf_and_configure: 0 when both succeed; says why otherwise.
autoreconf_and_configure() {
  autoreconf -i >autoreconf.out 2>&1 || { cat autoreconf.out; return 1; }
  ./configure CC=kiv >configure.out 2>&1 || { tail -n 30 config.log; return 1; }
}

echo "== examples/autotools-project: ./configure CC=kiv"
copy_project plain
cd "$scratch/plain"
checked "autoreconf -i and ./configure CC=kiv succeed" autoreconf_and_configure || { finish; exit 1; }
configure_answers <<'TABLE'
for suffix of executables|
whether we are cross compiling|no
for suffix of object files|o
whether kiv understands -c and -o together|yes
dependency style of kiv|gcc3
how to run the C preprocessor|kiv -E
for stdlib.h|yes
for linux/limits.h|yes
size of void *|8
TABLE
# config.h line | present (1) or absent (0)
while IFS='|' read -r line present; do
  grep -qxF "$line" config.h && got=1 || got=0
  check "config.h: '$line' $([ "$present" = 1 ] && echo present || echo absent)" test "$got" = "$present"
done <<'TABLE'
#define HAVE_LINUX_LIMITS_H 1|1
#define SIZEOF_INT 4|1
#define SIZEOF_LONG 8|1
#define SIZEOF_VOID_P 8|1
#define HAVE_STRTOL 1|1
TABLE

all_objects="lib/add.o lib/scale.o src/calc.o src/report.o"
checked "make builds" run_make || cat make.out
check "every object compiled once" test "$(compiled make.out)" = "$all_objects"
check "calc runs" test "$(./calc 2 40)" = "$(printf 'sum: 42\npointer bytes: 8')"
check "report runs" test "$(./report)" = "$(printf 'int bytes: 4\nlong bytes: 8\nlittle endian')"
checked "make check passes" run_make check || cat make.out
run_make
check "a second make compiles nothing" test -z "$(compiled make.out)"
sleep 1 # a newer modification time than the objects on any file system
touch src/output.h
run_make
check "touching src/output.h rebuilds src/calc.o src/report.o" test "$(compiled make.out)" = "src/calc.o src/report.o"

echo "== the same package with libtool: a shared library and a test"
copy_project libtool
cd "$scratch/libtool"
sed -i 's/^AC_PROG_RANLIB$/LT_INIT/' configure.ac
grep -qx LT_INIT configure.ac || fatal "configure.ac has no AC_PROG_RANLIB line to turn into LT_INIT"
cat >>Makefile.am <<'AM'

# The library again, shared, made by libtool; a program linked with it that
# `make check` runs through tests/sum.sh.
lib_LTLIBRARIES = lib/libcalcshared.la
lib_libcalcshared_la_SOURCES = lib/add.c lib/scale.c lib/calc.h
lib_libcalcshared_la_CPPFLAGS = $(AM_CPPFLAGS)
lib_libcalcshared_la_LDFLAGS = -version-info 1:0:0
check_PROGRAMS = src/calc_shared
src_calc_shared_SOURCES = src/calc.c src/output.h
src_calc_shared_CPPFLAGS = $(AM_CPPFLAGS)
src_calc_shared_LDADD = lib/libcalcshared.la
TESTS = tests/sum.sh
EXTRA_DIST = tests/sum.sh
AM
mkdir tests
cat >tests/sum.sh <<'SH'
#!/bin/sh
out=$(./src/calc_shared 2 40) || exit 1
test "$out" = "$(printf 'sum: 42\npointer bytes: 8')"
SH
chmod +x tests/sum.sh
checked "autoreconf -i and ./configure CC=kiv succeed" autoreconf_and_configure || { finish; exit 1; }
ld_lld=$(command -v ld.lld-14)
configure_answers <<TABLE
for ld used by kiv|$ld_lld
if the linker ($ld_lld) is GNU ld|yes
for kiv option to produce PIC|-fPIC -DPIC
if kiv PIC flag -fPIC -DPIC works|yes
if kiv static flag -static works|yes
if kiv supports -c -o file.o|yes
whether the kiv linker ($ld_lld -m elf_x86_64) supports shared libraries|yes
whether -lc should be explicitly linked in|no
dynamic linker characteristics|GNU/Linux ld.so
whether to build shared libraries|yes
whether to build static libraries|yes
TABLE
checked "make builds" run_make || cat make.out
check "the shared library has its soname" \
  bash -c 'readelf -d lib/.libs/libcalcshared.so.1.0.0 | grep -q "(SONAME) *Library soname: \[libcalcshared.so.1\]"'
checked "make check passes the test" bash -c 'make check >check.out 2>&1 && grep -qx "PASS: tests/sum.sh" check.out' ||
  cat check.out test-suite.log 2>/dev/null
check "the check program needs the shared library" \
  bash -c 'readelf -d src/.libs/calc_shared | grep -q "(NEEDED) *Shared library: \[libcalcshared.so.1\]"'
checked "make install DESTDIR=..." run_make install DESTDIR="$scratch/stage" || cat make.out
check "the library's files are installed" test "$(cd "$scratch/stage/usr/local/lib" && LC_ALL=C ls | tr '\n' ' ')" = \
  "libcalcshared.a libcalcshared.la libcalcshared.so libcalcshared.so.1 libcalcshared.so.1.0.0 "
check "nothing left in TMPDIR" tmpdir_is_empty

finish

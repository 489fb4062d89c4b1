#!/usr/bin/env bash
# Real projects that nobody here wrote, built through kiv and
# examples/host/host.specs with this machine's LLVM 14 tools, and run:
#   lz4      lz4's own Makefiles (static and shared library, the lz4 program):
#            files come back byte for byte, the compressed bytes and the
#            library's exported symbols equal those of a CC=clang-14 build
#   lz4-m32  the same with -m32 (i386 programs)
#   libogg   an autoconf/automake/libtool release with shared libraries on:
#            configure, make, its make check, make install, and the installed
#            library linked into a program that runs
#   zlib     a release with a configure script of its own, which tells
#            compilers apart by the text of "CC -v": its shared library with
#            its version script, its make test, make install, and the
#            installed library linked into a program that runs
#   cjson    a CMake project through examples/cmake-project/host-toolchain.cmake,
#            with its own strict flags (-std=c89 -pedantic -Werror,
#            -fstack-protector-strong, -fvisibility=hidden): its shared
#            library, its own tests (ctest), the installed library in a program
#   jsoncpp  a C++ CMake project through CXX="kiv++ -specs=host.specs" (LLVM's
#            libc++), its warnings of conversions errors: its shared library,
#            its own tests (ctest: its unit tests, its reader/writer tests),
#            the installed library in a C++ program that catches its exception
# Usage: tests/real/real_test.sh KIV CASE
# The sources are fetched once (tests/real/sources.sh) and cached. Where they
# or the tools cannot be had the case skips (exit code 77) with the reason;
# with KIV_REAL_PROJECTS=required (as CI runs it) that is a failure, and
# missing Debian packages are installed first.
set -euo pipefail

kiv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_name=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
specs_file=$repo/examples/host/host.specs
test_name=real_$case_name
required=
[ "${KIV_REAL_PROJECTS:-}" = required ] && required=1
jobs=$(nproc 2>/dev/null || echo 2)

# Skips the case, or fails it when the real projects are required.
cannot() {
  if [ -n "$required" ]; then
    echo "$test_name: FAILED: $* (KIV_REAL_PROJECTS=required)" >&2
    exit 1
  fi
  echo "$test_name: skipped: $*"
  exit 77
}

[ "$(uname -m)" = x86_64 ] || cannot "not an x86-64 machine"
. "$repo/scripts/setup.sh"
. "$repo/tests/real/sources.sh"

# What every case needs, then what its own case needs: installed when the
# projects are required, else named in the skip message.
need_command clang-14 clang-14
need_command clang-cpp-14 clang-14
need_command llvm-mc-14 llvm-14
need_command llvm-readelf-14 llvm-14
need_command llvm-nm-14 llvm-14
need_command llvm-ar-14 llvm-14
need_command ld.lld-14 lld-14
need_file /usr/lib/x86_64-linux-gnu/crt1.o libc6-dev
need_command make make
need_command xz xz-utils
need_command bzip2 bzip2
case $case_name in
  lz4) need_command npm npm ;;
  lz4-m32)
    need_command npm npm
    need_file /usr/lib32/crt1.o libc6-dev-i386
    # Only for the CC=clang-14 build the bytes are compared with: clang-14
    # links 32-bit programs with these start files.
    need_file /usr/lib/gcc/x86_64-linux-gnu/12/32/crtbeginS.o lib32gcc-12-dev
    ;;
  libogg | zlib) need_command curl curl ;;
  cjson)
    need_command curl curl
    need_command cmake cmake
    need_command ninja ninja-build
    ;;
  jsoncpp)
    need_command curl curl
    need_command cmake cmake
    need_command ninja ninja-build
    need_command python3 python3
    need_file /usr/lib/llvm-14/lib/libc++.so libc++-14-dev
    need_file /usr/lib/llvm-14/lib/libc++abi.so libc++abi-14-dev
    need_file /usr/lib/llvm-14/lib/libunwind.so libunwind-14-dev
    ;;
  *) echo "real_test.sh: unknown case '$case_name'" >&2; exit 2 ;;
esac
if [ ${#setup_packages[@]} -gt 0 ]; then
  [ -n "$required" ] || cannot "missing Debian packages: ${setup_packages[*]}"
  install_needed "$test_name"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-real.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
unset COMPILER_PATH LIBRARY_PATH KIV_EXEC_PREFIX KIVOPT KIVLOAD KIV_JOBS MAKEFLAGS MFLAGS MAKELEVEL
unset CFLAGS CPPFLAGS LDFLAGS CC LD_LIBRARY_PATH
cd "$scratch"

. "$repo/tests/checks.sh"

kiv_cc="$kiv -specs=$specs_file"
tmpdir_is_empty() { [ -z "$(ls -A "$TMPDIR")" ]; }
# Unpacks project $1 into $scratch/$2 and sets src to its sources.
unpack() {
  src=$(real_unpack "$1" "$scratch/$2") || cannot "the sources of $1 cannot be fetched"
}
# Fails the check named $1 and shows the end of the log $2.
fail_log() { fail "$1"; tail -n 40 "$2"; }
# ELF facts through llvm-readelf-14.
elf_type() { llvm-readelf-14 -h "$1" | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p'; }
elf_machine() { llvm-readelf-14 -h "$1" | sed -n 's/^ *Machine: *//p'; }
soname() { llvm-readelf-14 -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }
needed() { llvm-readelf-14 -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -sd' ' -; }
exported() { llvm-nm-14 -D --defined-only "$1" | awk '{ print $NF }' | sort; }
warnings() { grep 'warning:' "$1" | sort || true; }
# Links $scratch/use_$1.c with the library -l$2 installed under $prefix
# (through its -Wl,-rpath) and checks that the program needs $3 and prints $4.
use_installed() {
  if $kiv_cc -O2 -I"$prefix/include" "$scratch/use_$1.c" -L"$prefix/lib" -l"$2" -Wl,-rpath,"$prefix/lib" \
       -o "$scratch/use_$1" 2>"$scratch/use.err"; then
    check "a program linked with the installed -l$2 needs $3" test "$(needed "$scratch/use_$1")" = "$3 libc.so.6"
    check "and runs through its -Wl,-rpath: $4" test "$("$scratch/use_$1")" = "$4"
  else
    fail "a program links with the installed -l$2"; cat "$scratch/use.err"
  fi
}

# ---- lz4 ---------------------------------------------------------------------

# Builds lz4 in $scratch/$1 with the compiler $2 and the extra flags $3
# (CFLAGS and LDFLAGS); sets lz4_dir. Its output goes to $scratch/$1.log.
build_lz4() {
  local cflags=-O3 ldflags=
  [ -n "$3" ] && cflags="-O3 $3" ldflags=$3
  unpack lz4 "$1"
  lz4_dir=$src
  make -C "$lz4_dir" -j"$jobs" CC="$2" CFLAGS="$cflags" LDFLAGS="$ldflags" >"$scratch/$1.log" 2>&1
}

lz4_case() {
  local flags= machine="Advanced Micro Devices X86-64" what=x86-64
  if [ "$case_name" = lz4-m32 ]; then flags=-m32 machine="Intel 80386" what=i386; fi
  local library=lib/liblz4.so.1.9.2

  build_lz4 ref clang-14 "$flags" || { fail_log "the CC=clang-14 build for comparison" "$scratch/ref.log"; finish; return; }
  local ref=$lz4_dir
  if build_lz4 kiv "$kiv_cc" "$flags"; then pass "make CC='kiv -specs=host.specs' ${flags:+CFLAGS/LDFLAGS=$flags }builds lz4"; else
    fail_log "make CC='kiv -specs=host.specs' ${flags:+CFLAGS/LDFLAGS=$flags }builds lz4" "$scratch/kiv.log"; finish; return
  fi
  cd "$lz4_dir"
  check "kiv prints the warnings that clang-14 prints, no others" test "$(warnings "$scratch/kiv.log")" = "$(warnings "$scratch/ref.log")"
  check "the lz4 program is an $what executable" test "$(elf_machine lz4)" = "$machine"
  check "liblz4.a holds the four objects" test "$(llvm-ar-14 t lib/liblz4.a | sort | paste -sd' ' -)" = "lz4.o lz4frame.o lz4hc.o xxhash.o"
  check "$library is a shared object for $what" test "$(elf_type $library)/$(elf_machine $library)" = "DYN/$machine"
  check "its SONAME is liblz4.so.1 (-Wl,-soname=)" test "$(soname $library)" = liblz4.so.1
  check "it names no dynamic linker" bash -c "! llvm-readelf-14 -l $library | grep -q INTERP"
  check "it exports what clang-14's exports (-fvisibility=hidden, LZ4LIB_API)" \
    test "$(exported $library)" = "$(exported "$ref/$library")"
  check "it exports LZ4_compress_default" bash -c "llvm-nm-14 -D --defined-only $library | grep -qw LZ4_compress_default"

  # Data to compress: lz4's own sources and a long run of numbers.
  cat lib/*.c lib/*.h programs/*.c >"$scratch/data"
  seq 1 300000 >>"$scratch/data"
  check "./lz4 -V runs" bash -c './lz4 -V 2>&1 | grep -q "v1\.9\.2"'
  local level
  for level in 1 9; do
    ./lz4 -q -"$level" -c "$scratch/data" >"$scratch/kiv-$level.lz4"
    "$ref/lz4" -q -"$level" -c "$scratch/data" >"$scratch/ref-$level.lz4"
    check "lz4 -$level: the file comes back byte for byte" bash -c "./lz4 -q -d -c '$scratch/kiv-$level.lz4' | cmp -s - '$scratch/data'"
    check "lz4 -$level: smaller than the input" test "$(stat -c %s "$scratch/kiv-$level.lz4")" -lt "$(stat -c %s "$scratch/data")"
    check "lz4 -$level: the compressed bytes equal those of the clang-14 build" cmp -s "$scratch/kiv-$level.lz4" "$scratch/ref-$level.lz4"
  done

  # A program of its own against the shared library, then the static one.
  cat >"$scratch/use_lz4.c" <<'EOF'
#include <lz4.h>
#include <stdio.h>
#include <string.h>
static char text[100000], packed[LZ4_COMPRESSBOUND(100000)], back[100000];
int main(void) {
  int i, n, m;
  for (i = 0; i < (int)sizeof text; i++)
    text[i] = (char)("kiv builds lz4 "[i % 15] ^ (i / 4096));
  n = LZ4_compress_default(text, packed, (int)sizeof text, (int)sizeof packed);
  m = LZ4_decompress_safe(packed, back, n, (int)sizeof back);
  printf("%s %s %s\n", LZ4_versionString(), n > 0 && n < (int)sizeof text ? "smaller" : "not smaller",
         m == (int)sizeof text && memcmp(text, back, sizeof text) == 0 ? "same" : "different");
  return 0;
}
EOF
  local expected="1.9.2 smaller same"
  # shellcheck disable=SC2086
  if $kiv_cc $flags -O2 -Ilib "$scratch/use_lz4.c" -Llib -llz4 -o "$scratch/use_shared" 2>"$scratch/use.err"; then
    check "a program linked with -llz4 needs liblz4.so.1" test "$(needed "$scratch/use_shared")" = "liblz4.so.1 libc.so.6"
    check "and runs: $expected" test "$(LD_LIBRARY_PATH=lib "$scratch/use_shared")" = "$expected"
  else
    fail "a program links with -Llib -llz4"; cat "$scratch/use.err"
  fi
  # shellcheck disable=SC2086
  if $kiv_cc $flags -O2 -Ilib "$scratch/use_lz4.c" lib/liblz4.a -o "$scratch/use_static" 2>"$scratch/use.err"; then
    check "a program linked with liblz4.a needs only libc.so.6" test "$(needed "$scratch/use_static")" = "libc.so.6"
    check "and runs: $expected" test "$("$scratch/use_static")" = "$expected"
  else
    fail "a program links with lib/liblz4.a"; cat "$scratch/use.err"
  fi
  check "nothing left in TMPDIR" tmpdir_is_empty
}

# ---- libogg: autoconf, automake, libtool ---------------------------------------

libogg_case() {
  unpack libogg ogg
  local prefix=$scratch/inst
  cd "$src"
  if ./configure CC="$kiv_cc" --prefix="$prefix" >"$scratch/configure.log" 2>&1; then pass "configure with CC='kiv -specs=host.specs'"; else
    fail_log "configure with CC='kiv -specs=host.specs'" config.log; finish; return
  fi
  local log=$scratch/configure.log
  check "configure: the compiler works" grep -q 'checking whether the C compiler works... yes' "$log"
  check "configure: libtool's PIC flag -fPIC works" grep -qE 'PIC flag -fPIC -DPIC works\.\.\. yes' "$log"
  check "configure: the linker supports shared libraries" grep -qE 'linker .* supports shared libraries\.\.\. yes' "$log"
  check "configure: building shared libraries" grep -q 'checking whether to build shared libraries... yes' "$log"
  if make -j"$jobs" >"$scratch/make.log" 2>&1; then pass "make"; else fail_log make "$scratch/make.log"; finish; return; fi
  if make -j"$jobs" check >"$scratch/check.log" 2>&1; then pass "make check"; else fail_log "make check" "$scratch/check.log"; fi
  check "make check ran both self-tests to their end" \
    bash -c "grep -qx './test_bitwise' '$scratch/check.log' && grep -qx './test_framing' '$scratch/check.log' && grep -q '^testing .*ok\.\$' '$scratch/check.log'"
  check "the self-tests reported no failure" test "$(grep -c -i -e fail -e error "$scratch/check.log" || true)" = 0
  if make install >"$scratch/install.log" 2>&1; then pass "make install"; else fail_log "make install" "$scratch/install.log"; finish; return; fi
  local library
  library=$(readlink -f "$prefix/lib/libogg.so")
  check "the installed libogg.so is a shared object" test "$(elf_type "$library")" = DYN
  check "its SONAME is libogg.so.0" test "$(soname "$library")" = libogg.so.0
  check "libogg.a is installed too" test -s "$prefix/lib/libogg.a"

  cat >"$scratch/use_ogg.c" <<'EOF'
#include <ogg/ogg.h>
#include <stdio.h>
#include <string.h>
int main(void) {
  oggpack_buffer w, r;
  ogg_stream_state out, in;
  ogg_sync_state sync;
  ogg_packet packet, got;
  ogg_page page;
  unsigned char payload[] = "packet through a page";
  char *buffer;
  long a, b;
  oggpack_writeinit(&w);
  oggpack_write(&w, 42, 7);
  oggpack_write(&w, 12345, 16);
  oggpack_readinit(&r, oggpack_get_buffer(&w), oggpack_bytes(&w));
  a = oggpack_read(&r, 7);
  b = oggpack_read(&r, 16);
  ogg_stream_init(&out, 1234);
  memset(&packet, 0, sizeof packet);
  packet.packet = payload;
  packet.bytes = (long)sizeof payload;
  packet.b_o_s = 1;
  packet.e_o_s = 1;
  ogg_stream_packetin(&out, &packet);
  ogg_stream_flush(&out, &page);
  ogg_sync_init(&sync);
  buffer = ogg_sync_buffer(&sync, page.header_len + page.body_len);
  memcpy(buffer, page.header, (size_t)page.header_len);
  memcpy(buffer + page.header_len, page.body, (size_t)page.body_len);
  ogg_sync_wrote(&sync, page.header_len + page.body_len);
  if (ogg_sync_pageout(&sync, &page) != 1) return 1;
  ogg_stream_init(&in, ogg_page_serialno(&page));
  ogg_stream_pagein(&in, &page);
  if (ogg_stream_packetout(&in, &got) != 1) return 1;
  printf("%ld %ld %d %s\n", a, b, ogg_page_serialno(&page), (const char *)got.packet);
  oggpack_writeclear(&w);
  ogg_stream_clear(&out);
  ogg_stream_clear(&in);
  ogg_sync_clear(&sync);
  return 0;
}
EOF
  use_installed ogg ogg libogg.so.0 "42 12345 1234 packet through a page"
  check "nothing left in TMPDIR" tmpdir_is_empty
}

# ---- zlib: a configure script of its own ----------------------------------------

zlib_case() {
  unpack zlib zlib
  local prefix=$scratch/inst
  cd "$src"
  if CC="$kiv_cc" ./configure --prefix="$prefix" >"$scratch/configure.log" 2>&1; then pass "configure with CC='kiv -specs=host.specs'"; else
    fail_log "configure with CC='kiv -specs=host.specs'" configure.log; finish; return
  fi
  # Only for a compiler it takes for gcc or clang (by its name or the text
  # of -v) does zlib compile the shared library with -fPIC and link it with
  # CC itself; for any other it links with the system's "cc".
  check "configure takes kiv for a compiler with clang's options" grep -qx '\.\.\. using gcc' configure.log
  check "it links the shared library with kiv and zlib's version script" \
    grep -qxF "LDSHARED=$kiv_cc -shared -Wl,-soname,libz.so.1,--version-script,zlib.map" Makefile
  if make -j"$jobs" >"$scratch/make.log" 2>&1; then pass "make"; else fail_log make "$scratch/make.log"; finish; return; fi
  check "make prints no warning" test -z "$(warnings "$scratch/make.log")"
  if make test >"$scratch/test.log" 2>&1; then pass "make test"; else fail_log "make test" "$scratch/test.log"; fi
  local what
  for what in "zlib test OK" "zlib shared test OK" "zlib 64-bit test OK"; do
    check "make test: *** $what ***" grep -qF "*** $what ***" "$scratch/test.log"
  done
  if make install >"$scratch/install.log" 2>&1; then pass "make install"; else fail_log "make install" "$scratch/install.log"; finish; return; fi
  local library
  library=$(readlink -f "$prefix/lib/libz.so")
  check "the installed libz.so is a shared object" test "$(elf_type "$library")" = DYN
  check "its SONAME is libz.so.1" test "$(soname "$library")" = libz.so.1
  check "it defines zlib's symbol versions (zlib.map reached the linker)" \
    bash -c "llvm-readelf-14 -V '$library' | grep -q 'Name: ZLIB_1.2.9\$'"
  cat >"$scratch/use_zlib.c" <<'EOF'
#include <stdio.h>
#include <string.h>
#include <zlib.h>
int main(void) {
  const char text[] = "kiv kiv kiv kiv kiv kiv kiv kiv kiv kiv kiv kiv";
  unsigned char packed[128], unpacked[128];
  uLongf packed_size = sizeof packed, unpacked_size = sizeof unpacked;
  if (compress(packed, &packed_size, (const Bytef *)text, sizeof text) != Z_OK) return 1;
  if (uncompress(unpacked, &unpacked_size, packed, packed_size) != Z_OK) return 1;
  printf("%s %d %d\n", zlibVersion(), packed_size < sizeof text, memcmp(unpacked, text, sizeof text) == 0);
  return 0;
}
EOF
  use_installed zlib z libz.so.1 '1.2.13 1 1'
  check "nothing left in TMPDIR" tmpdir_is_empty
}

# ---- cJSON: CMake --------------------------------------------------------------

cjson_case() {
  unpack cjson cjson
  local out=$scratch/out prefix=$scratch/inst
  if cmake -S "$src" -B "$out" -G Ninja --toolchain "$repo/examples/cmake-project/host-toolchain.cmake" \
       -DKIV="$kiv" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >"$scratch/configure.log" 2>&1; then
    pass "cmake configures with host-toolchain.cmake"
  else
    fail_log "cmake configures with host-toolchain.cmake" "$scratch/configure.log"; finish; return
  fi
  # cJSON adds its strict flags only for a compiler CMake knows as Clang or
  # GNU, each after a check that the compiler takes it.
  check "CMake knows kiv as a compiler of the GNU kind" grep -qE 'The C compiler identification is (Clang|GNU)' "$scratch/configure.log"
  local flag missing=
  for flag in stdc89 pedantic Wall Wextra Werror Wstrictprototypes fstackprotectorstrong fvisibilityhidden; do
    grep -qx "FLAG_SUPPORTED_$flag:INTERNAL=1" "$out/CMakeCache.txt" || missing+=" $flag"
  done
  check "its flag checks take -std=c89 -pedantic -Wall -Wextra -Werror -Wstrict-prototypes -fstack-protector-strong -fvisibility=hidden${missing:+ (not:$missing)}" test -z "$missing"
  if cmake --build "$out" -j"$jobs" >"$scratch/build.log" 2>&1; then pass "cmake --build (under -Werror)"; else
    fail_log "cmake --build (under -Werror)" "$scratch/build.log"; finish; return
  fi
  local library=$out/libcjson.so.1.7.15
  check "libcjson.so.1.7.15 is a shared object" test "$(elf_type "$library")" = DYN
  check "its SONAME is libcjson.so.1" test "$(soname "$library")" = libcjson.so.1
  check "it exports cJSON_Parse, and only cJSON_ names (-fvisibility=hidden)" \
    bash -c "llvm-nm-14 -D --defined-only '$library' | grep -qw cJSON_Parse && ! llvm-nm-14 -D --defined-only '$library' | awk '{ print \$NF }' | grep -v '^cJSON_' | grep -q ."
  check "it calls __stack_chk_fail (-fstack-protector-strong reached the compiler)" \
    bash -c "llvm-nm-14 -D --undefined-only '$library' | grep -qw __stack_chk_fail"
  check "the test program parse_examples needs libcjson.so.1" \
    bash -c "case ' $(needed "$out/tests/parse_examples") ' in *' libcjson.so.1 '*) ;; *) exit 1 ;; esac"
  if ctest --test-dir "$out" --output-on-failure >"$scratch/ctest.log" 2>&1; then pass "ctest: cJSON's own tests pass"; else
    fail_log "ctest: cJSON's own tests pass" "$scratch/ctest.log"
  fi
  check "ctest ran all 19 of them" grep -q '100% tests passed, 0 tests failed out of 19' "$scratch/ctest.log"
  if cmake --install "$out" >"$scratch/install.log" 2>&1; then pass "cmake --install"; else
    fail_log "cmake --install" "$scratch/install.log"; finish; return
  fi
  cat >"$scratch/use_cjson.c" <<'EOF'
#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>
int main(void) {
  cJSON *doc = cJSON_Parse("{\"driver\": \"kiv\", \"inputs\": [1, 2, 3.5]}");
  cJSON *inputs = cJSON_GetObjectItemCaseSensitive(doc, "inputs");
  char *text;
  if (doc == NULL || !cJSON_IsArray(inputs)) return 1;
  cJSON_AddItemToArray(inputs, cJSON_CreateString("four"));
  text = cJSON_PrintUnformatted(doc);
  printf("%s %d %s\n", cJSON_Version(), cJSON_GetArraySize(inputs), text);
  free(text);
  cJSON_Delete(doc);
  return 0;
}
EOF
  use_installed cjson cjson libcjson.so.1 '1.7.15 4 {"driver":"kiv","inputs":[1,2,3.5,"four"]}'
  check "nothing left in TMPDIR" tmpdir_is_empty
}

# ---- jsoncpp: C++, CMake -------------------------------------------------------

jsoncpp_case() {
  unpack jsoncpp jsoncpp
  local out=$scratch/out prefix=$scratch/inst kivxx
  kivxx=$(dirname "$kiv")/kiv++
  [ -x "$kivxx" ] || { fail "kiv++ is beside kiv"; finish; return; }
  local kiv_cxx="$kivxx -specs=$specs_file"
  # Its shared library alone (not its static and object ones), its warnings
  # of conversions and sign comparisons errors, its tests run by ctest
  # rather than as a step of the build, and without the ccache it would put
  # in front of the compiler where it finds one (whose cache could answer
  # in kiv++'s place).
  if CXX=$kiv_cxx cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
       -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_WARNING_AS_ERROR=ON \
       -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DCCACHE_EXECUTABLE=OFF >"$scratch/configure.log" 2>&1; then
    pass "cmake configures with CXX='kiv++ -specs=host.specs'"
  else
    fail_log "cmake configures with CXX='kiv++ -specs=host.specs'" "$scratch/configure.log"; finish; return
  fi
  check "CMake knows kiv++ as a C++ compiler of the GNU kind" grep -qE 'The CXX compiler identification is (Clang|GNU)' "$scratch/configure.log"
  check "CMake found the Python its reader/writer tests run under" grep -q 'Found Python3' "$scratch/configure.log"
  check "the build runs kiv++ itself, through no launcher" bash -c "! grep -q ccache '$out/CMakeFiles/rules.ninja' && grep -q '^ *command = $kivxx ' '$out/CMakeFiles/rules.ninja'"
  if cmake --build "$out" -j"$jobs" >"$scratch/build.log" 2>&1; then pass "cmake --build (-Wall -Wconversion -Wshadow -Werror=conversion -Werror=sign-compare)"; else
    fail_log "cmake --build (-Wall -Wconversion -Wshadow -Werror=conversion -Werror=sign-compare)" "$scratch/build.log"; finish; return
  fi
  check "the build prints no warnings" bash -c "! grep -q 'warning:' '$scratch/build.log'"
  local library=$out/lib/libjsoncpp.so.1.9.5
  check "libjsoncpp.so.1.9.5 is a shared object" test "$(elf_type "$library")" = DYN
  check "its SONAME is libjsoncpp.so.25" test "$(soname "$library")" = libjsoncpp.so.25
  check "it needs LLVM's C++ library: libc++.so.1 and libc++abi.so.1" \
    bash -c "case ' $(needed "$library") ' in *' libc++.so.1 '*) ;; *) exit 1 ;; esac; case ' $(needed "$library") ' in *' libc++abi.so.1 '*) ;; *) exit 1 ;; esac"
  check "it exports Json::Value::Value(int) (_ZN4Json5ValueC1Ei)" \
    bash -c "llvm-nm-14 -D --defined-only '$library' | grep -qw _ZN4Json5ValueC1Ei"
  check "the test program jsoncpp_test needs libjsoncpp.so.25" \
    bash -c "case ' $(needed "$out/bin/jsoncpp_test") ' in *' libjsoncpp.so.25 '*) ;; *) exit 1 ;; esac"
  if ctest --test-dir "$out" --output-on-failure >"$scratch/ctest.log" 2>&1; then pass "ctest: jsoncpp's own tests pass"; else
    fail_log "ctest: jsoncpp's own tests pass" "$scratch/ctest.log"
  fi
  check "ctest ran all 3 of them" grep -q '100% tests passed, 0 tests failed out of 3' "$scratch/ctest.log"
  check "jsoncpp_test: all 119 of its unit tests pass" bash -c "'$out/bin/jsoncpp_test' | grep -qx 'All 119 tests passed'"
  if cmake --install "$out" >"$scratch/install.log" 2>&1; then pass "cmake --install"; else
    fail_log "cmake --install" "$scratch/install.log"; finish; return
  fi
  # A C++ program of its own: an exception thrown in the library and caught
  # here, std::string and streams across the library's boundary.
  cat >"$scratch/use_jsoncpp.cpp" <<'EOF'
#include <json/json.h>
#include <iostream>
#include <memory>
int main() {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string text = R"({"driver": "kiv++", "inputs": [1, 2, 3.5]})";
  Json::Value doc;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &doc, &errors)) return 1;
  doc["inputs"].append("four");
  std::string caught = "none";
  try {
    doc["driver"].asInt();
  } catch (const Json::LogicError &) {
    caught = "LogicError";
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::cout << JSONCPP_VERSION_STRING << ' ' << doc["inputs"].size() << ' ' << caught << ' '
            << Json::writeString(writer, doc) << '\n';
}
EOF
  local expected='1.9.5 4 LogicError {"driver":"kiv++","inputs":[1,2,3.5,"four"]}'
  if $kiv_cxx -O2 -I"$prefix/include" "$scratch/use_jsoncpp.cpp" -L"$prefix/lib" -ljsoncpp -Wl,-rpath,"$prefix/lib" \
       -o "$scratch/use_jsoncpp" 2>"$scratch/use.err"; then
    check "a program linked with the installed -ljsoncpp needs libjsoncpp.so.25 and libc++.so.1" \
      bash -c "case ' $(needed "$scratch/use_jsoncpp") ' in *' libjsoncpp.so.25 '*) ;; *) exit 1 ;; esac; case ' $(needed "$scratch/use_jsoncpp") ' in *' libc++.so.1 '*) ;; *) exit 1 ;; esac"
    check "and runs through its -Wl,-rpath: $expected" test "$("$scratch/use_jsoncpp")" = "$expected"
  else
    fail "a program links with the installed -ljsoncpp"; cat "$scratch/use.err"
  fi
  check "nothing left in TMPDIR" tmpdir_is_empty
}

case $case_name in
  lz4 | lz4-m32) lz4_case ;;
  libogg) libogg_case ;;
  zlib) zlib_case ;;
  cjson) cjson_case ;;
  jsoncpp) jsoncpp_case ;;
esac
finish

#!/usr/bin/env bash
# kiv++ as this machine's C++ compiler, as build systems use it: kiv from a
# posix build, installed into a scratch prefix (PREFIX/bin/kiv, kiv++), is
# CXX (and kiv CC) of a tiny project for each of make, CMake (through the
# installed tool-chain file), Meson and autoconf/automake with libtool. Each
# builds a shared C++ library (a static one for make) and a program that
# throws and catches through it, and the program runs; a second build does
# nothing. Installs the Debian packages it needs (LLVM 14's tools and C++
# library, make, cmake, ninja-build, meson, autoconf, automake, libtool).
# Usage: tests/clients/host_cxx_test.sh POSIX_BUILD_DIR
test_name=host_cxx_test
source "$(dirname "$0")/common.sh"
grep -qx 'KIV_PATH_STYLE:STRING=posix' "$build/CMakeCache.txt" ||
  { echo "$test_name: $build is not a posix-style build (-DKIV_PATH_STYLE=posix)" >&2; exit 1; }
[ "$(uname -m)" = x86_64 ] || { echo "$test_name: skipped: not an x86-64 machine"; exit 0; }
unset KIV_EXEC_PREFIX
need_command clang-14 clang-14
need_command llvm-mc-14 llvm-14
need_command ld.lld-14 lld-14
need_command llvm-ar-14 llvm-14
need_file /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtbegin-x86_64.o libclang-rt-14-dev
need_file /usr/lib/llvm-14/include/c++/v1/string libc++-14-dev
need_file /usr/lib/llvm-14/lib/libc++abi.so libc++abi-14-dev
need_file /usr/lib/llvm-14/lib/libunwind.so libunwind-14-dev
need_command make make
need_command cmake cmake
need_command ninja ninja-build
need_command meson meson
need_command autoreconf autoconf
need_command automake automake
need_command libtoolize libtool

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.out" 2>&1 ||
  { cat "$scratch/install.out"; echo "$test_name: cmake --install failed" >&2; exit 1; }
cc=$prefix/bin/kiv cxx=$prefix/bin/kiv++
# Nothing of the build tree on PATH: the installed names only.
export PATH=${PATH#"$build:"}

# The project's sources: a library (greet.hpp, greet.cpp) that throws, and a
# program (main.cpp) that catches and prints.
write_sources() { # write_sources DIR
  mkdir -p "$1"
  cat >"$1/greet.hpp" <<'EOF'
#pragma once
#include <string>
std::string greet(const std::string &who);
unsigned long long quotient(unsigned long long high, unsigned long long low, unsigned long long divisor);
EOF
  cat >"$1/greet.cpp" <<'EOF'
#include "greet.hpp"
#include <stdexcept>
std::string greet(const std::string &who) {
  if (who.empty()) throw std::invalid_argument("nobody to greet");
  return "hello, " + who;
}
// A 128-bit division: a call of compiler-rt's __udivti3.
unsigned long long quotient(unsigned long long high, unsigned long long low, unsigned long long divisor) {
  unsigned __int128 n = ((unsigned __int128)high << 64) + low;
  return static_cast<unsigned long long>(n / divisor);
}
EOF
  cat >"$1/main.cpp" <<'EOF'
#include <iostream>
#include <stdexcept>
#include <vector>
#include "greet.hpp"
int main() {
  std::vector<std::string> names{"make", ""};
  for (const auto &n : names) {
    try { std::cout << greet(n) << '\n'; } catch (const std::exception &e) { std::cout << "caught: " << e.what() << '\n'; }
  }
  std::cout << quotient(1, 0, 3) << '\n';
  return 0;
}
EOF
}
expected="hello, make/caught: nobody to greet/6148914691236517205"
output_of() { "$@" 2>&1 | paste -sd/ -; }

echo "== make, CXX=kiv++"
write_sources "$scratch/make"
cat >"$scratch/make/Makefile" <<'EOF'
CXXFLAGS = -O2 -std=c++17
all: prog
libgreet.a: greet.o
	$(AR) rc $@ greet.o
prog: main.o libgreet.a
	$(CXX) $(LDFLAGS) main.o -L. -lgreet -o $@
main.o greet.o: greet.hpp
EOF
(cd "$scratch/make" && make CXX="$cxx" AR=llvm-ar-14 >make.out 2>&1) && status=0 || status=$?
check "make: builds" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$scratch/make/make.out"
check "make: compiles with kiv++ and its default rule" grep -q "^$cxx -O2 -std=c++17 *-c -o main.o main.cpp" "$scratch/make/make.out"
check "make: the program runs" test "$(output_of "$scratch/make/prog")" = "$expected"
check "make: a second make has nothing to do" bash -c "cd '$scratch/make' && make -q CXX='$cxx' AR=llvm-ar-14"

echo "== CMake, the installed tool-chain file"
write_sources "$scratch/cmake"
cat >"$scratch/cmake/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(greet LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 17)
add_library(greet SHARED greet.cpp)
add_executable(prog main.cpp)
target_link_libraries(prog PRIVATE greet)
EOF
out=$scratch/cmake-out
cmake -S "$scratch/cmake" -B "$out" -G Ninja --toolchain "$prefix/share/kiv/cmake/kiv-toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release >"$out.configure" 2>&1 && status=0 || status=$?
check "CMake: configures" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$out.configure"
check "CMake: the C++ compiler is kiv++, identified as Clang" \
  bash -c "grep -q 'The CXX compiler identification is Clang 14' '$out.configure' && grep -qxF 'set(CMAKE_CXX_COMPILER \"$cxx\")' '$out'/CMakeFiles/*/CMakeCXXCompiler.cmake"
check "CMake: the C compiler is kiv" grep -qxF "set(CMAKE_C_COMPILER \"$cc\")" "$out"/CMakeFiles/*/CMakeCCompiler.cmake
cmake --build "$out" -v >"$out.build" 2>&1 && status=0 || status=$?
check "CMake: builds" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$out.build"
check "CMake: the shared library is linked by kiv++" grep -q "^\[[0-9/]*\] : && $cxx .* -shared .*-o libgreet.so" "$out.build"
check "CMake: the program runs" test "$(output_of "$out/prog")" = "$expected"
cmake --build "$out" -v >"$out.build" 2>&1
check "CMake: a second build has nothing to do" grep -q "ninja: no work to do" "$out.build"

echo "== Meson, CXX=kiv++"
write_sources "$scratch/meson"
cat >"$scratch/meson/meson.build" <<'EOF'
project('greet', 'cpp', default_options : ['cpp_std=c++17'])
greet = shared_library('greet', 'greet.cpp')
executable('prog', 'main.cpp', link_with : greet)
EOF
out=$scratch/meson-out
CXX=$cxx CC=$cc meson setup "$out" "$scratch/meson" >"$out.setup" 2>&1 && status=0 || status=$?
check "Meson: sets up" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$out.setup"
check "Meson: identifies kiv++ as clang 14.0.6" grep -q "C++ compiler for the host machine: $cxx (clang 14.0.6" "$out.setup"
ninja -C "$out" -v >"$out.build" 2>&1 && status=0 || status=$?
check "Meson: builds" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$out.build"
check "Meson: compiles with -MD -MQ through kiv++" grep -q "$cxx .* -MD -MQ " "$out.build"
check "Meson: the program runs" test "$(output_of "$out/prog")" = "$expected"
ninja -C "$out" >"$out.build" 2>&1
check "Meson: a second build has nothing to do" grep -q "ninja: no work to do" "$out.build"

echo "== autoconf, automake and libtool, CXX=kiv++"
src=$scratch/autotools
write_sources "$src"
cat >"$src/configure.ac" <<'EOF'
AC_INIT([greet], [1.0])
AM_INIT_AUTOMAKE([foreign])
AC_PROG_CC
AC_PROG_CXX
LT_INIT([disable-static])
AC_CONFIG_FILES([Makefile])
AC_OUTPUT
EOF
cat >"$src/Makefile.am" <<'EOF'
lib_LTLIBRARIES = libgreet.la
libgreet_la_SOURCES = greet.cpp greet.hpp
bin_PROGRAMS = prog
prog_SOURCES = main.cpp
prog_LDADD = libgreet.la
EOF
(cd "$src" && autoreconf -fi >autoreconf.out 2>&1) && status=0 || status=$?
check "autotools: autoreconf -fi" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$src/autoreconf.out"
(cd "$src" && ./configure CC="$cc" CXX="$cxx" CXXFLAGS=-O2 >configure.out 2>&1) && status=0 || status=$?
check "autotools: configure succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || tail -n 40 "$src/config.log"
check "autotools: libtool builds shared libraries with kiv++" \
  bash -c "grep -q 'checking whether the $cxx linker .* supports shared libraries... yes' '$src/configure.out'"
(cd "$src" && make >make.out 2>&1) && status=0 || status=$?
check "autotools: make builds" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$src/make.out"
check "autotools: the shared library is linked by kiv++" grep -q -- "$cxx .*-shared .*-o .libs/libgreet.so" "$src/make.out"
check "autotools: the shared library needs LLVM's C++ library" \
  bash -c "llvm-readelf-14 -d '$src/.libs/libgreet.so' | grep -q 'NEEDED.*libc++.so.1'"
check "autotools: compiler-rt's builtins are linked into it (no __udivti3 left undefined)" \
  bash -c "! llvm-nm-14 -D --undefined-only '$src/.libs/libgreet.so' | grep -q __udivti3"
check "autotools: the program runs" test "$(output_of "$src/prog")" = "$expected"
check "autotools: a second make has nothing to do" bash -c "cd '$src' && make -q"
check "nothing left in TMPDIR" tmpdir_is_empty

finish

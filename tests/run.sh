#!/usr/bin/env bash
# Runs the test suite: installs what the tests need when it is missing (cmake,
# ninja-build, g++, GoogleTest, groff for the manual page; with LLVM 14 also
# libclang-rt-14-dev, libc6-dev-i386, libunwind-14-dev, LLVM's C++ library
# libc++-14-dev, libc++abi-14-dev, libomp-14-dev, llvm-14), configures build/
# with the tests, builds it and runs every test. Arguments go to ctest, for
# example tests/run.sh -R e2e.
set -euo pipefail
. "$(dirname "$0")/../scripts/setup.sh"
need_command cmake cmake
need_command ninja ninja-build
need_cxx_compiler
need_file /usr/include/gtest/gtest.h libgtest-dev
need_file /usr/include/gmock/gmock.h libgmock-dev
need_command groff groff-base
# Where this machine has LLVM 14, what the host specs file's tests build
# with besides it: compiler-rt, the 32-bit C library, LLVM's unwinder and
# C++ library.
if command -v clang-14 >/dev/null 2>&1; then
  need_file /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/clang_rt.crtbegin-x86_64.o libclang-rt-14-dev
  need_file /usr/lib32/crt1.o libc6-dev-i386
  need_file /usr/lib/llvm-14/lib/libunwind.a libunwind-14-dev
  need_file /usr/lib/llvm-14/include/c++/v1/string libc++-14-dev
  need_file /usr/lib/llvm-14/lib/libc++abi.so libc++abi-14-dev
  # The runtimes: LLVM's OpenMP library; llvm-cov-14 and llvm-profdata-14.
  need_file /usr/lib/llvm-14/lib/libomp.so libomp-14-dev
  need_command llvm-profdata-14 llvm-14
fi
install_needed tests
# KIV_WERROR=ON (as CI sets it) makes every warning an error.
build_kiv tests "$setup_repo/build" -DKIV_TESTS=ON ${KIV_WERROR:+-DKIV_WERROR=$KIV_WERROR}
ctest --test-dir "$kiv_build" --output-on-failure -j"$(nproc 2>/dev/null || echo 2)" "$@"

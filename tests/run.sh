#!/usr/bin/env bash
# Runs the test suite: installs what the tests need when it is missing (cmake,
# ninja-build, g++, GoogleTest, groff for the manual page), configures build/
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
install_needed tests
build_kiv tests "$setup_repo/build" -DKIV_TESTS=ON
ctest --test-dir "$kiv_build" --output-on-failure -j"$(nproc 2>/dev/null || echo 2)" "$@"

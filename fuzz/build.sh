#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz/ (beside fuzz/), installing clang
# and its libFuzzer run-time when they are missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
fuzzer_works() {
  command -v clang++ >/dev/null &&
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
      >"$probe/t.cpp" &&
    clang++ -fsanitize=fuzzer,address,undefined "$probe/t.cpp" -o "$probe/t" 2>/dev/null
}
if ! fuzzer_works; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang cmake ninja-build >/dev/null
  # The libFuzzer run-time must match the clang that compiles.
  major=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "libclang-rt-$major-dev" >/dev/null
  fuzzer_works || { echo "fuzz/build.sh: clang++ -fsanitize=fuzzer does not work" >&2; exit 1; }
fi

cmake -S "$root/fuzz" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$root/build-fuzz"

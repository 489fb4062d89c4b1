#!/usr/bin/env bash
# The benchmark: builds kiv in release mode (build-bench/, with the stand-in
# tool chain and the tools of bench/), measures it on this machine against
# references measured in the same run, and prints one table, which it also
# writes to bench/results.md.
#
#   bench/run.sh           the full run (a few minutes)
#   bench/run.sh --quick   few repetitions, to check that everything still
#                          works; writes build-bench/results-quick.md instead
#
# Exit status: 0 when every figure was measured (a missed target shows in the
# table, it is no failure of the script), except the peak of TMPDIR with
# KIV_JOBS=8, which fails the run when it misses; non-zero when something
# broke.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF \
  -DKIV_BENCH=ON >/dev/null
cmake --build "$build" >/dev/null

kiv=$build/kiv
toolchain=$build/toolchain/
measure=$build/bench/kiv_measure
launcher=$build/bench/kiv_launcher
trivial=$build/bench/kiv_trivial
micro=$build/bench/kiv_micro

if ((quick)); then
  out=$build/results-quick.md
  runs_fast=15 runs_1=10 runs_10=5 runs_100=2 runs_1000=1 runs_mem=1 rsp_lines=100000
  micro_time=0.01 runs_par=1 tmp_inputs=64 runs_make=1 runs_tu=2
else
  out=$root/bench/results.md
  runs_fast=300 runs_1=200 runs_10=60 runs_100=12 runs_1000=5 runs_mem=3 rsp_lines=100000
  micro_time=0.5 runs_par=5 tmp_inputs=400 runs_make=9 runs_tu=21
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-bench.XXXXXX")
# A second directory for temporary files in memory (tmpfs), when the machine
# has one: figure 1 is measured with the temporary files in both places.
memory_tmp=
if [[ -d /dev/shm && $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]]; then
  memory_tmp=$(mktemp -d /dev/shm/kiv-bench.XXXXXX)
fi
trap 'rm -rf "$scratch" ${memory_tmp:+"$memory_tmp"}' EXIT
scratch_fs=$(df --output=fstype "$scratch" | tail -n 1)
cd "$scratch"
# kiv's temporary files, and the launcher's, go to the scratch directory.
export TMPDIR=$scratch
unset KIVOPT KIVLOAD KIV_EXEC_PREFIX COMPILER_PATH LIBRARY_PATH GCC_EXEC_PREFIX KIV_JOBS MAKEFLAGS MFLAGS || true

echo 'int main(void) { return 0; }' >x.c
inputs=()
for i in $(seq 1 1000); do
  echo "int f$i(void) { return $i; }" >"in$i.c"
  inputs+=("in$i.c")
done
seq -f '-L/opt/vendor/lib%g' 1 "$rsp_lines" >big.rsp

# The launcher's commands: exactly those kiv ran for "kiv -c x.c", taken from
# the stand-in tools' own log, with the temporary files they used.
KIV_TOOL_LOG=$scratch/tools.log "$kiv" -B"$toolchain" -c x.c
mapfile -d '' launch < <("$measure" --launcher-args tools.log "$scratch")
rm -f tools.log
[[ ${#launch[@]} -gt 3 ]] || { echo "bench: no commands logged" >&2; exit 1; }
# The same for 100 inputs: the 300 commands of "kiv -c in1.c ... in100.c".
KIV_TOOL_LOG=$scratch/tools.log "$kiv" -B"$toolchain" -c "${inputs[@]:0:100}"
mapfile -d '' launch100 < <("$measure" --launcher-args tools.log "$scratch")
rm -f tools.log

# label wall_ns self_ns total_ns hwm_kib runs, one line per command.
results=$scratch/results.txt
: >"$results"
run_measure() { "$measure" "$@" >>"$results"; }

echo "measuring: one compilation against the launcher" >&2
run_measure \
  --run trivial "$runs_fast" "$trivial" --end \
  --run kiv_c "$runs_fast" "$kiv" -B"$toolchain" -c x.c --end \
  --run launcher "$runs_fast" "$launcher" "${launch[@]}" --end \
  --run launcher_reserve "$runs_fast" "$launcher" --reserve "${launch[@]}" --end \
  --run launcher_kiv_way "$runs_fast" "$launcher" --reserve --vfork "${launch[@]}" --end
if [[ -n $memory_tmp ]]; then
  echo "measuring: the same, temporary files in memory" >&2
  TMPDIR=$memory_tmp KIV_TOOL_LOG=$scratch/tools.log "$kiv" -B"$toolchain" -c x.c
  mapfile -d '' launch_memory < <("$measure" --launcher-args tools.log "$memory_tmp")
  rm -f tools.log
  TMPDIR=$memory_tmp run_measure \
    --run kiv_c_memory "$runs_fast" "$kiv" -B"$toolchain" -c x.c --end \
    --run launcher_memory "$runs_fast" "$launcher" "${launch_memory[@]}" --end \
    --run launcher_vfork_memory "$runs_fast" "$launcher" --vfork "${launch_memory[@]}" --end
fi

echo "measuring: kiv's own CPU for 1 to 1,000 inputs" >&2
run_measure \
  --run trivial2 "$runs_10" "$trivial" --end \
  --run n1 "$runs_1" "$kiv" -B"$toolchain" -c "${inputs[0]}" --end \
  --run n10 "$runs_10" "$kiv" -B"$toolchain" -c "${inputs[@]:0:10}" --end \
  --run n100 "$runs_100" "$kiv" -B"$toolchain" -c "${inputs[@]:0:100}" --end \
  --run launcher100 "$runs_100" "$launcher" "${launch100[@]}" --end \
  --run launcher100_vfork "$runs_100" "$launcher" --vfork "${launch100[@]}" --end \
  --run n1000 "$runs_1000" "$kiv" -B"$toolchain" -c "${inputs[@]}" --end

echo "measuring: the answers" >&2
run_measure \
  --run trivial3 "$runs_fast" "$trivial" --end \
  --run dumpspecs "$runs_fast" "$kiv" -dumpspecs --end \
  --run searchdirs "$runs_fast" "$kiv" -print-search-dirs --end \
  --run multilib "$runs_fast" "$kiv" -print-multi-lib --end \
  --run dumpversion "$runs_fast" "$kiv" -dumpversion --end

echo "measuring: peak memory" >&2
run_measure --memory \
  --run mem_c "$runs_mem" "$kiv" -B"$toolchain" -c x.c --end \
  --run mem_1000 1 "$kiv" -B"$toolchain" -c "${inputs[@]}" --end \
  --run mem_rsp "$runs_mem" "$kiv" -B"$toolchain" @big.rsp -c x.c --end

echo "measuring: inputs compiled at once (KIV_JOBS)" >&2
# A compiler proper that takes a fixed time per input (the stand-in tools'
# sleep control), 32 inputs compiled and linked: sequentially, with 8 jobs,
# and with one job per CPU.
par_inputs=("${inputs[@]:0:32}")
export KIV_TOOL_SLEEP=cproper:50
LIBRARY_PATH=$toolchain run_measure \
  --run par_seq "$runs_par" "$kiv" -B"$toolchain" "${par_inputs[@]}" -o par.exe --end
KIV_JOBS=8 LIBRARY_PATH=$toolchain run_measure \
  --run par_8 "$runs_par" "$kiv" -B"$toolchain" "${par_inputs[@]}" -o par.exe --end
KIV_JOBS=auto LIBRARY_PATH=$toolchain run_measure \
  --run par_auto "$runs_par" "$kiv" -B"$toolchain" "${par_inputs[@]}" -o par.exe --end
# Under make -j4 with its jobserver (a recipe line marked "+", so make hands
# it the descriptors), two kiv runs of 16 inputs each with KIV_JOBS=auto:
# the most tools running at the same moment, from the tools' start and end
# times, and whether make got every token back.
mkdir -p par_make
for i in $(seq 1 32); do echo "int p$i(void) { return $i; }" >"par_make/p$i.c"; done
cat >par_make/Makefile <<MAKE
all: one two
one:
	+@KIV_JOBS=auto $kiv -B$toolchain -c \$(wordlist 1,16,\$(sort \$(wildcard p*.c)))
two:
	+@KIV_JOBS=auto $kiv -B$toolchain -c \$(wordlist 17,32,\$(sort \$(wildcard p*.c)))
MAKE
rm -f "$scratch/times.log"
(cd par_make && env -u MAKEFLAGS KIV_TOOL_TIMES="$scratch/times.log" make -j4 >make.out 2>&1) ||
  { echo "bench: make -j4 failed" >&2; cat par_make/make.out >&2; exit 1; }
make_most=$(awk '{ print $2, 1; print $3, -1 }' "$scratch/times.log" | sort -n -k1,1 -k2,2 |
  awk '{ n += $2; if (n > most) most = n } END { print most + 0 }')
make_tokens_lost=$(grep -c INTERNAL par_make/make.out || true)
echo "make_most $make_most $make_tokens_lost" >>"$results"
unset KIV_TOOL_SLEEP
KIV_JOBS=8 run_measure --memory \
  --run mem_1000_jobs 1 "$kiv" -B"$toolchain" -c "${inputs[@]}" --end

echo "measuring: temporary files held at once, sequentially and with KIV_JOBS=8" >&2
# Inputs of 50 KB, all of one size (names and lines of one length), so that
# every input's temporary files are as large as any other's: 8 inputs at
# once may hold 8 times what one input holds, and no more.
mkdir tmp_peak tmp_peak/tmp
(cd tmp_peak && awk -v n="$tmp_inputs" 'BEGIN {
  for (i = 1; i <= n; i++) {
    name = sprintf("t%03d.c", i)
    for (j = 1; j <= 3200; j++) printf "int v%03d_%05d;\n", i, j >name
    close(name)
  }
}')
tmp_sources=()
for i in $(seq 1 "$tmp_inputs"); do tmp_sources+=("$(printf 't%03d.c' "$i")"); done
(cd tmp_peak && TMPDIR=$scratch/tmp_peak/tmp run_measure --tmpdir "$scratch/tmp_peak/tmp" \
  --run tmp_seq 1 "$kiv" -B"$toolchain" -c "${tmp_sources[@]}" --end)
(cd tmp_peak && KIV_JOBS=8 TMPDIR=$scratch/tmp_peak/tmp run_measure --tmpdir "$scratch/tmp_peak/tmp" \
  --run tmp_8 1 "$kiv" -B"$toolchain" -c "${tmp_sources[@]}" --end)
rm -rf tmp_peak

# The host compiler as the peer: kiv (posix style, release, a build of its
# own) with examples/host/host.specs against clang-14 itself, on lz4's
# sources (the real-project tests' pinned archive). Skipped with a note when
# the tools or the sources cannot be had, unless KIV_REAL_PROJECTS=required.
host_note=
host_measure() {
  local posix=$root/build-bench-posix lz4 src
  for tool in clang-14 clang-cpp-14 llvm-mc-14 ld.lld-14 llvm-ar-14 make; do
    command -v "$tool" >/dev/null 2>&1 || { host_note="$tool is missing (tests/real/real_test.sh installs it)"; return 1; }
  done
  # shellcheck source=../tests/real/sources.sh
  . "$root/tests/real/sources.sh"
  src=$(real_unpack lz4 "$scratch/lz4-kiv" 2>"$scratch/fetch.err") ||
    { host_note="lz4's sources cannot be fetched: $(cat "$scratch/fetch.err")"; return 1; }
  real_unpack lz4 "$scratch/lz4-clang" >/dev/null
  lz4=${src#"$scratch/lz4-kiv/"}
  cmake -S "$root" -B "$posix" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF \
    -DKIV_PATH_STYLE=posix >/dev/null && cmake --build "$posix" --target kiv >/dev/null ||
    { host_note="the posix-style build in $posix failed"; return 1; }
  local host_kiv="$posix/kiv -specs=$root/examples/host/host.specs" jobs make clang sh
  jobs=$(nproc) make=$(command -v make) clang=$(command -v clang-14) sh=$(command -v sh)
  # Each tree built once first, so that a failing build says why.
  make -C "$scratch/lz4-kiv/$lz4" -j"$jobs" CC="$host_kiv" >"$scratch/host-kiv.log" 2>&1 ||
    { echo "bench: lz4 does not build through kiv:" >&2; tail -n 20 "$scratch/host-kiv.log" >&2; return 2; }
  make -C "$scratch/lz4-clang/$lz4" -j"$jobs" CC=clang-14 >/dev/null 2>&1 ||
    { echo "bench: lz4 does not build with clang-14" >&2; return 2; }
  echo "measuring: the lz4 build under make -j$jobs, kiv against clang-14" >&2
  # Every round builds from clean: lz4's own "make clean", then the build
  # (the same small cost of the clean on both sides).
  run_measure \
    --run lz4_make_kiv "$runs_make" "$sh" -c '"$0" -s -C "$1" clean && "$0" -s -C "$1" -j"$2" CC="$3"' \
      "$make" "$scratch/lz4-kiv/$lz4" "$jobs" "$host_kiv" --end \
    --run lz4_make_clang "$runs_make" "$sh" -c '"$0" -s -C "$1" clean && "$0" -s -C "$1" -j"$2" CC="$3"' \
      "$make" "$scratch/lz4-clang/$lz4" "$jobs" "$clang" --end
  echo "measuring: lz4.c at -O2 -g alone, kiv against clang-14, in pairs" >&2
  host_compile_pairs lz4c "$host_kiv" "$clang" "$scratch/lz4-kiv/$lz4/lib" lz4.c || return
  host_cxx_measure
}

# C++ against clang++-14 -stdlib=libc++, on jsoncpp (the real-project tests'
# pinned archive): its largest unit alone, json_reader.cpp, in pairs, and
# its CMake build (shared library and tests) from clean. Without clang++-14
# or the sources, the C++ figures alone are not measured, with a note.
host_cxx_note=
host_cxx_measure() {
  local clangxx src kiv_cxx=$posix/kiv++
  clangxx=$(command -v clang++-14) || { host_cxx_note="clang++-14 is missing"; return 0; }
  [ -f /usr/lib/llvm-14/lib/libc++.so ] || { host_cxx_note="libc++ is missing (libc++-14-dev)"; return 0; }
  src=$(real_unpack jsoncpp "$scratch/jsoncpp-kiv" 2>"$scratch/fetch.err") ||
    { host_cxx_note="jsoncpp's sources cannot be fetched: $(cat "$scratch/fetch.err")"; return 0; }
  local clang_src
  clang_src=$(real_unpack jsoncpp "$scratch/jsoncpp-clang")
  echo "measuring: json_reader.cpp at -O2 -g alone, kiv++ against clang++-14 -stdlib=libc++, in pairs" >&2
  host_compile_pairs jsonc "$kiv_cxx -specs=$root/examples/host/host.specs" "$clangxx -stdlib=libc++" \
    "$src/src/lib_json" json_reader.cpp -I../../include || return
  # Each tree configured and built once first, so that a failing build says
  # why; without the ccache jsoncpp puts in front of the compiler where it
  # finds one.
  local cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF
    -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DCCACHE_EXECUTABLE=OFF)
  CXX="$kiv_cxx -specs=$root/examples/host/host.specs" cmake -S "$src" -B "$scratch/jsoncpp-kiv/out" "${cmake_args[@]}" \
    >"$scratch/jsoncpp-kiv.log" 2>&1 && cmake --build "$scratch/jsoncpp-kiv/out" -j"$jobs" >>"$scratch/jsoncpp-kiv.log" 2>&1 ||
    { echo "bench: jsoncpp does not build through kiv++:" >&2; tail -n 20 "$scratch/jsoncpp-kiv.log" >&2; return 2; }
  CXX="$clangxx" CXXFLAGS=-stdlib=libc++ LDFLAGS=-stdlib=libc++ cmake -S "$clang_src" -B "$scratch/jsoncpp-clang/out" \
    "${cmake_args[@]}" >"$scratch/jsoncpp-clang.log" 2>&1 && cmake --build "$scratch/jsoncpp-clang/out" -j"$jobs" >>"$scratch/jsoncpp-clang.log" 2>&1 ||
    { echo "bench: jsoncpp does not build with clang++-14 -stdlib=libc++:" >&2; tail -n 20 "$scratch/jsoncpp-clang.log" >&2; return 2; }
  echo "measuring: the jsoncpp build under cmake --build -j$jobs, kiv++ against clang++-14 -stdlib=libc++" >&2
  local cmake_path
  cmake_path=$(command -v cmake)
  # Every round builds from clean: --clean-first (its small cost the same on both sides).
  run_measure \
    --run jsoncpp_build_kiv "$runs_make" "$cmake_path" --build "$scratch/jsoncpp-kiv/out" -j"$jobs" --clean-first --end \
    --run jsoncpp_build_clang "$runs_make" "$cmake_path" --build "$scratch/jsoncpp-clang/out" -j"$jobs" --clean-first --end
}

# host_compile_pairs TAG KIV CLANG DIR SOURCE [FLAG...]: SOURCE compiled at
# -O2 -g -c and the FLAGs in DIR, the one copy of it, by kiv and by clang-14
# (KIV and CLANG: a command and its first arguments) in turn, once to warm up
# and then $runs_tu pairs, which of the two comes first alternating. Each
# pair gives the ratio of its two wall times (taken around each compile by
# this shell, whose own cost is the same on both sides); the median of the
# ratios is the figure, as "TAG_ratio RATIO PAIRS", beside the median wall
# times as "TAG_kiv" and "TAG_clang" lines. After every compile of kiv's,
# its object and clang-14's must be the same byte for byte ("TAG_same 1"),
# or the results say they were not ("TAG_same 0").
host_compile_pairs() {
  local tag=$1 kiv=$2 clang=$3 dir=$4 source=$5 pair first start kiv_us clang_us same=1
  shift 5
  local flags=("$@")
  local kiv_object=$scratch/$tag-kiv.o clang_object=$scratch/$tag-clang.o
  # now_us: the wall clock in microseconds, whatever the locale's radix.
  now_us() { local t=$EPOCHREALTIME; echo "${t//[!0-9]/}"; }
  # shellcheck disable=SC2086
  compile_kiv() { $kiv -O2 -g "${flags[@]}" -c "$source" -o "$kiv_object" >/dev/null 2>&1; }
  # shellcheck disable=SC2086
  compile_clang() { $clang -O2 -g "${flags[@]}" -c "$source" -o "$clang_object" >/dev/null 2>&1; }
  # time_us COMPILE: runs it, prints its wall time; fails with it.
  time_us() { local start end; start=$(now_us); "$1" || return 1; end=$(now_us); echo $((end - start)); }
  (
    cd "$dir"
    compile_kiv || { echo "bench: kiv -O2 -g -c $source failed in $dir" >&2; exit 1; }
    compile_clang || { echo "bench: clang-14 -O2 -g -c $source failed in $dir" >&2; exit 1; }
    cmp -s "$kiv_object" "$clang_object" || same=0
    for ((pair = 0; pair < runs_tu; pair++)); do
      if ((pair % 2 == 0)); then
        kiv_us=$(time_us compile_kiv) && clang_us=$(time_us compile_clang) ||
          { echo "bench: a compile of $source failed in pair $pair" >&2; exit 1; }
      else
        clang_us=$(time_us compile_clang) && kiv_us=$(time_us compile_kiv) ||
          { echo "bench: a compile of $source failed in pair $pair" >&2; exit 1; }
      fi
      cmp -s "$kiv_object" "$clang_object" || same=0
      echo "$kiv_us $clang_us"
    done >"$scratch/pairs.txt"
    echo "${tag}_same $same" >>"$results"
  ) || return 2
  median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.6f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  echo "${tag}_ratio $(awk '{ printf "%.6f\n", $1 / $2 }' "$scratch/pairs.txt" | median) $runs_tu" >>"$results"
  echo "${tag}_kiv $(awk '{ print $1 * 1000 }' "$scratch/pairs.txt" | median) -1 -1 -1 $runs_tu" >>"$results"
  echo "${tag}_clang $(awk '{ print $2 * 1000 }' "$scratch/pairs.txt" | median) -1 -1 -1 $runs_tu" >>"$results"
}
host_status=0
host_measure || host_status=$?
if [[ $host_status -eq 2 ]]; then exit 1; fi
if [[ $host_status -ne 0 ]]; then
  [[ ${KIV_REAL_PROJECTS:-} != required ]] || { echo "bench: $host_note (KIV_REAL_PROJECTS=required)" >&2; exit 1; }
  echo "bench: not measured against clang-14: $host_note" >&2
fi
if [[ -n $host_cxx_note ]]; then
  [[ ${KIV_REAL_PROJECTS:-} != required ]] || { echo "bench: $host_cxx_note (KIV_REAL_PROJECTS=required)" >&2; exit 1; }
  echo "bench: C++ not measured against clang++-14: $host_cxx_note" >&2
fi

echo "measuring: microbenchmarks" >&2
"$micro" --benchmark_min_time="$micro_time" --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"BM_/ && !/_BigO|_RMS/ { gsub(/"/, "", $1); print "micro " $1 " " $4 " " $5 }' >>"$results"

# The table. Field 2 of a result line is the median wall time, 3 the median
# own CPU time, 5 the peak resident memory (KiB).
table=$(awk -v quick="$quick" -v scratch_fs="$scratch_fs" -v cpus="$(nproc)" -v tmp_inputs="$tmp_inputs" -v host_note="$host_note" -v host_cxx_note="$host_cxx_note" '
  $1 == "micro" { micro[$2] = $3; unit[$2] = $4; next }
  $1 == "tmpdir" { tmp_bytes[$2] = $3; tmp_files[$2] = $4; next }
  $1 == "make_most" { make_most = $2; make_lost = $3; next }
  $1 == "lz4c_ratio" { lz4c_ratio = $2; next }
  $1 == "lz4c_same" { lz4c_same = $2; next }
  $1 == "jsonc_ratio" { jsonc_ratio = $2; next }
  $1 == "jsonc_same" { jsonc_same = $2; next }
  { wall[$1] = $2; self[$1] = $3; hwm[$1] = $5 }
  function ms(ns) { return sprintf("%.3f ms", ns / 1e6) }
  function us(ns) { return sprintf("%.1f µs", ns / 1e3) }
  function row(figure, k, ref, ratio, target, limit) {
    printf "| %s | %s | %s | %.3f | %s | %s |\n", figure, k, ref, ratio, target,
      ratio <= limit ? "pass" : "FAIL"
  }
  function info(figure, k, ref, ratio) {
    printf "| %s | %s | %s | %.3f | — | — |\n", figure, k, ref, ratio
  }
  END {
    print "| figure | kiv | reference | ratio | target | result |"
    print "|---|---|---|---|---|---|"
    row("1. wall time of `kiv -c x.c` / the launcher running the same 3 commands, temporary files on disk (" scratch_fs ")",
        ms(wall["kiv_c"]), ms(wall["launcher"]), wall["kiv_c"] / wall["launcher"], "≤ 1.05", 1.05)
    info("1. the same, against the launcher reserving the temporary names first as kiv does",
        ms(wall["kiv_c"]), ms(wall["launcher_reserve"]), wall["kiv_c"] / wall["launcher_reserve"])
    info("1. the same, against the launcher reserving the names and starting the programs as kiv does (vfork): kiv'"'"'s own work",
        ms(wall["kiv_c"]), ms(wall["launcher_kiv_way"]), wall["kiv_c"] / wall["launcher_kiv_way"])
    if ("kiv_c_memory" in wall) {
      row("1. wall time of `kiv -c x.c` / the launcher, temporary files in memory (tmpfs)",
          ms(wall["kiv_c_memory"]), ms(wall["launcher_memory"]), wall["kiv_c_memory"] / wall["launcher_memory"], "≤ 1.05", 1.05)
      info("1. the same, against the launcher starting them as kiv does (vfork)",
          ms(wall["kiv_c_memory"]), ms(wall["launcher_vfork_memory"]), wall["kiv_c_memory"] / wall["launcher_vfork_memory"])
    }
    start = wall["trivial2"]
    split("1 10 100 1000", ns, " ")
    for (i = 1; i <= 4; i++) {
      n = ns[i]; per = self["n" n] / n
      row(sprintf("2. own CPU per input, %s input%s / start and reap of a trivial child", n, n == 1 ? "" : "s"),
          us(per), us(start), per / start, "≤ 0.2", 0.2)
    }
    per10 = self["n10"] / 10; per1000 = self["n1000"] / 1000
    row("2. flatness: own CPU per input at 1,000 inputs / at 10 inputs",
        us(per1000), us(per10), per1000 / per10, "≤ 1.1", 1.1)
    floor = self["launcher100"] / 100
    info("2. (the floor) the launcher'"'"'s own CPU per input, the same 300 commands as for 100 inputs / start and reap",
        us(floor), us(start), floor / start)
    floor_v = self["launcher100_vfork"] / 100
    info("2. (the floor) the same, the launcher starting them as kiv does (vfork)",
        us(floor_v), us(start), floor_v / start)
    beyond = self["n100"] / 100 - floor_v
    row("2. kiv'"'"'s own CPU per input beyond that floor, 100 inputs / start and reap",
        us(beyond), us(start), beyond / start, "≤ 0.2", 0.2)
    t = wall["trivial3"]
    row("3. `kiv -dumpspecs` / a trivial program", ms(wall["dumpspecs"]), ms(t), wall["dumpspecs"] / t, "≤ 2", 2)
    row("3. `kiv -print-search-dirs` / a trivial program", ms(wall["searchdirs"]), ms(t), wall["searchdirs"] / t, "≤ 2", 2)
    row("3. `kiv -print-multi-lib` / a trivial program", ms(wall["multilib"]), ms(t), wall["multilib"] / t, "≤ 2", 2)
    row("3. `kiv -dumpversion` / a trivial program", ms(wall["dumpversion"]), ms(t), wall["dumpversion"] / t, "≤ 2", 2)
    row("4. peak memory of kiv itself, `kiv -c x.c` / limit", hwm["mem_c"] " KiB", "4096 KiB", hwm["mem_c"] / 4096, "≤ 1", 1)
    row("4. peak memory of kiv itself, 1,000 inputs / limit", hwm["mem_1000"] " KiB", "16384 KiB", hwm["mem_1000"] / 16384, "≤ 1", 1)
    row("4. peak memory of kiv itself, 100,000-line response file / limit", hwm["mem_rsp"] " KiB", "65536 KiB", hwm["mem_rsp"] / 65536, "≤ 1", 1)
    row("6. wall time of 32 inputs compiled and linked, KIV_JOBS=8 / sequentially (a compiler proper of 50 ms per input)",
        ms(wall["par_8"]), ms(wall["par_seq"]), wall["par_8"] / wall["par_seq"], "≤ 0.2", 0.2)
    info(sprintf("6. the same, KIV_JOBS=auto (%d CPUs) / sequentially", cpus),
        ms(wall["par_auto"]), ms(wall["par_seq"]), wall["par_auto"] / wall["par_seq"])
    row("6. under make -j4 (jobserver), two kiv runs of 16 inputs, KIV_JOBS=auto: most tools at once / 4",
        make_most, 4, make_most / 4, "≤ 1", 1)
    row("6. the same: tokens make was missing at its end", make_lost, 0, make_lost, "= 0", 0)
    row("6. peak memory of kiv itself, 1,000 inputs, KIV_JOBS=8 / limit", hwm["mem_1000_jobs"] " KiB", "16384 KiB", hwm["mem_1000_jobs"] / 16384, "≤ 1", 1)
    row(sprintf("6. peak bytes in TMPDIR, %d inputs of 50 KB compiled (-c), KIV_JOBS=8 / sequentially", tmp_inputs),
        sprintf("%d KiB (%d files)", tmp_bytes["tmp_8"] / 1024, tmp_files["tmp_8"]),
        sprintf("%d KiB (%d files)", tmp_bytes["tmp_seq"] / 1024, tmp_files["tmp_seq"]),
        tmp_bytes["tmp_8"] / tmp_bytes["tmp_seq"], "≤ 8", 8)
    if ("lz4_make_kiv" in wall) {
      row(sprintf("7. wall time of the lz4 build (static and shared library, the lz4 program), make -j%d, CC=kiv -specs=host.specs / CC=clang-14", cpus),
          ms(wall["lz4_make_kiv"]), ms(wall["lz4_make_clang"]), wall["lz4_make_kiv"] / wall["lz4_make_clang"], "≤ 1.05", 1.05)
      row("7. wall time of one compile of lz4.c at -O2 -g -c, kiv -specs=host.specs / clang-14 (the median of the pairs'"'"' ratios; the medians of each)",
          ms(wall["lz4c_kiv"]), ms(wall["lz4c_clang"]), lz4c_ratio, "≤ 1.03", 1.03)
      printf "| 7. the objects of lz4.c by kiv and by clang-14, byte for byte | %s | — | — | the same | %s |\n",
        lz4c_same ? "the same" : "different", lz4c_same ? "pass" : "FAIL"
    } else {
      print "| 7. kiv against clang-14 on lz4: not measured (" host_note ") | — | — | — | — | — |"
    }
    if ("jsonc_kiv" in wall) {
      row("7. wall time of one compile of jsoncpp'"'"'s json_reader.cpp at -O2 -g -c, kiv++ -specs=host.specs / clang++-14 -stdlib=libc++ (the median of the pairs'"'"' ratios; the medians of each)",
          ms(wall["jsonc_kiv"]), ms(wall["jsonc_clang"]), jsonc_ratio, "≤ 1.02", 1.02)
      printf "| 7. the objects of json_reader.cpp by kiv++ and by clang++-14 -stdlib=libc++, byte for byte | %s | — | — | the same | %s |\n",
        jsonc_same ? "the same" : "different", jsonc_same ? "pass" : "FAIL"
    }
    if ("jsoncpp_build_kiv" in wall) {
      row(sprintf("7. wall time of the jsoncpp build (shared library, its tests) from clean, cmake --build -j%d, CXX=kiv++ -specs=host.specs / clang++-14 -stdlib=libc++", cpus),
          ms(wall["jsoncpp_build_kiv"]), ms(wall["jsoncpp_build_clang"]), wall["jsoncpp_build_kiv"] / wall["jsoncpp_build_clang"], "≤ 1.03", 1.03)
    } else if (host_cxx_note != "") {
      print "| 7. kiv++ against clang++-14 on jsoncpp: not measured (" host_cxx_note ") | — | — | — | — | — |"
    }
    for (name in micro) {
      printf "| 5. %s (Google Benchmark, CPU per iteration) | %.0f %s | — | — | — | — |\n", name, micro[name], unit[name] | "sort"
    }
    close("sort")
  }' "$results")

{
  echo "kiv benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -srm), $(nproc) CPUs$( ((quick)) && echo ', quick run (few repetitions)')"
  echo
  echo "$table"
  echo
  echo "Medians of $runs_fast runs (figures 1 and 3), $runs_1/$runs_10/$runs_100/$runs_1000 runs (figure 2, 1/10/100/1,000 inputs), $runs_par runs (figure 6),"
  echo "$runs_make builds of lz4 and of jsoncpp (figure 7, each way, alternating) and $runs_tu pairs of compiles of lz4.c and of json_reader.cpp (figure 7, the two in turn, which first alternating);"
  echo "the trivial program is a C++ \`int main() { return 0; }\` built like kiv; peak memory is VmHWM at kiv's exit."
} >"$out"
cat "$out"
echo "written to $out" >&2
# Unlike the times, what TMPDIR holds does not depend on the machine's load:
# a miss of that target is a fault, and fails the run (and CI's quick run).
if grep -q '^| 6\. peak bytes in TMPDIR.*| FAIL |$' "$out"; then
  echo "bench: TMPDIR held more than 8 times the sequential peak with KIV_JOBS=8" >&2
  exit 1
fi
# Nor does what the compiler makes: kiv through host.specs gives clang-14's
# object for the same options.
if grep -q '^| 7\. the objects of lz4\.c .*| FAIL |$' "$out"; then
  echo "bench: kiv's object of lz4.c (-O2 -g) is not clang-14's, byte for byte" >&2
  exit 1
fi
if grep -q '^| 7\. the objects of json_reader\.cpp .*| FAIL |$' "$out"; then
  echo "bench: kiv++'s object of json_reader.cpp (-O2 -g) is not clang++-14 -stdlib=libc++'s, byte for byte" >&2
  exit 1
fi

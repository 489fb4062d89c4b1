#!/usr/bin/env bash
# Whether two host specs files make kiv run the same commands: for every
# command line of a list, "kiv -###" with the one and with the other must
# print the same (the temporary file names aside) and end with the same
# status. Run it before committing a change to host.specs that should not
# change what kiv does (a rewrite of the template, a regrouping of the table).
#
#   scripts/host_specs/equivalence.sh KIV OLD.specs NEW.specs [LOG...]
#
# The command lines are: every option of scripts/host_specs/options.tsv
# alone, in each kind of compile and link (C, C++ under kiv and kiv++,
# preprocessed, assembler, -m32, -save-temps, -E, -S, -M, -fsyntax-only);
# every two of those options and of the -O, -g, -m and link options, in a
# compile and in a link; and the runs recorded in each LOG. A LOG records
# the kiv runs of the host tests:
#
#   scripts/host_specs/equivalence.sh --record KIV LOG
#
# runs tests/host/host_test.sh (all its cases but pairs, which the pairs
# above cover) through a wrapper that writes each run's name, directory and
# arguments into LOG. OLD.specs is most often the committed file:
#
#   git show HEAD:examples/host/host.specs >/tmp/old.specs
#
# Prints the number of command lines compared and each one that differs
# (with the difference); exits with 1 when any differs. KEEP=1 keeps the
# scratch directory (the lines and both records) for a look afterwards.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)

if [ "${1:-}" = --record ]; then
  kiv=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  log=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
  wrap=$(mktemp -d "${TMPDIR:-/tmp}/kiv-record.XXXXXX")
  trap 'rm -rf "$wrap"' EXIT
  # The wrapper runs kiv under its own name (kiv, or the tests' kiv++ link).
  # shellcheck disable=SC2016
  printf '%s\n' '#!/usr/bin/env bash' \
    '{ printf "%q " "$(basename "$0")" "$PWD" "$@"; printf "\n"; } >>"$KIV_ARG_LOG"' \
    "exec -a \"\$0\" $(printf '%q' "$kiv") \"\$@\"" >"$wrap/kiv"
  chmod +x "$wrap/kiv"
  : >"$log"
  status=0
  for case_name in modes failures depfiles codegen programs staged options make cxx runtimes; do
    KIV_ARG_LOG=$log "$repo/tests/host/host_test.sh" "$wrap/kiv" "$case_name" >"$wrap/out" 2>&1 || {
      echo "host_$case_name failed while recording:"; tail -20 "$wrap/out"; status=1
    }
  done
  echo "$(wc -l <"$log") runs recorded in $log"
  exit $status
fi

[ $# -ge 3 ] || { echo "usage: $0 KIV OLD.specs NEW.specs [LOG...] | --record KIV LOG" >&2; exit 2; }
kiv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
old=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
new=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
shift 3
logs=("$@")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-equivalence.XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/tmp" "$scratch/work"
ln -s "$kiv" "$scratch/bin/kiv"
ln -s "$kiv" "$scratch/bin/kiv++"
export TMPDIR=$scratch/tmp
unset COMPILER_PATH LIBRARY_PATH KIV_EXEC_PREFIX KIVOPT KIVLOAD KIV_JOBS

# One command line a line: the name kiv runs under, the directory (relative
# to the work directory) and the arguments, quoted for the shell, with
# @SPECS@ for the specs file.
lines=$scratch/lines
{
  # The value a prefix option of the table is tried with (several for the
  # list options); the others come as they are.
  values_of() {
    case $1 in
      fvisibility=*) echo -fvisibility=hidden -fvisibility=default ;;
      fdiagnostics-color=*) echo -fdiagnostics-color=always -fdiagnostics-color=never -fdiagnostics-color=auto ;;
      ffile-prefix-map=*) echo -ffile-prefix-map=/tmp=. ;;
      flto=*) echo -flto=thin -flto=full -flto=auto -flto=bad ;;
      fuse-ld=*) echo -fuse-ld=lld -fuse-ld=gold ;;
      fsanitize=*) echo -fsanitize=address -fsanitize=undefined -fsanitize=thread -fsanitize=memory -fsanitize=leak \
        -fsanitize=integer,nullability -fsanitize=vptr -fsanitize=function -fsanitize=bogus ;;
      fno-sanitize=*) echo -fno-sanitize=all -fno-sanitize=vptr ;;
      fsanitize-recover=* | fno-sanitize-recover=* | fsanitize-trap=* | fno-sanitize-trap=*)
        echo "-${1%\*}all" "-${1%\*}undefined" "-${1%\*}address" ;;
      fprofile-instr-generate=*) echo -fprofile-instr-generate=w.profraw ;;
      fprofile-generate=*) echo -fprofile-generate=dir ;;
      fprofile-instr-use=* | fprofile-use=*) echo "-${1%\*}default.profdata" ;;
      fopenmp=*) echo -fopenmp=libomp -fopenmp=libgomp ;;
      stdlib=*) echo -stdlib=libc++ -stdlib=libstdc++ ;;
      ftemplate-depth=* | fconstexpr-depth=* | fconstexpr-steps=* | ftemplate-backtrace-limit=* | faligned-new=*)
        echo "-${1%\*}16" ;;
      *\*) echo "no value for -$1" >&2; exit 1 ;;
      *) echo "-$1" ;;
    esac
  }
  options=()
  while read -r option _; do
    case $option in '' | '#'* | '['* | -) continue ;; esac
    # shellcheck disable=SC2207
    options+=($(values_of "$option"))
  done <"$repo/scripts/host_specs/options.tsv"
  # Options of the compile and the link outside the table.
  # shellcheck disable=SC2054
  others=(-O -O0 -O1 -O2 -O3 -O4 -Os -Oz -Og -Ofast -g -g0 -g1 -g3 -ggdb -gdwarf-4 -gsplit-dwarf
    -gsplit-dwarf=single -gline-tables-only -m32 -m64 -march=haswell -mtune=skylake -mavx2 -mno-avx2
    -mno-red-zone -mcmodel=medium -mfpmath=sse -mstackrealign -pg -pthread -static -static-pie -shared
    -pie -no-pie -rdynamic -s -nostdlib -nostartfiles -nodefaultlibs -nostdinc -ansi -std=c99 -w -Wall
    -MD -MMD -MP -pipe -fmessage-length=0 -fno-rtti -Wa,--noexecstack -Wa,-g -Wa,--64 -Wa,--32)
  modes=("kiv|-c x.c" "kiv|-S x.c" "kiv|-E x.c" "kiv|x.c -o x" "kiv|-save-temps -c x.c" "kiv|-m32 -c x.c"
    "kiv|-m32 x.c -o x" "kiv|-fsyntax-only x.c" "kiv|-M x.c" "kiv|-c x.i" "kiv|-c x.s" "kiv|-c x.S"
    "kiv|-c x.cpp" "kiv|-S x.cpp" "kiv|-save-temps -c x.cpp" "kiv++|x.cpp -o x" "kiv++|-m32 x.cpp -o x"
    "kiv|-x c-header -E x.h" "kiv|-c x.ii" "kiv|-shared -fPIC x.c -o libx.so")
  for mode in "${modes[@]}"; do
    echo "${mode%%|*} . -specs=@SPECS@ ${mode#*|}"
    for option in "${options[@]}" "${others[@]}"; do echo "${mode%%|*} . -specs=@SPECS@ $option ${mode#*|}"; done
  done
  # Every two, in a compile and in a link.
  all=("${options[@]}" "${others[@]}")
  for ((i = 0; i < ${#all[@]}; i++)); do
    for ((j = i + 1; j < ${#all[@]}; j++)); do
      echo "kiv . -specs=@SPECS@ ${all[i]} ${all[j]} -c x.c"
      echo "kiv++ . -specs=@SPECS@ ${all[i]} ${all[j]} x.cpp -o x"
    done
  done
} >"$lines"
# The recorded runs: their directories and files under the work directory.
for log in "${logs[@]}"; do
  sed -E -e 's#/tmp/kiv-host\.[A-Za-z0-9]+/work#.#g' -e 's#/tmp/kiv-host\.[A-Za-z0-9]+#@SCRATCH@#g' \
    -e 's#-specs=[^ ]*/examples/host/host\.specs#-specs=@SPECS@#g' "$log" >>"$lines"
done
echo "$(wc -l <"$lines") command lines"

# The inputs the command lines name, empty, for kiv to find.
cd "$scratch/work"
for file in x.c x.i x.s x.S x.cpp x.ii x.h; do : >"$file"; done

# run SPECS: "kiv -###" for every line, its output with the names that
# change from run to run replaced, into SPECS's record.
run() {
  local specs=$1 out=$2 name dir words i
  while IFS= read -r line; do
    eval "words=($line)"
    name=${words[0]} dir=${words[1]}
    for ((i = 2; i < ${#words[@]}; i++)); do
      words[i]=${words[i]//@SPECS@/$specs}
      words[i]=${words[i]//@SCRATCH@/$scratch}
    done
    mkdir -p "$scratch/work/$dir"
    # Create every input the line names (an argument with a suffix).
    for ((i = 2; i < ${#words[@]}; i++)); do
      case ${words[i]} in
        -* | *=* | *,*) ;;
        *.c | *.h | *.i | *.s | *.S | *.cpp | *.cc | *.cxx | *.C | *.ii | *.o | *.a | *.so | *.hpp | *.txt | *.tcc)
          (cd "$scratch/work/$dir" && [ -e "${words[i]}" ] || { mkdir -p "$(dirname "${words[i]}")" && : >"${words[i]}"; }) 2>/dev/null || true ;;
      esac
    done
    {
      echo "== $line"
      (cd "$scratch/work/$dir" || exit; set +e; "$scratch/bin/$name" -### "${words[@]:2}" </dev/null 2>&1; echo "status $?") |
        sed -E -e "s#$specs#@SPECS@#g" -e "s#$scratch#@SCRATCH@#g" |
        awk '{ while (match($0, /@SCRATCH@\/tmp\/[A-Za-z0-9._]+/)) { name = substr($0, RSTART, RLENGTH)
                 if (!(name in seen)) seen[name] = "@TEMP" ++count "@"
                 $0 = substr($0, 1, RSTART - 1) seen[name] substr($0, RSTART + RLENGTH) } print }'
    } >>"$out"
  done <"$lines"
}
# In parallel, six at a time: each of three parts of the lines with each file.
split -n l/3 -d "$lines" "$scratch/part."
for part in "$scratch"/part.*; do
  (lines=$part run "$old" "$part.old") &
  (lines=$part run "$new" "$part.new") &
done
wait
cat "$scratch"/part.??.old >"$scratch/old.out"
cat "$scratch"/part.??.new >"$scratch/new.out"
if cmp -s "$scratch/old.out" "$scratch/new.out"; then
  echo "the same commands for all $(wc -l <"$lines") command lines"
  exit 0
fi
# Each command line whose record differs, with both records (the first 20).
awk 'FNR == 1 { file++; n = 0 } /^== / { n++ } file == 1 { old[n] = old[n] $0 "\n"; next } { new[n] = new[n] $0 "\n" }
  END { for (i = 1; i <= n; i++) if (old[i] != new[i]) { differ++; if (differ <= 20) printf "--- old\n%s+++ new\n%s", old[i], new[i] }
        printf "%d of %d command lines give other commands\n", differ, n }' "$scratch/old.out" "$scratch/new.out"
exit 1

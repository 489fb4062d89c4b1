#!/usr/bin/env bash
# Reads each example specs file with kiv and checks that it does what its
# comments say, using the stand-in tool chain.
# Usage: check_examples.sh KIV TOOLCHAIN_DIR EXAMPLES_DIR SCRATCH_DIR
set -u
kiv=$(realpath "$1") toolchain=$(realpath "$2")/ examples=$(realpath "$3") scratch=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

fresh_dir "$scratch"
cd "$scratch" || exit 1
mkdir tmp
export TMPDIR=$scratch/tmp
printf 'int main(void) { return 0; }\n' > x.c
cp x.c y.kc
printf '\t.text\n' > z.asm

# run_kiv WHAT ARGS...: runs kiv -v, leaves its standard error in $out and
# fails the check when kiv fails or reports an error.
run_kiv() {
  local what=$1
  shift
  out=$("$kiv" -v -B"$toolchain" "$@" 2>&1)
  local status=$?
  if [ $status -ne 0 ] || printf '%s\n' "$out" | grep -q '^kiv: '; then
    fail "$what: kiv $* (status $status):"
    printf '%s\n' "$out" | sed 's/^/    /' >&2
  fi
}

# Every file is accepted on its own.
for example in "$examples"/*.specs; do
  run_kiv "$(basename "$example")" -B"$examples/" -specs="$example" -print-multi-directory
done

run_kiv wrap.specs -specs="$examples/wrap.specs" -Zmt -O2 -c x.c
expect_match "wrap.specs renames" '^rename spec cpp to old_cpp$' "$out"
expect_match "wrap.specs keeps the old cpp spec and adds to it" \
  '[\/]cpp .* -D__MT__ -DKIV_WRAPPED -DKIV_OPTIMIZED x\.c ' "$out"
run_kiv wrap.specs -specs="$examples/wrap.specs" -O0 -c x.c
expect_match "wrap.specs without optimization" '[\/]cpp .* -DKIV_WRAPPED x\.c ' "$out"

run_kiv append.specs -specs="$examples/append.specs" -g x.c -o x.exe
expect_match "append.specs cpp" '[\/]cpp .* -DKIV_SITE=1 x\.c ' "$out"
expect_match "append.specs asm" '[\/]as --gstabs -o ' "$out"
expect_match "append.specs lib" '[\/]ld .* -lc -lsite ' "$out"
expect_equal "append.specs links" "#kiv:executable" "$(head -n 1 x.exe)"

run_kiv suffix.specs -specs="$examples/suffix.specs" -c y.kc z.asm
expect_match "suffix.specs .kc preprocesses" '[\/]cpp -lang-c .* -D__KC__ .* y\.kc ' "$out"
expect_match "suffix.specs .kc compiles" '[\/]cproper .* -dumpbase y\.kc ' "$out"
expect_match "suffix.specs .asm assembles" '[\/]as -o z\.o z\.asm$' "$out"
expect_equal "suffix.specs y.o" "#kiv:object" "$(head -n 1 y.o)"
expect_equal "suffix.specs z.o" "#kiv:object" "$(head -n 1 z.o)"
run_kiv "suffix.specs -pipe" -specs="$examples/suffix.specs" -pipe -S y.kc
expect_match "suffix.specs -pipe" '[\/]cpp .* y\.kc \|$' "$out"
expect_equal "suffix.specs -S" "#kiv:asm cproper" "$(head -n 1 y.s)"
run_kiv "suffix.specs link" -specs="$examples/suffix.specs" y.kc -o y.exe
expect_equal "suffix.specs links" "#kiv:executable" "$(head -n 1 y.exe)"

multilib_table=$'st;\nmt;@Zmt\nst-p;@pg\nmt-p;@Zmt@pg'
expect_equal "multilib.specs -print-multi-lib" "$multilib_table" \
  "$("$kiv" -specs="$examples/multilib.specs" -print-multi-lib)"
for case in ":st" "-Zmt:mt" "-pg:st-p" "-pg -Zmts:mt-p" "-Zmtd -pg:mt-p"; do
  switches=${case%%:*}
  # shellcheck disable=SC2086 # the switches are separate words
  expect_equal "multilib.specs -print-multi-directory $switches" "${case#*:}" \
    "$("$kiv" -specs="$examples/multilib.specs" $switches -print-multi-directory)"
done

# include.specs names its files relative to the startfile prefixes.
run_kiv include.specs -B"$examples/" -specs=include.specs -c x.c
expect_match "include.specs reads append.specs" '^Reading specs from .*append\.specs$' "$out"
expect_match "include.specs reads multilib.specs" '^Reading specs from .*multilib\.specs$' "$out"
expect_match "include.specs goes on without site-local.specs" \
  '^Could not find specs file site-local\.specs$' "$out"
expect_match "include.specs applies append.specs" '[\/]cpp .* -DKIV_SITE=1 x\.c ' "$out"
expect_equal "include.specs multilib table" "$multilib_table" \
  "$("$kiv" -B"$examples/" -specs=include.specs -print-multi-lib)"

if [ -n "$(ls -A tmp)" ]; then
  fail "temporary files left: $(ls -A tmp)"
fi
finish

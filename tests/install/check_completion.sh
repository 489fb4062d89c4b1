#!/usr/bin/env bash
# Sources the bash completion script and asks it for completions the way bash
# does (COMP_WORDS, COMP_CWORD, then _kiv), in a scratch directory with a few
# files and directories.
# Usage: check_completion.sh COMPLETION_SCRIPT SCRATCH_DIR
set -u
script=$(realpath "$1") scratch=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

fresh_dir "$scratch"
cd "$scratch" || exit 1
mkdir -p src toolchain
touch hello.c notes.txt site.specs src/main.c src/extra.specs

# shellcheck source=/dev/null
. "$script"
if ! declare -F _kiv >/dev/null || ! complete -p kiv 2>/dev/null | grep -q -- '-F _kiv'; then
  echo "FAIL: the script does not register _kiv for kiv" >&2
  exit 1
fi

# complete_words WORD...: the completions for the last word, one per line,
# sorted. The words are those bash would give with COMP_WORDBREAKS holding
# "=" (a word "=" of its own), unless the caller joins them.
complete_words() {
  COMP_WORDS=(kiv "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _kiv kiv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect_completions WHAT "EXPECTED (one per line)" WORD...
expect_completions() {
  local what=$1 expected=$2
  shift 2
  expect_equal "$what" "$expected" "$(complete_words "$@")"
}

# expect_offered WHAT CANDIDATE WORD...: CANDIDATE is among the completions.
expect_offered() {
  local what=$1 candidate=$2
  shift 2
  if ! complete_words "$@" | grep -qxF -- "$candidate"; then
    fail "$what: [$candidate] not offered for [$*]; got: $(complete_words "$@" | tr '\n' ' ')"
  fi
}

# Options, short and long.
expect_offered "short option" -save-temps -sa
expect_offered "short option" -specs= -spe
expect_offered "short option" -print-multi-directory -print-m
expect_completions "-###" '-###' -#
expect_offered "pass-through option" -Wl, -W
expect_completions "long options by prefix" $'--output\n--output=' --outp
expect_completions "long option stem" --warn- --wa
expect_offered "long option" --verbose --verb
expect_completions "--help" '--help' --he
expect_offered "long option with =" --include-directory= --include-d
expect_offered "long options after one dash" --pipe -
expect_completions "nothing for an unknown option" "" -qqq

# Languages after -x, --language and --language=.
expect_completions "-x languages" $'c\nc++\nc++-cpp-output\nc-header\ncpp-output' -x c
expect_completions "-x attached" $'-xassembler\n-xassembler-with-cpp' -xas
expect_completions "--language" $'f77\nf77-cpp-input\nf77-version' --language f77
expect_completions "--language=" $'ada\nassembler\nassembler-with-cpp' --language = a
expect_completions "--language= as one word" $'--language=ada' --language=ad

# Files after options that take a file; directories get their "/".
expect_completions "-o files" $'hello.c\nnotes.txt\nsite.specs\nsrc/\ntoolchain/' -o ""
expect_offered "-o file" hello.c -o h
expect_offered "-o directory" src/ -o s
expect_completions "-o in a directory" $'src/extra.specs\nsrc/main.c' -o src/
expect_completions "--output=" $'hello.c' --output = he
expect_completions "--output= as one word" $'--output=hello.c' --output=he
expect_completions "-include" $'hello.c' -include hel
expect_completions "-B directories" $'toolchain/' -B to
expect_completions "-B attached" $'-Btoolchain/' -Bto
expect_completions "-I attached" $'-Isrc/' -Is
expect_completions "-I- stays an option" $'-I-' -I-
expect_completions "--prefix=" $'toolchain/' --prefix = t
expect_completions "no completion for -D" "" -D ""
expect_completions "plain words are files" $'hello.c' c hel

# Specs files after -specs=, --specs= and -specs.
expect_completions "-specs=" $'site.specs\nsrc/\ntoolchain/' -specs = ""
expect_completions "-specs= as one word" $'-specs=site.specs' -specs=si
expect_completions "-specs= in a directory" $'src/extra.specs' -specs = src/
expect_completions "--specs=" $'site.specs' --specs = si
expect_completions "-specs" $'site.specs' -specs si

# Program names after -print-prog-name=.
expect_completions "-print-prog-name=" $'cpp\ncproper\ncproperobj\ncproperplus' \
  -print-prog-name = cp
finish

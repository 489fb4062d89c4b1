#!/usr/bin/env bash
# Checks the manual page: groff -ww (every warning, those of -wall included),
# mandoc -T lint (when installed) and man -l render it without a warning; it
# names every option kiv acts on; and its list of long options is the one the
# bash completion offers.
# groff is installed (package groff-base) when it is missing; the test is
# skipped when that is not possible.
# Usage: lint_manpage.sh MANUAL_PAGE COMPLETION_SCRIPT
set -u
page=$1 completion=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

if ! command -v groff >/dev/null; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "installing groff-base"
    export DEBIAN_FRONTEND=noninteractive
    timeout 240 apt-get install -y -qq groff-base >/dev/null 2>&1 ||
      { timeout 120 apt-get update -qq >/dev/null 2>&1 &&
        timeout 240 apt-get install -y -qq groff-base >/dev/null 2>&1; }
  fi
  if ! command -v groff >/dev/null; then
    echo "SKIP: groff is not installed and could not be installed"
    exit 77
  fi
fi

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  fail "groff -ww reports:"
  printf '%s\n' "$warnings" | sed 's/^/    /' >&2
fi
if command -v mandoc >/dev/null; then
  warnings=$(mandoc -T lint -W warning "$page" 2>&1)
  if [ -n "$warnings" ]; then
    fail "mandoc -T lint reports:"
    printf '%s\n' "$warnings" | sed 's/^/    /' >&2
  fi
fi
if command -v man >/dev/null; then
  rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -l "$page" 2>"${TMPDIR:-/tmp}/kiv-man-lint.$$")
  warnings=$(cat "${TMPDIR:-/tmp}/kiv-man-lint.$$")
  rm -f "${TMPDIR:-/tmp}/kiv-man-lint.$$"
  if [ -n "$warnings" ]; then
    fail "man -l reports:"
    printf '%s\n' "$warnings" | sed 's/^/    /' >&2
  fi
else
  rendered=$(groff -man -Tutf8 "$page" 2>/dev/null)
fi
# Plain text: no overstriking, and the typographic hyphen as "-".
text=$(printf '%s\n' "$rendered" | sed 's/.\x08//g; s/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g')

for section in NAME SYNOPSIS DESCRIPTION "CHOOSING A LANGUAGE" OPTIONS "LONG OPTIONS" \
    "OPTIONS FROM THE ENVIRONMENT AND FROM FILES" "SEARCH PATHS" "SPECS FILES" \
    "THE SPEC LANGUAGE" MULTILIB ENVIRONMENT FILES "TEMPORARY FILES" "EXIT STATUS" \
    TROUBLESHOOTING; do
  printf '%s\n' "$text" | grep -qx -- "$section" || fail "no section $section"
done
for option in -dumpspecs -dumpversion -dumpmachine -print-search-dirs -print-file-name= \
    -print-prog-name= -print-libkiv-file-name -print-multi-lib -print-multi-directory \
    -v -pipe -save-temps -specs= -B -b -V -x -Wa, -Wp, -Wl, -Xlinker -Zlinker -o -c -S -E \
    KIVOPT KIVLOAD KIV_EXEC_PREFIX COMPILER_PATH LIBRARY_PATH KIV_ROOT OBJTOOLS_ROOT \
    TMPDIR TMP TEMP VYXPATH COLLECT_KIV COLLECT_KIV_OPTIONS \
    %include %include_noerr %rename; do
  printf '%s\n' "$text" | grep -qF -- "$option" || fail "the manual does not mention $option"
done

# The long options as the manual lists them (the tags of the LONG OPTIONS
# list) and as the completion offers them (without their "=" forms).
manual_long=$(sed -nE 's/^\\fB(\\-\\-(\\-|[a-z])*)\\f.*/\1/p' "$page" | sed 's/\\-/-/g' | LC_ALL=C sort -u)
completion_long=$(bash -c '. "$1"; printf "%s\n" "${_kiv_long_options[@]}"' _ "$completion" |
  sed 's/=$//' | LC_ALL=C sort -u)
if [ "$(printf '%s\n' "$manual_long" | wc -l)" -ne 71 ]; then
  fail "the manual lists $(printf '%s\n' "$manual_long" | wc -l) long options, not 71"
fi
if [ "$manual_long" != "$completion_long" ]; then
  fail "long options of the manual and of the completion differ:"
  diff <(printf '%s\n' "$manual_long") <(printf '%s\n' "$completion_long") | sed 's/^/    /' >&2
fi
finish

#!/usr/bin/env bash
# Checks that every piece of writable process-wide state in the driver's
# library has a reset: the library's writable objects (globals, file-local
# variables and static locals in .data and .bss; constant tables, which live
# in .rodata or .data.rel.ro, are not state) must be exactly the symbols that
# scripts/state_symbols.txt lists, each with the function that puts it back.
#
# The list has one line per symbol, sorted (LC_ALL=C sort):
#   SOURCE SYMBOL RESET
# SOURCE is the library's object without ".o" (prefix_list.cpp), SYMBOL the
# demangled name as objdump -t -C shows it (it may hold spaces), RESET the
# one word at the end: the library function that clears it (one the library
# defines with external linkage, so that no build's inlining hides it), or
# "none" for state kept on purpose as long as the process lives. Lines starting with "#" and empty lines are comments.
#
# Fails, naming each, on a writable symbol the list lacks, on a listed symbol
# the library no longer has, on a reset the library does not define, and on
# a list that is out of order. Symbols of the tool chain itself (names
# starting "__" or ".", guard variables of static locals, DW.ref.*) are left
# out, so instrumented builds (coverage, sanitizers) check the same set.
#
# Usage: scripts/check_state_symbols.sh LIBRARY [LIST]; OBJDUMP and NM name
# the tools (objdump, nm by default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
library=${1:?usage: check_state_symbols.sh LIBRARY [LIST]}
list=${2:-$here/state_symbols.txt}
objdump=${OBJDUMP:-objdump}
nm=${NM:-nm}
[ -r "$library" ] || { echo "state symbols: cannot read the library $library (build it first)" >&2; exit 1; }
[ -r "$list" ] || { echo "state symbols: cannot read the list $list" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "SOURCE SYMBOL" for each writable object of the library.
LC_ALL=C "$objdump" -t -C "$library" | LC_ALL=C awk -F'\t' '
  /file format/ { source = $1; sub(/:[[:space:]].*/, "", source); sub(/\.o$/, "", source); next }
  NF < 2 { next }
  {
    n = split($1, left, " ")
    section = left[n]
    if (substr($1, 18, 7) !~ /O/) next
    if (section !~ /^\.(data|bss|tdata|tbss)($|\.)/ || section ~ /^\.data\.rel\.ro($|\.)/) next
    name = $2
    sub(/^[0-9a-f]+ /, "", name)
    sub(/^\.hidden /, "", name)
    if (name ~ /^(__|\.)/ || name ~ /^guard variable for / || name ~ /DW\.ref\./) next
    print source " " name
  }' | LC_ALL=C sort -u >"$work/found"

# The list without comments; "SOURCE SYMBOL" and the reset apart.
grep -v -e '^#' -e '^[[:space:]]*$' "$list" >"$work/lines" || true
bad=0
if ! LC_ALL=C sort -c "$work/lines" 2>/dev/null; then
  echo "state symbols: $list is not sorted: sort its symbol lines with LC_ALL=C sort" >&2
  bad=$((bad + 1))
fi
sed 's/[[:space:]]*[^[:space:]]*$//' "$work/lines" | LC_ALL=C sort >"$work/listed"
awk '{ print $NF }' "$work/lines" | LC_ALL=C sort -u >"$work/resets"

# The functions the library defines, by name without their parameters.
LC_ALL=C "$nm" -C --defined-only "$library" 2>/dev/null |
  awk '$2 == "T" { $1 = ""; $2 = ""; sub(/^  /, ""); sub(/\(.*/, ""); print }' |
  LC_ALL=C sort -u >"$work/functions"

while IFS= read -r missing; do
  [ -n "$missing" ] || continue
  echo "state symbols: ${missing%% *}: \`${missing#* }' is writable state without a reset:" \
    "put it in its module's state struct (reset by state = {}) or make it const, and add" \
    "\`$missing RESET' to $list" >&2
  bad=$((bad + 1))
done < <(LC_ALL=C comm -23 "$work/found" "$work/listed")

while IFS= read -r gone; do
  [ -n "$gone" ] || continue
  echo "state symbols: ${gone%% *}: \`${gone#* }' is listed in $list but the library" \
    "no longer has it as writable state: remove its line" >&2
  bad=$((bad + 1))
done < <(LC_ALL=C comm -13 "$work/found" "$work/listed")

while IFS= read -r reset; do
  [ "$reset" = none ] && continue
  if ! grep -qxF -- "$reset" "$work/functions"; then
    echo "state symbols: the reset \`$reset' named in $list is not a function of the library" >&2
    bad=$((bad + 1))
  fi
done <"$work/resets"

if [ "$bad" -ne 0 ]; then
  exit 1
fi
echo "state symbols: $(wc -l <"$work/found") writable symbols, each listed with its reset"

#!/usr/bin/env bash
# The installed kiv for this machine under bear: `bear --config FILE -- make
# CC=kiv` on the example project, with the configuration the README gives
# (kiv among bear's compilers_to_recognize), records every compile in
# compile_commands.json, once, with kiv's own command (not the clang-14 -cc1
# that kiv runs; bear leaves the dependency options out), and neither the
# link nor the archive; the objects are those of a build without bear, and
# clangd accepts the commands recorded.
# Usage: tests/clients/host_bear_test.sh [POSIX_BUILD_DIR]
test_name=host_bear_test
source "$(dirname "$0")/host_common.sh"
need_command bear bear
need_command make make
need_command ar binutils
need_command clangd-14 clangd-14

# The configuration: the path the build runs kiv by (make finds "kiv" along
# PATH).
cat >"$scratch/bear.json" <<JSON
{
  "compilation": {
    "compilers_to_recognize": [
      { "executable": "$prefix/bin/kiv" }
    ]
  }
}
JSON

copy_project work
cd "$scratch/work"
echo "== bear --config bear.json -- make CC=kiv"
bear --config "$scratch/bear.json" -- make -j8 CC=kiv LDFLAGS=-lm >make.out 2>&1 && status=0 || status=$?
check "bear -- make builds the project" test "$status" -eq 0
[ "$status" -eq 0 ] || cat make.out
check "the program runs" test "$(printf '1 2 3 4\n' | ./stats.exe | sed -n 's/^mean *//p')" = 2.500
check "compile_commands.json has one entry for each of the eight sources, as make ran kiv" \
  python3 - compile_commands.json "$scratch/work" "$prefix/bin/kiv" "$all_stems" <<'PY'
import json, sys
database, directory, kiv, stems = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].split()
entries = json.load(open(database))
files = sorted(entry["file"] for entry in entries)
assert files == sorted(f"{directory}/{stem}.c" for stem in stems), files
for entry in entries:
    stem = entry["file"][len(directory) + 1:-2]
    assert entry["directory"] == directory, entry
    # bear writes the compile alone, without the dependency options.
    assert entry["arguments"][0] == kiv and "-c" in entry["arguments"], entry
    assert "-Iinclude" in entry["arguments"] and entry["arguments"][-1] == f"{stem}.c", entry
    assert entry["output"] == f"{directory}/{stem}.o", entry
PY
copy_project plain
(cd "$scratch/plain" && make -j8 CC=kiv LDFLAGS=-lm >make.out 2>&1) || fail "the build without bear"
bad=
for stem in $all_stems; do cmp -s "$stem.o" "$scratch/plain/$stem.o" || bad+=" $stem.o"; done
check "the objects are those of a build without bear${bad:+ (differ:$bad)}" test -z "$bad"
check "clangd-14 accepts the recorded command of main.c" \
  bash -c 'clangd-14 --compile-commands-dir=. --check=main.c >clangd.out 2>&1 && grep -q "All checks completed, 0 errors" clangd.out'
check "nothing left in TMPDIR" tmpdir_is_empty

finish

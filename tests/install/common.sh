# Helpers shared by the install test scripts (sourced, not run).

fail_count=0

fail() {
  echo "FAIL: $*" >&2
  fail_count=$((fail_count + 1))
}

# expect_file PATH [executable]
expect_file() {
  if [ ! -f "$1" ]; then
    fail "missing file $1"
  elif [ "${2:-}" = executable ] && [ ! -x "$1" ]; then
    fail "not executable: $1"
  fi
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
  if [ "$2" != "$3" ]; then
    fail "$1: expected [$2], got [$3]"
  fi
}

# expect_match WHAT PATTERN TEXT (an extended regular expression)
expect_match() {
  if ! printf '%s\n' "$3" | grep -Eq -- "$2"; then
    fail "$1: no line matches [$2] in:"
    printf '%s\n' "$3" | sed 's/^/    /' >&2
  fi
}

fresh_dir() {
  rm -rf "$1"
  mkdir -p "$1"
}

# check_installed_kiv ROOT TOOLCHAIN_DIR [PATH_STYLE]: runs an installed kiv
# against the stand-in tool chain in a scratch directory below ROOT. The
# separator kiv writes in its answers is a backslash in the vyx path style
# (the default) and "/" in posix; the one between the directories of a list
# is ";" in the vyx path style and ":" in posix.
check_installed_kiv() {
  if [ "${3:-vyx}" = posix ]; then
    check_installed_host_kiv "$1"
    return
  fi
  local kiv=$1/bin/kiv toolchain=$2 style=${3:-vyx} work=$1/work out sep list
  # The separators as extended regular expressions.
  if [ "$style" = posix ]; then sep='/' list=':'; else sep='\\' list=';'; fi
  fresh_dir "$work"
  expect_equal "-dumpversion" "2.8.1" "$("$kiv" -dumpversion)"
  expect_equal "-dumpmachine" "i386-unknown-vyx" "$("$kiv" -dumpmachine)"
  out=$("$kiv" -B"$toolchain/" -print-search-dirs)
  expect_match "-print-search-dirs" "^install: /vyx/bin/i386-unknown-vyx${sep}2\\.8\\.1${sep}\$" "$out"
  # Programs: kiv's own directory first, then the -B prefix.
  expect_match "-print-search-dirs" "^programs: .*bin${sep}${list}.*toolchain${sep}(${list}|\$)" "$out"
  expect_match "-print-search-dirs" '^libraries: .*toolchain' "$out"
  out=$("$kiv" -B"$toolchain/" -print-prog-name=cproper)
  expect_match "-print-prog-name=cproper" "toolchain${sep}cproper\$" "$out"

  # bin/kiv is a link to a directory of kiv's own: installed under /usr, bin/
  # holds the host's cpp, as and ld, which kiv would find first. Programs of
  # those names in ROOT/bin stand for them here.
  if [ ! -L "$kiv" ]; then
    fail "$kiv is not a symbolic link"
  fi
  local tool shadows=$1/bin
  for tool in cpp as ld; do
    if [ ! -e "$shadows/$tool" ]; then
      printf '#!/bin/sh\nexit 0\n' >"$shadows/$tool" && chmod +x "$shadows/$tool"
    fi
  done
  for tool in cpp as ld; do
    out=$("$kiv" -print-prog-name=$tool)
    expect_equal "-print-prog-name=$tool without a tool chain" "$tool" "$out"
    out=$("$kiv" -B"$toolchain/" -print-prog-name=$tool)
    expect_match "-print-prog-name=$tool with the tool chain" "toolchain[\\\\/]$tool\$" "$out"
  done
  rm -f "$shadows/cpp" "$shadows/as" "$shadows/ld"

  printf 'int main(void) { return 0; }\n' > "$work/x.c"
  mkdir "$work/tmp"
  export TMPDIR=$work/tmp
  if ! (cd "$work" && "$kiv" -B"$toolchain/" -c x.c); then
    fail "kiv -c x.c failed"
  elif ! head -n 1 "$work/x.o" 2>/dev/null | grep -q '^#kiv:object'; then
    fail "kiv -c x.c did not write the object file x.o"
  fi
  if ! (cd "$work" && "$kiv" -B"$toolchain/" x.c -o x.exe); then
    fail "kiv x.c -o x.exe failed"
  elif ! head -n 1 "$work/x.exe" 2>/dev/null | grep -q '^#kiv:executable'; then
    fail "kiv x.c -o x.exe did not link x.exe"
  fi
  # No temporary file is left behind in the temporary directory.
  if [ -n "$(ls -A "$work/tmp")" ]; then
    fail "temporary files left: $(ls -A "$work/tmp")"
  fi
  unset TMPDIR
}

# check_installed_host_kiv ROOT: a kiv installed from a posix build is this
# machine's C compiler with no option: its answers name this machine and the
# LLVM tools it runs, and (where clang-14 is installed) it builds a program
# that runs, leaving no temporary file behind.
check_installed_host_kiv() {
  local kiv=$1/bin/kiv work=$1/work out
  fresh_dir "$work"
  expect_file "$1/lib/kiv/bin/specs"
  expect_file "$1/share/kiv/cmake/kiv-toolchain.cmake"
  expect_file "$1/share/doc/kiv/examples/host/host.specs"
  expect_file "$1/share/doc/kiv/examples/cmake-project/host-toolchain.cmake"
  expect_equal "-dumpmachine" "x86_64-pc-linux-gnu" "$("$kiv" -dumpmachine)"
  expect_equal "-m32 -dumpmachine" "i386-pc-linux-gnu" "$("$kiv" -m32 -dumpmachine)"
  expect_match "--version" '^kiv running clang version 14\.0\.6 \(kiv [0-9.]+, runtime 2\.8\.1\)$' "$("$kiv" --version)"
  out=$("$kiv" -print-search-dirs)
  expect_match "-print-search-dirs" "^install: $1/lib/kiv/bin/\$" "$out"
  expect_match "-print-search-dirs" '^libraries: =(.*:)?/usr/lib/x86_64-linux-gnu/(:|$)' "$out"
  expect_match "-dumpspecs" '^\*machine:$' "$("$kiv" -dumpspecs)"
  check_installed_host_kivxx "$1"
  if ! command -v clang-14 >/dev/null 2>&1 || ! command -v ld.lld-14 >/dev/null 2>&1; then
    echo "note: clang-14 or ld.lld-14 missing; the installed kiv's build not tried"
    return
  fi
  expect_match "-print-prog-name=ld" '/ld\.lld-14$' "$("$kiv" -print-prog-name=ld)"
  expect_equal "-print-file-name=libc.so" "/usr/lib/x86_64-linux-gnu/libc.so" "$("$kiv" -print-file-name=libc.so)"
  printf '#include <stdio.h>\nint main(void) { puts("hello from kiv"); return 0; }\n' >"$work/hello.c"
  mkdir "$work/tmp"
  if ! (cd "$work" && TMPDIR=$work/tmp "$kiv" hello.c -o hello); then
    fail "kiv hello.c -o hello failed"
  else
    expect_equal "the program kiv built" "hello from kiv" "$("$work/hello")"
  fi
  if [ -n "$(ls -A "$work/tmp")" ] || [ -n "$(cd "$work" && ls -A | grep -v -e '^hello' -e '^tmp$')" ]; then
    fail "files left behind: $(ls -A "$work" "$work/tmp")"
  fi
}

# check_installed_host_kivxx ROOT: ROOT/bin/kiv++ is the same driver under
# the name that links C++ programs: it finds the same specs (through its own
# link), and where LLVM's C++ library is installed it builds a C++ program
# that throws, catches and prints, while kiv links no C++ library.
check_installed_host_kivxx() {
  local kivxx=$1/bin/kiv++ work=$1/work-cxx out
  fresh_dir "$work"
  if [ ! -L "$kivxx" ]; then
    fail "$kivxx is not a symbolic link"
    return
  fi
  expect_equal "bin/kiv++ leads to the driver" "$(readlink -f "$1/lib/kiv/bin/kiv")" "$(readlink -f "$kivxx")"
  expect_match "kiv++ -print-search-dirs" "^install: $1/lib/kiv/bin/\$" "$("$kivxx" -print-search-dirs)"
  expect_equal "kiv++ -dumpmachine" "x86_64-pc-linux-gnu" "$("$kivxx" -dumpmachine)"
  if [ ! -e "$1/share/man/man1/kiv++.1.gz" ] && [ ! -e "$1/share/man/man1/kiv++.1" ]; then
    fail "no manual page for kiv++"
  fi
  if ! command -v clang-14 >/dev/null 2>&1 || [ ! -e /usr/lib/llvm-14/include/c++/v1/string ]; then
    echo "note: clang-14 or libc++-14-dev missing; the installed kiv++'s build not tried"
    return
  fi
  cat >"$work/hello.cpp" <<'EOF'
#include <iostream>
#include <stdexcept>
#include <string>
int main() {
  try { throw std::runtime_error("hello from kiv++"); } catch (const std::exception &e) { std::cout << e.what() << '\n'; }
  return 0;
}
EOF
  mkdir "$work/tmp"
  if ! (cd "$work" && TMPDIR=$work/tmp "$kivxx" -O2 hello.cpp -o hello); then
    fail "kiv++ hello.cpp -o hello failed"
  else
    expect_equal "the C++ program kiv++ built" "hello from kiv++" "$("$work/hello")"
  fi
  if (cd "$work" && TMPDIR=$work/tmp "$1/bin/kiv" hello.cpp -o hello-c 2>"$work/tmp-err.txt"); then
    fail "kiv linked a C++ program: it should link no C++ library"
  fi
  rm -f "$work/tmp-err.txt"
  if [ -n "$(ls -A "$work/tmp")" ] || [ -n "$(cd "$work" && ls -A | grep -v -e '^hello' -e '^tmp$')" ]; then
    fail "files left behind: $(ls -A "$work" "$work/tmp")"
  fi
}

finish() {
  if [ "$fail_count" -ne 0 ]; then
    echo "$fail_count check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks what lands where:
# the driver, the manual page, the completion script, the README and the
# example specs files; the stand-in tool chain only when asked for. Then runs
# the installed kiv against the installed tool chain.
# Usage: check_install.sh BUILD_DIR SCRATCH_DIR KIV_INSTALL_TOOLCHAIN [KIV_PATH_STYLE]
# (KIV_PATH_STYLE: vyx, the default, or posix)
set -u
build=$(realpath "$1") scratch=$(realpath -m "$2") toolchain_by_default=$3 path_style=${4:-vyx}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

prefix=$scratch/prefix
fresh_dir "$scratch"

if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi

expect_file "$prefix/bin/kiv" executable
expect_file "$prefix/share/man/man1/kiv.1.gz"
expect_file "$prefix/share/doc/kiv/copyright"
expect_file "$prefix/share/doc/kiv/changelog.gz"
expect_file "$prefix/share/bash-completion/completions/kiv"
expect_file "$prefix/share/doc/kiv/README.md"
expect_file "$prefix/share/doc/kiv/examples/README"
for example in wrap append suffix multilib include; do
  expect_file "$prefix/share/doc/kiv/examples/$example.specs"
done

toolchain=$prefix/lib/kiv/toolchain
case "$toolchain_by_default" in
  ON | on | TRUE | true | 1 | YES | yes) expect_file "$toolchain/cpp" executable ;;
  *)
    if [ -e "$toolchain" ]; then
      fail "the stand-in tool chain was installed by default"
    fi
    # Nothing that could shadow a real tool chain sits anywhere in the prefix.
    for tool in cpp cproper as ld vyxomfld; do
      if [ -n "$(find "$prefix" -name "$tool" -type f)" ]; then
        fail "a program named $tool was installed"
      fi
    done
    if ! cmake --install "$build" --prefix "$prefix" --component toolchain \
        >>"$scratch/install.log" 2>&1; then
      cat "$scratch/install.log" >&2
      fail "cmake --install --component toolchain failed"
    fi
    ;;
esac
for tool in cpp cproper cproperplus cproperobj fproper adx1 ratfor as ld vyxomfld; do
  expect_file "$toolchain/$tool" executable
done
for start_file in crt0.o st/crt0.o mt/crt0.o crt0.obj; do
  expect_file "$toolchain/$start_file"
done
if [ -e "$toolchain/stamp" ]; then
  fail "the tool chain's build stamp was installed"
fi

check_installed_kiv "$prefix" "$toolchain" "$path_style"
finish

#!/usr/bin/env bash
# Builds the Debian package with CPack, checks its metadata and contents,
# unpacks it into a scratch root with dpkg -x and runs the unpacked kiv against
# the stand-in tool chain installed into the same root.
# Then runs lintian on it, which must report no error; lintian is installed
# from the archive when it is missing (scripts/setup.sh). When it cannot be
# installed the lint is left out with a note, unless KIV_REQUIRE_LINTIAN=1
# (as in CI), which makes that a failure.
# Usage: check_deb.sh BUILD_DIR SCRATCH_DIR KIV_INSTALL_TOOLCHAIN [KIV_PATH_STYLE [VERSION]]
# (KIV_PATH_STYLE: vyx, the default, or posix; VERSION: kiv's release, the
# project's version in CMake)
set -u
build=$(realpath "$1") scratch=$(realpath -m "$2") toolchain_by_default=$3 path_style=${4:-vyx}
version=${5:-1.0.0}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

for tool in cpack dpkg dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

fresh_dir "$scratch"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
shopt -s nullglob
packages=("$scratch"/out/kiv_*.deb)
if [ ${#packages[@]} -ne 1 ]; then
  echo "FAIL: expected one kiv_*.deb in $scratch/out, found: ${packages[*]:-none}" >&2
  exit 1
fi
deb=${packages[0]}
arch=$(dpkg --print-architecture)
expect_equal "package file name" "kiv_$version-1_$arch.deb" "$(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
expect_equal "Package" "kiv" "$(field Package)"
expect_equal "Version" "$version-1" "$(field Version)"
expect_equal "Architecture" "$arch" "$(field Architecture)"
expect_equal "Section" "devel" "$(field Section)"
expect_equal "Priority" "optional" "$(field Priority)"
expect_match "Maintainer" '^.+ <[^ ]+@[^ ]+>$' "$(field Maintainer)"
# A kiv linked with shared libraries depends on the C library's package; a
# static one depends on nothing.
if readelf -d "$build/kiv" 2>/dev/null | grep -q NEEDED; then
  expect_match "Depends" 'libc6' "$(field Depends)"
else
  expect_equal "Depends of a static kiv" "" "$(field Depends)"
fi
expect_match "Description" '^compiler driver for the i386-unknown-vyx tool chain' "$(field Description)"
expect_match "Installed-Size" '^[0-9]+$' "$(field Installed-Size)"

# The sixth field is the path (a link's target follows it after "->").
listing=$(dpkg-deb --contents "$deb")
contents=$(printf '%s\n' "$listing" | awk '{print $6}')
expect_match "bin/kiv is a link into kiv's own directory" '^l.* \./usr/bin/kiv -> \.\./lib/kiv/bin/kiv$' "$listing"
for path in ./usr/bin/kiv ./usr/lib/kiv/bin/kiv ./usr/share/man/man1/kiv.1.gz \
    ./usr/share/bash-completion/completions/kiv ./usr/share/doc/kiv/README.md \
    ./usr/share/doc/kiv/copyright ./usr/share/doc/kiv/changelog.gz \
    ./usr/share/doc/kiv/changelog.Debian.gz ./usr/share/doc/kiv/examples/multilib.specs; do
  expect_match "package contents" "^$path\$" "$contents"
done
if [ "$path_style" = posix ]; then
  expect_match "bin/kiv++ is a second link to the driver" '^l.* \./usr/bin/kiv\+\+ -> \.\./lib/kiv/bin/kiv$' "$listing"
fi
case "$toolchain_by_default" in
  ON | on | TRUE | true | 1 | YES | yes) ;;
  *)
    if printf '%s\n' "$contents" | grep -q 'lib/kiv/toolchain'; then
      fail "the package contains the stand-in tool chain"
    fi
    ;;
esac

root=$scratch/root
dpkg -x "$deb" "$root"
expect_file "$root/usr/bin/kiv" executable
# The licence and the project's changelog as they are in the sources.
expect_match "copyright names the licence" '^License: Expat$' "$(cat "$root/usr/share/doc/kiv/copyright")"
expect_equal "changelog.gz" "$(cat "$here/../../CHANGELOG.md")" "$(gzip -dc "$root/usr/share/doc/kiv/changelog.gz")"
expect_match "changelog.Debian.gz" "^kiv \\($version-1\\) " "$(gzip -dc "$root/usr/share/doc/kiv/changelog.Debian.gz")"

if ! command -v lintian >/dev/null; then
  (. "$here/../../scripts/setup.sh" && need_command lintian lintian && install_needed check_deb.sh) \
    >"$scratch/lintian-install.log" 2>&1
fi
if command -v lintian >/dev/null; then
  # --fail-on error: warnings and notes are reported, not failures.
  if ! lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1; then
    cat "$scratch/lintian.log" >&2
    fail "lintian reports errors on $(basename "$deb")"
  fi
elif [ "${KIV_REQUIRE_LINTIAN:-0}" = 1 ]; then
  cat "$scratch/lintian-install.log" >&2
  fail "lintian is missing and could not be installed"
else
  echo "NOTE: lintian could not be installed; the package is not linted" >&2
fi
if [ ! -e "$root/usr/lib/kiv/toolchain/cpp" ]; then
  if ! cmake --install "$build" --prefix "$root/usr" --component toolchain \
      >"$scratch/toolchain.log" 2>&1; then
    cat "$scratch/toolchain.log" >&2
    fail "cmake --install --component toolchain failed"
  fi
fi
check_installed_kiv "$root/usr" "$root/usr/lib/kiv/toolchain" "$path_style"
finish

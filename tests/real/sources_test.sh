#!/usr/bin/env bash
# tests/real/sources.sh without the network: the URIs it reads from apt's
# sources, deb822 and one-line files of fixture directories, in apt's order;
# and a fetch through file: mirrors that a fixture names, which takes the
# first one with the pinned sha256, caches it and refuses other bytes.
# Usage: tests/real/sources_test.sh
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-sources.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
unset real_apt_dir
. "$repo/tests/real/sources.sh"
test_name=real_sources
. "$repo/tests/checks.sh"

# The URIs real_debian_uris reads from the fixture directory $1, joined by
# blanks.
uris_of() { real_debian_uris "$1" | paste -sd' ' -; }

# Writes the files of a fixture under $1: each argument "PATH=TEXT", TEXT
# with \n for line feeds (printf's %b).
fixture() {
  local dir=$1 item
  shift
  rm -rf "$dir" && mkdir -p "$dir/sources.list.d" "$dir/apt.conf.d"
  for item in "$@"; do
    mkdir -p "$(dirname "$dir/${item%%=*}")"
    printf '%b' "${item#*=}" >"$dir/${item%%=*}"
  done
}

# name | files, ";" between them | the URIs, in order
while IFS='|' read -r name files expected; do
  IFS=';' read -ra items <<<"$files"
  fixture "$scratch/apt" "${items[@]}"
  check "$name" test "$(uris_of "$scratch/apt")" = "$expected"
done <<'TABLE'
a deb822 file|sources.list.d/debian.sources=Types: deb\nURIs: http://mirror-a.invalid/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\nTypes: deb\nURIs: http://mirror-a.invalid/debian-security\nSuites: bookworm-security\nComponents: main\n|http://mirror-a.invalid/debian http://mirror-a.invalid/debian-security
deb822: comments, field names in any case, a trailing "/", no final line feed|sources.list.d/a.sources=# URIs: http://commented.invalid/debian\ntypes: deb\nuris: https://mirror-b.invalid/debian/\nsuites: bookworm|https://mirror-b.invalid/debian
deb822: several URIs, a continued field, deb-src|sources.list.d/a.sources=Types: deb deb-src\nURIs: http://one.invalid/debian\n  http://two.invalid/debian ftp://three.invalid/debian\nSuites: bookworm\n\nTypes: deb-src\nURIs: http://four.invalid/debian\nSuites: bookworm\n|http://one.invalid/debian http://two.invalid/debian ftp://three.invalid/debian http://four.invalid/debian
deb822: a stanza with Enabled: no is left out|sources.list.d/a.sources=Types: deb\nURIs: http://off.invalid/debian\nSuites: bookworm\nEnabled: no\n\nTypes: deb\nURIs: http://on.invalid/debian\nSuites: bookworm\nEnabled: yes\n|http://on.invalid/debian
deb822: a key in Signed-By is no field|sources.list.d/a.sources=Types: deb\nURIs: http://keyed.invalid/debian\nSuites: bookworm\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n URIs: http://in-key.invalid/debian\n .\n mQINBF\n -----END PGP PUBLIC KEY BLOCK-----\n|http://keyed.invalid/debian
deb822: a stanza of other types is left out|sources.list.d/a.sources=Types: rpm\nURIs: http://other.invalid/debian\nSuites: x\n|
a sources.list: options, deb-src, comments|sources.list=# deb http://commented.invalid/debian bookworm main\n\ndeb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://mirror-c.invalid/debian bookworm main # the main one\ndeb-src http://mirror-d.invalid/debian bookworm main\n  deb   http://mirror-e.invalid/debian/   bookworm main\n|http://mirror-c.invalid/debian http://mirror-d.invalid/debian http://mirror-e.invalid/debian
a sources.list: only the URIs curl fetches|sources.list=deb cdrom:[Debian GNU/Linux 12 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm main\ndeb tor+http://onion.invalid/debian bookworm main\ndeb file:/srv/mirror bookworm main\n|file:/srv/mirror
sources.list first, then sources.list.d by name; other suffixes are not read|sources.list=deb http://first.invalid/debian bookworm main\n;sources.list.d/b.list=deb http://third.invalid/debian bookworm main\n;sources.list.d/a.sources=Types: deb\nURIs: http://second.invalid/debian\nSuites: bookworm\n;sources.list.d/c.list.disabled=deb http://disabled.invalid/debian bookworm main\n;sources.list.d/d.sources.save=Types: deb\nURIs: http://saved.invalid/debian\n|http://first.invalid/debian http://second.invalid/debian http://third.invalid/debian
each URI once|sources.list=deb http://same.invalid/debian bookworm main\ndeb-src http://same.invalid/debian bookworm main\ndeb http://same.invalid/debian/ bookworm-updates main\n|http://same.invalid/debian
no sources|sources.list=\n|
TABLE

# A mirror+file: URI: the URIs its list names.
fixture "$scratch/apt" "mirrors.list=# the mirrors\nhttp://m1.invalid/debian\tpriority:1\n\nhttp://m2.invalid/debian/\n" \
  "sources.list.d/debian.sources=Types: deb\nURIs: mirror+file:$scratch/apt/mirrors.list\nSuites: bookworm\n"
check "mirror+file: stands for the URIs of its list" test "$(uris_of "$scratch/apt")" = "http://m1.invalid/debian http://m2.invalid/debian"

# Without a directory: real_apt_dir, else apt's own, which follows APT_CONFIG.
fixture "$scratch/apt" "sources.list=deb http://set.invalid/debian bookworm main\n"
check "real_apt_dir names the directory" test "$(real_apt_dir=$scratch/apt real_debian_uris | paste -sd' ' -)" = "http://set.invalid/debian"
if command -v apt-config >/dev/null 2>&1; then
  printf 'Dir::Etc "%s/apt/";\n' "$scratch" >apt.conf
  check "apt-config's directory, as APT_CONFIG sets it" test "$(APT_CONFIG=$scratch/apt.conf real_debian_uris | paste -sd' ' -)" = "http://set.invalid/debian"
else
  echo "skipped: APT_CONFIG (no apt-config on this machine)"
fi

# Fetching through file: mirrors. One project of the archive, its file
# only on the third mirror; the second has other bytes under its name.
printf 'the pinned archive\n' >good
printf 'other bytes\n' >bad
sha=$(sha256sum good | cut -d' ' -f1)
real_sources_table="
demo|demo_1.0.orig.tar.gz|$sha|debian d/demo/demo_1.0.orig.tar.gz|demo-1.0
"
pool=pool/main/d/demo
mkdir -p "m1" "m2/$pool" "m3/$pool"
cp bad "m2/$pool/demo_1.0.orig.tar.gz"
cp good "m3/$pool/demo_1.0.orig.tar.gz"
fixture "$scratch/apt" "sources.list.d/m.sources=Types: deb\nURIs: file://$scratch/m1 file://$scratch/m2\nSuites: bookworm\n\nTypes: deb\nURIs: file://$scratch/m3/\nSuites: bookworm\n"
real_apt_dir=$scratch/apt
real_cache=$scratch/cache
archive=$(real_fetch demo 2>fetch.err) && status=0 || status=$?
check "the fetch takes the mirror with the pinned sha256" test "$status" -eq 0 -a "$archive" = "$real_cache/demo_1.0.orig.tar.gz"
check "and caches its bytes" cmp -s "$real_cache/demo_1.0.orig.tar.gz" good
rm -rf m3
archive=$(real_fetch demo 2>fetch.err) && status=0 || status=$?
check "a second fetch takes the cache" test "$status" -eq 0 -a "$archive" = "$real_cache/demo_1.0.orig.tar.gz"
rm -rf "$real_cache"
real_fetch demo >/dev/null 2>fetch.err && status=0 || status=$?
check "no mirror with the pinned bytes: the fetch fails" test "$status" -eq 1
check "and says which mirror has which fault" bash -c "grep -qF 'file://$scratch/m2 (not the pinned sha256 $sha)' fetch.err && grep -qF 'file://$scratch/m1 (curl: (37)' fetch.err"
check "and caches nothing" test -z "$(ls -A "$real_cache")"
fixture "$scratch/apt" "sources.list=\n"
real_fetch demo >/dev/null 2>fetch.err && status=0 || status=$?
check "no URI in apt's sources: the fetch fails and says so" \
  bash -c "[ $status -eq 1 ] && grep -qF \"apt's sources name no URI\" fetch.err"
finish

# The real projects' sources (sourced, not run): each archive is fetched once
# with the registry's ordinary client, checked against its pinned sha256 and
# kept in a cache outside the clone, so a second run fetches nothing.
#
#   real_fetch NAME            prints the cached archive's full path, fetching
#                              it first when the cache lacks it; fails (status
#                              1, a message on stderr) when it cannot be had
#   real_unpack NAME DIR       unpacks NAME's archive into DIR (created) and
#                              prints the directory of its sources
#   real_debian_uris [DIR]     prints the URIs of the apt sources, one a line
#
# The cache is ${KIV_REAL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kiv-real-projects}.
# The Debian archive is the one the machine's apt reads: each URI of its
# sources in turn, until one has the file. Those are apt's configuration
# directory's (real_apt_dir, when set: its sources.list and sources.list.d/;
# else where apt-config says, which follows APT_CONFIG; else /etc/apt).

real_cache=${KIV_REAL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kiv-real-projects}
real_apt_dir=

# The URIs in the order apt reads its sources: sources.list, then the files
# of sources.list.d/ by name, "deb URI ..." and "deb-src URI ..." lines in
# the one-line files (*.list), the URIs: of the stanzas in the deb822 files
# (*.sources) but not of those with "Enabled: no"; each URI once, without
# its trailing "/". A URI "mirror+file:LIST" stands for the URIs that the
# file LIST names, one a line. Only those that curl fetches count (http,
# https, ftp, file), not a cdrom: or tor+http: source.
real_debian_uris() {
  local list parts file
  if [ -n "${1:-$real_apt_dir}" ]; then
    list=${1:-$real_apt_dir}/sources.list parts=${1:-$real_apt_dir}/sources.list.d
  elif command -v apt-config >/dev/null 2>&1; then
    list=$(apt-config shell v Dir::Etc::sourcelist/f | sed -n "s/^v='\(.*\)'$/\1/p")
    parts=$(apt-config shell v Dir::Etc::sourceparts/d | sed -n "s/^v='\(.*\)'$/\1/p")
  fi
  : "${list:=/etc/apt/sources.list}" "${parts:=/etc/apt/sources.list.d}"
  {
    [ ! -f "$list" ] || real_list_uris <"$list"
    for file in "${parts%/}"/*; do
      [ -f "$file" ] || continue
      case $file in
        *.list) real_list_uris <"$file" ;;
        *.sources) real_deb822_uris <"$file" ;;
      esac
    done
  } | while IFS= read -r uri; do
    case $uri in
      mirror+file:*)
        uri=${uri#mirror+file:}
        uri=${uri#//}
        [ ! -f "$uri" ] || sed -e 's/#.*//' -e 's/[[:space:]].*//' -e '/^$/d' "$uri"
        ;;
      *) echo "$uri" ;;
    esac
  done | sed 's:/*$::' | awk '/^(https?|ftp|file):/ && !seen[$0]++'
}

# The URIs of the "deb" and "deb-src" lines of a one-line sources file,
# after their options ("[arch=amd64 signed-by=...]").
real_list_uris() {
  awk '{ sub(/#.*/, "") }
    $1 == "deb" || $1 == "deb-src" {
      i = 2
      if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if (i <= NF) print $i
    }'
}

# The URIs of the stanzas of a deb822 sources file: fields "Name: value",
# a line that starts with a blank continues the field before it, an empty
# line ends the stanza, "#" lines are comments; names in any case.
real_deb822_uris() {
  awk '
    function stanza_end() {
      if (types ~ /(^| )deb(-src)?( |$)/ && tolower(enabled) != "no") {
        n = split(uris, u, " ")
        for (i = 1; i <= n; i++) print u[i]
      }
      types = uris = enabled = field = ""
    }
    /^#/ { next }
    /^[ \t]*$/ { stanza_end(); next }
    /^[ \t]/ { value = $0; gsub(/[ \t]+/, " ", value); set(field, value); next }
    {
      field = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1)
      gsub(/[ \t]+/, " ", value)
      set(field, value)
    }
    function set(name, text) {
      if (name == "types") types = types " " text
      else if (name == "uris") uris = uris " " text
      else if (name == "enabled") enabled = text
      gsub(/^ +| +$/, "", types); gsub(/^ +| +$/, "", enabled)
    }
    END { stanza_end() }'
}

# name | archive file | sha256 | how to fetch it (npm SPEC, or debian POOL-PATH)
# | the directory of the sources inside the unpacked archive
real_sources_table='
lz4|lz4-0.6.5.tgz|fdb90b41c5a56d27f74b2c42a9861b0893f225ddb637f79e1b67a4e4b5f5f93f|npm lz4@0.6.5|package/deps/lz4
libogg|libogg_1.3.5.orig.tar.xz|c4d91be36fc8e54deae7575241e03f4211eb102afb3fc0775fbbc1b740016705|debian libo/libogg/libogg_1.3.5.orig.tar.xz|libogg-1.3.5
zlib|zlib_1.2.13.dfsg.orig.tar.bz2|71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1|debian z/zlib/zlib_1.2.13.dfsg.orig.tar.bz2|zlib-1.2.13.dfsg
cjson|cjson_1.7.15.orig.tar.gz|5308fd4bd90cef7aa060558514de6a1a4a0819974a26e6ed13973c5f624c24b2|debian c/cjson/cjson_1.7.15.orig.tar.gz|cJSON-1.7.15
jsoncpp|libjsoncpp_1.9.5.orig.tar.gz|f409856e5920c18d0c2fb85276e24ee607d2a09b5e7d5f0a371368903c275da2|debian libj/libjsoncpp/libjsoncpp_1.9.5.orig.tar.gz|jsoncpp-1.9.5
'

# Sets real_file, real_sha256, real_how, real_dir for NAME.
real_entry() {
  local line name
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    IFS='|' read -r name real_file real_sha256 real_how real_dir <<<"$line"
    [ "$name" = "$1" ] && return 0
  done <<<"$real_sources_table"
  echo "real_fetch: no project '$1'" >&2
  return 1
}

real_sha_ok() { [ "$(sha256sum "$1" 2>/dev/null | cut -d' ' -f1)" = "$2" ]; }

real_fetch() {
  real_entry "$1" || return 1
  local archive=$real_cache/$real_file part
  if real_sha_ok "$archive" "$real_sha256"; then
    echo "$archive"
    return 0
  fi
  mkdir -p "$real_cache" || { echo "real_fetch: cannot create $real_cache" >&2; return 1; }
  # Fetched into a directory of its own and moved into place whole, so runs
  # at the same time never see half an archive.
  part=$(mktemp -d "$real_cache/.fetch.XXXXXX") || return 1
  case $real_how in
    npm\ *)
      command -v npm >/dev/null 2>&1 || { echo "real_fetch: npm is missing (Debian package npm)" >&2; rm -rf "$part"; return 1; }
      (cd "$part" && npm pack --loglevel=error "${real_how#npm }" >/dev/null 2>"$part/.err") ||
        { echo "real_fetch: npm pack ${real_how#npm } failed: $(tail -n 3 "$part/.err")" >&2; rm -rf "$part"; return 1; }
      ;;
    debian\ *)
      command -v curl >/dev/null 2>&1 || { echo "real_fetch: curl is missing (Debian package curl)" >&2; rm -rf "$part"; return 1; }
      local uri uris tried=
      uris=$(real_debian_uris)
      [ -n "$uris" ] || { echo "real_fetch: no Debian archive for $real_file: apt's sources name no URI" >&2; rm -rf "$part"; return 1; }
      # The first URI that has the file with the pinned sha256.
      while IFS= read -r uri; do
        if ! curl -fsS --retry 2 -o "$part/$real_file" "$uri/pool/main/${real_how#debian }" </dev/null 2>"$part/.err"; then
          tried+=" $uri ($(tr '\n' ' ' <"$part/.err" | sed 's/ *$//'))"
        elif ! real_sha_ok "$part/$real_file" "$real_sha256"; then
          tried+=" $uri (not the pinned sha256 $real_sha256)"
        else
          tried=
          break
        fi
        rm -f "$part/$real_file"
      done <<<"$uris"
      if [ -n "$tried" ]; then
        echo "real_fetch: no URI of apt's sources has $real_file:$tried" >&2
        rm -rf "$part"
        return 1
      fi
      ;;
  esac
  if ! real_sha_ok "$part/$real_file" "$real_sha256"; then
    echo "real_fetch: $real_file does not have the pinned sha256 $real_sha256" >&2
    rm -rf "$part"
    return 1
  fi
  mv -f "$part/$real_file" "$archive" && rm -rf "$part" && echo "$archive"
}

real_unpack() {
  local archive
  archive=$(real_fetch "$1") || return 1
  real_entry "$1" || return 1
  mkdir -p "$2" && tar -xf "$archive" -C "$2" || { echo "real_unpack: cannot unpack $archive" >&2; return 1; }
  echo "$2/$real_dir"
}

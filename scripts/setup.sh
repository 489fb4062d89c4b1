# Set-up shared by the demo and the test command (sourced, not run): installs
# the Debian packages this machine lacks, then configures and builds a build
# directory, keeping the output of each step out of sight unless it fails.
#
#   need_command COMMAND PACKAGE   PACKAGE is needed when COMMAND is missing
#   need_file FILE PACKAGE         PACKAGE is needed when FILE is missing
#   need_cxx_compiler              g++ when there is no C++ compiler
#   install_needed WHO             installs what the calls above found missing
#   build_kiv WHO BUILD_DIR [CMAKE_ARGUMENT...] [-- TARGET...]
#                                  configures (with Ninja, for a new directory)
#                                  and builds; sets kiv_build to its full path
# WHO names the caller in every message.

setup_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
setup_packages=()

need_command() {
  command -v "$1" >/dev/null 2>&1 || setup_packages+=("$2")
}

need_file() {
  [ -e "$1" ] || setup_packages+=("$2")
}

# CMake takes $CXX when it is set (and says so when that is missing), else
# the first of c++ and g++ it finds.
need_cxx_compiler() {
  [ -n "${CXX:-}" ] && return 0
  command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || setup_packages+=(g++)
}

setup_fail() { # setup_fail WHO MESSAGE...
  local who=$1
  shift
  printf '%s: %s\n' "$who" "$*" >&2
  exit 1
}

install_needed() {
  local who=$1 packages=() package sudo=()
  for package in "${setup_packages[@]}"; do
    case " ${packages[*]} " in *" $package "*) ;; *) packages+=("$package") ;; esac
  done
  [ ${#packages[@]} -eq 0 ] && return 0
  command -v apt-get >/dev/null 2>&1 ||
    setup_fail "$who" "missing: ${packages[*]} (Debian package names); install them, then run this again"
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 ||
      setup_fail "$who" "missing: ${packages[*]}; not root and no sudo to install them: as root, run apt-get install ${packages[*]}"
    sudo=(sudo)
    # With no terminal to ask for a password on, fail rather than wait.
    [ -t 0 ] || sudo+=(-n)
  fi
  echo "$who: installing ${packages[*]}"
  local output
  if ! output=$("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq 2>&1 &&
                "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" 2>&1); then
    printf '%s\n' "$output" >&2
    setup_fail "$who" "could not install ${packages[*]}"
  fi
  setup_packages=()
}

build_kiv() {
  local who=$1 dir=$2 configure=() targets=() output
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  # A directory configured before keeps its generator.
  [ -f "$dir/CMakeCache.txt" ] || configure=(-G Ninja "${configure[@]}")
  mkdir -p "$dir"
  kiv_build=$(cd "$dir" && pwd)
  echo "$who: configuring and building $kiv_build"
  if ! output=$(cmake -S "$setup_repo" -B "$kiv_build" "${configure[@]}" 2>&1); then
    printf '%s\n' "$output" >&2
    setup_fail "$who" "configuring $kiv_build failed"
  fi
  # Of the configure step, only what is not routine: warnings, and whether
  # the tests are built.
  printf '%s\n' "$output" | grep -e '^-- GoogleTest' -e '^CMake Warning' || true
  if ! output=$(cmake --build "$kiv_build" ${targets[@]+--target "${targets[@]}"} 2>&1); then
    printf '%s\n' "$output" >&2
    setup_fail "$who" "building in $kiv_build failed"
  fi
}

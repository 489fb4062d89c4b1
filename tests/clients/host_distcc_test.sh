#!/usr/bin/env bash
# The installed kiv for this machine under distcc, across two distccd
# servers on loopback addresses of their own (127.0.0.2 and 127.0.0.3; two
# ports of 127.0.0.1 where those cannot be bound), each with its own copy of
# the installation and its own log. `make -j8 CC="distcc kiv"` builds the
# example project: both servers compile, every compile ran on a server, the
# program runs, and the objects equal those of a local build byte for byte
# (-g0). With -g they differ in the debug information alone (the server's
# directory, the columns of the preprocessed text, the sources' checksums
# that a preprocessed input cannot give): stripped of it they are the same.
# A failing compile comes back with its message and status. The servers are
# stopped on exit, whatever happens.
# Usage: tests/clients/host_distcc_test.sh [POSIX_BUILD_DIR]
test_name=host_distcc_test
source "$(dirname "$0")/host_common.sh"
need_command distcc distcc
need_command distccd distcc
need_command make make
need_command ar binutils
need_command llvm-objcopy-14 llvm-14
project=$repo/examples/make-project

# The servers' side, as on other machines: the installation copied to a
# directory of its own, which the unprivileged user distccd changes to can
# read; per server a log and a TMPDIR it can write. DISTCC_CMDLIST maps the
# "kiv" of a job to the servers' kiv and refuses every other command.
servers=$scratch/servers
mkdir -p "$servers"
cp -R "$prefix" "$servers/prefix"
echo "$servers/prefix/bin/kiv" >"$servers/commands.allow"
chmod -R a+rX "$servers"

server_pids=()
stop_servers() {
  local pid
  for pid in "${server_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    # distccd leads a process group of its own: its workers go with it.
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  server_pids=()
}
on_exit stop_servers

# start_server NAME ADDRESS PORT: 0 once distccd listens there.
start_server() {
  local dir=$servers/$1 pid
  rm -rf "$dir"
  mkdir -p "$dir"
  install -d -m 1777 "$dir/tmp"
  : >"$dir/distccd.log"
  chmod 666 "$dir/distccd.log"
  env -i PATH=/usr/bin:/bin TMPDIR="$dir/tmp" DISTCC_CMDLIST="$servers/commands.allow" \
    distccd --daemon --no-detach --listen "$2" --allow 127.0.0.0/8 --port "$3" \
    --jobs 4 --log-file "$dir/distccd.log" --log-level=info --user nobody &
  pid=$!
  for _ in $(seq 100); do
    if grep -q "listening on $2:$3" "$dir/distccd.log"; then
      server_pids+=("$pid")
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null || true
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 1
}

# Two addresses of their own, else two ports of 127.0.0.1.
hosts=
for _ in 1 2 3 4 5 6 7 8; do
  port=$((20000 + RANDOM % 40000))
  if start_server a 127.0.0.2 "$port"; then
    if start_server b 127.0.0.3 "$port"; then hosts="127.0.0.2:$port 127.0.0.3:$port"; break; fi
    stop_servers
  fi
  if start_server a 127.0.0.1 "$port"; then
    if start_server b 127.0.0.1 "$((port + 1))"; then hosts="127.0.0.1:$port 127.0.0.1:$((port + 1))"; break; fi
    stop_servers
  fi
done
if [ -z "$hosts" ]; then
  cat "$servers"/*/distccd.log >&2 2>/dev/null || true
  fatal "the two distccd servers did not start"
fi
echo "distccd servers: $hosts"

# The client: the installed kiv preprocesses; no falling back to a local
# compile; each compile on a randomly chosen server (with 8 at once both are
# busy in any case); a state directory of its own.
set -- $hosts
export DISTCC_HOSTS="--randomize $1/4 $2/4"
export DISTCC_FALLBACK=0
export DISTCC_BACKOFF_PERIOD=0
export DISTCC_DIR=$scratch/distcc-client
mkdir "$DISTCC_DIR"
unset DISTCC_VERBOSE DISTCC_LOG DISTCC_SAVE_TEMPS DISTCC_POTENTIAL_HOSTS

compiles_on() { grep -c "COMPILE_OK" "$servers/$1/distccd.log" || true; }
servers_tmp_empty() { [ -z "$(ls -A "$servers/a/tmp")" ] && [ -z "$(ls -A "$servers/b/tmp")" ]; }
make_quietly() { make "$@" >make.out 2>&1 || { cat make.out; return 1; }; }
# same_objects DIR1 DIR2 [FILTER]: every object of the project, the same in
# both (after FILTER, a command taking IN OUT, when given).
same_objects() {
  local stem bad=
  for stem in $all_stems; do
    if [ -n "${3:-}" ]; then
      $3 "$1/$stem.o" "$scratch/one.o" && $3 "$2/$stem.o" "$scratch/two.o" &&
        cmp -s "$scratch/one.o" "$scratch/two.o" || bad+=" $stem.o"
    else
      cmp -s "$1/$stem.o" "$2/$stem.o" || bad+=" $stem.o"
    fi
  done
  [ -z "$bad" ] || { echo "differ:$bad"; return 1; }
}
strip_debug() { llvm-objcopy-14 --strip-debug "$1" "$2"; }

# flags | how the objects compare | filter
while IFS='|' read -r flags how filter; do
  echo "== make -j8 CC=\"distcc kiv\" CFLAGS=\"$flags\""
  copy_project distributed
  copy_project local
  before_a=$(compiles_on a) before_b=$(compiles_on b)
  (cd "$scratch/distributed" && make_quietly -j8 CC="distcc kiv" CFLAGS="$flags" LDFLAGS=-lm) &&
    status=0 || status=$?
  check "$flags: make builds the project through distcc" test "$status" -eq 0
  done_a=$(($(compiles_on a) - before_a)) done_b=$(($(compiles_on b) - before_b))
  check "$flags: both servers compiled ($done_a and $done_b of 8)" test "$done_a" -gt 0 -a "$done_b" -gt 0
  check "$flags: all eight compiles ran on the servers" test $((done_a + done_b)) = 8
  check "$flags: the program runs" \
    test "$(printf '1 2 3 4\n' | "$scratch/distributed/stats.exe" | sed -n 's/^mean *//p')" = 2.500
  check "$flags: the dependency files were written on the client" \
    test "$(cat "$scratch/distributed/main.d")" = "main.o: main.c include/io.h include/sample.h include/stats.h"
  (cd "$scratch/local" && make_quietly -j8 CC=kiv CFLAGS="$flags" LDFLAGS=-lm) && status=0 || status=$?
  check "$flags: the local build succeeds" test "$status" -eq 0
  check "$flags: the objects equal the local build's $how" same_objects "$scratch/local" "$scratch/distributed" $filter
done <<'TABLE'
-g0|byte for byte|
-O2 -g|without their debug information|strip_debug
TABLE
check "nothing left in the client's TMPDIR" tmpdir_is_empty
check "nothing left in the servers' TMPDIRs" servers_tmp_empty

echo "== a failing compile on a server"
mkdir "$scratch/bad" && cd "$scratch/bad"
printf 'int f(void) { return undeclared; }\n' >bad.c
errors_logged() { cat "$servers"/*/distccd.log | grep -c COMPILE_ERROR || true; }
before=$(errors_logged)
distcc kiv -c bad.c >bad.out 2>&1 && status=0 || status=$?
check "kiv's status 1 comes back" test "$status" = 1
check "the compiler's message comes back" grep -q "bad.c:1:.*error: use of undeclared identifier 'undeclared'" bad.out
check "no object" test ! -e bad.o
check "a server's log shows the failure" \
  test $(($(errors_logged) - before)) = 1
check "nothing left in the servers' TMPDIRs" servers_tmp_empty

stopped="${server_pids[*]}"
stop_servers
check "the servers are stopped" bash -c "for pid in $stopped; do ! kill -0 \$pid 2>/dev/null || exit 1; done"
finish

#!/usr/bin/env bash
# kiv under distcc: a distccd started here on 127.0.0.1 (an unprivileged
# port, clients from loopback only) with its own copy of kiv and the stand-in
# tool chain compiles `distcc kiv -c x.c` for a client pointed at it by
# DISTCC_HOSTS, and `make -j8 CC="distcc kiv"` builds the example project
# through it. The server is stopped on exit, whatever happens.
# Usage: tests/clients/distcc_test.sh [BUILD_DIR]
test_name=distcc_test
source "$(dirname "$0")/common.sh"
need_command distcc distcc
need_command distccd distcc
need_command make make
need_command ar binutils

# The server side, as on another machine: kiv and the tool chain installed in
# a directory of its own, which the server's unprivileged user (distccd run
# by root changes to one) can read; a log, a tool-chain log and a TMPDIR it
# can write. DISTCC_CMDLIST is the server's list of allowed compilers: it
# maps the "kiv" of a job to this kiv and refuses every other command.
chmod 755 "$scratch"
server=$scratch/server
mkdir -p "$server/bin"
cp "$kiv" "$server/bin/kiv"
cp -R "$toolchain" "$server/toolchain"
install -d -m 1777 "$server/tmp" "$server/logs"
: >"$server/logs/distccd.log"
: >"$server/logs/tools.log"
chmod 666 "$server/logs/distccd.log" "$server/logs/tools.log"
echo "$server/bin/kiv" >"$server/commands.allow"
chmod -R a+rX "$server"

server_pid=
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
  # distccd leads a process group of its own: its workers go with it.
  kill -KILL -- "-$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}
on_exit stop_server

start_server() { # start_server PORT: 0 once it listens there
  : >"$server/logs/distccd.log"
  env -i PATH=/usr/bin:/bin TMPDIR="$server/tmp" KIV_EXEC_PREFIX="$server/toolchain/" \
    KIV_TOOL_LOG="$server/logs/tools.log" DISTCC_CMDLIST="$server/commands.allow" \
    distccd --daemon --no-detach --listen 127.0.0.1 --allow 127.0.0.1 --port "$1" \
    --jobs 8 --log-file "$server/logs/distccd.log" --log-level=info --user nobody &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q "listening on 127.0.0.1:$1" "$server/logs/distccd.log" && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  stop_server
  return 1
}

port=
for _ in 1 2 3 4 5 6 7 8; do
  candidate=$((20000 + RANDOM % 40000))
  if start_server "$candidate"; then port=$candidate; break; fi
done
if [ -z "$port" ]; then
  echo "$test_name: distccd did not start on 127.0.0.1; its log:" >&2
  cat "$server/logs/distccd.log" >&2
  exit 1
fi
echo "distccd listens on 127.0.0.1:$port (pid $server_pid)"

# The client: this build's kiv for the local preprocessing, no falling back
# to a local compilation, a state directory of its own.
export DISTCC_HOSTS="127.0.0.1:$port/8"
export DISTCC_FALLBACK=0
# A failed compilation would otherwise keep the only host out of use for a
# minute.
export DISTCC_BACKOFF_PERIOD=0
export DISTCC_DIR=$scratch/distcc-client
mkdir "$DISTCC_DIR"
export KIV_TOOL_LOG=$scratch/client-tools.log
unset DISTCC_VERBOSE DISTCC_LOG DISTCC_SAVE_TEMPS DISTCC_POTENTIAL_HOSTS
: >"$KIV_TOOL_LOG"

# Which tool of which side saw NAME: the tool names in a log, in order.
tools_in() { cut -f1 "$1" | tr '\n' ' ' | sed 's/ $//'; }
server_log_has() { grep -q -- "$1" "$server/logs/distccd.log"; }
server_tmp_is_empty() { [ -z "$(ls -A "$server/tmp")" ]; }
both_tmpdirs_empty() { tmpdir_is_empty && server_tmp_is_empty; }

mkdir "$scratch/one" && cd "$scratch/one"
printf '#include "x.h"\nint answer(void) { return ANSWER; }\n' >x.c
printf '#define ANSWER 42\n' >x.h

echo "== distcc kiv -c x.c"
check "distcc kiv -c x.c succeeds" distcc kiv -c x.c
check "the object arrived, made from x.c and x.h" \
  bash -c 'head -n 1 x.o | grep -qx "#kiv:object" && grep -qx "# 1 \"x.c\"" x.o && grep -qx "#define ANSWER 42" x.o'
check "the server's log shows the job done there" server_log_has "COMPILE_OK .* $server/bin/kiv x.c"
check "the server's log shows the object sent back" server_log_has "compile from x.c to x.o"
check "the client preprocessed only" test "$(tools_in "$KIV_TOOL_LOG")" = cpp
check "the server compiled and assembled" test "$(tools_in "$server/logs/tools.log")" = "cproper as"
check "the server's kiv compiled the preprocessed text it was sent" \
  grep -q "^cproper	[^	]*	..	0	$server/tmp/distccd_[^	]*\.i	" "$server/logs/tools.log"
check "-o: distcc kiv -c x.c -o y.o" bash -c 'distcc kiv -c x.c -o y.o && cmp -s x.o y.o'
check "nothing left in either TMPDIR" both_tmpdirs_empty

echo "== make -j8 CC=\"distcc kiv\""
copy_project work
cd "$scratch/work"
: >"$server/logs/tools.log"
: >"$KIV_TOOL_LOG"
jobs_done() { grep -c "COMPILE_OK" "$server/logs/distccd.log" || true; }
jobs_before=$(jobs_done)
make_quietly() { make "$@" >make.out 2>&1; }
check "make -j8 builds the project through distccd" make_quietly -j8 CC="distcc kiv"
[ "$failed" -eq 0 ] || cat make.out
check "eight compilations done by the server" \
  test "$(($(jobs_done) - jobs_before))" = 8
bad=
for stem in $all_stems; do
  object_is_from "$stem.o" "$stem.c" || bad+=" $stem.o"
  server_log_has "COMPILE_OK .* $stem.c" || bad+=" $stem.c(not on the server)"
done
check "every object came from the server, made from its own source${bad:+ (not:$bad)}" test -z "$bad"
check "the dependency files were written on the client" \
  test "$(cat main.d)" = "main.o: main.c include/io.h include/sample.h include/stats.h"
check "library and program were made on the client" \
  bash -c 'test "$(ar t libstats.a | wc -l)" = 4 && grep -qx "library libstats.a" stats.exe && grep -q "^ld	" "$KIV_TOOL_LOG"'
check "no compiler proper ran on the client" bash -c '! cut -f1 "$KIV_TOOL_LOG" | grep -qx "cproper\|as"'
check "after make the tree is up to date" make -q CC="distcc kiv"
check "nothing left in either TMPDIR" both_tmpdirs_empty

echo "== a failing compilation on the server"
cd "$scratch/one"
printf 'int f(void);\n#pragma kiv_syntax_error\n' >bad.c
distcc kiv -c bad.c >bad.out 2>&1 && status=0 || status=$?
check "kiv's status 1 comes back" test "$status" = 1
check "the compiler's message comes back" grep -qx "bad.c:2: syntax error" bad.out
check "no object" test ! -e bad.o
check "the server's log shows the failure" server_log_has "COMPILE_ERROR"
check "nothing left in the server's TMPDIR" server_tmp_is_empty

stopped_pid=$server_pid
stop_server
check "the server is stopped" bash -c "! kill -0 $stopped_pid 2>/dev/null && ! exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null
finish

#!/usr/bin/env bash
# kiv under make -j with KIV_JOBS: kiv takes make's job slots (one token for
# every input it runs beyond its first), so that make -j4 with two kiv
# recipes of many inputs each never has more than four tools running at
# once, and make ends with every token back, whether kiv succeeds, an input
# fails, a tool dies by a signal or kiv itself is killed. A recipe line
# without "+" (make closes the descriptors but leaves them named) makes kiv
# compile one input at a time, with one warning.
# Usage: tests/clients/jobserver_test.sh [BUILD_DIR]
test_name=jobserver_test
source "$(dirname "$0")/common.sh"
need_command make make

mkdir "$scratch/work"
cd "$scratch/work"
for group in a b; do
  for i in $(seq 1 10); do echo "int ${group}$i;" >"${group}$i.c"; done
done
# The recipes start kiv on a line marked "+": make hands the jobserver's
# descriptors only to such lines (make 4.4's FIFO reaches every line).
cat >Makefile <<'MAKE'
all: a b
a:
	+@sh -c 'echo $$$$ >kiv-a.pid; exec kiv -c a*.c'
b:
	+@sh -c 'echo $$$$ >kiv-b.pid; exec kiv -c b*.c'
MAKE

# The most tools running at the same moment, from KIV_TOOL_TIMES.
most_at_once() {
  awk '{ print $2, 1; print $3, -1 }' "$1" | sort -n -k1,1 -k2,2 |
    awk '{ n += $2; if (n > most) most = n } END { print most + 0 }'
}
tokens_all_back() { ! grep -q "INTERNAL" make.out; }
objects() { ls ./*.o 2>/dev/null | wc -l; }

export KIV_JOBS=auto KIV_TOOL_SLEEP=cproper:150

echo "== make -j4, two recipes of ten inputs each"
rm -f times.log
check "make -j4 succeeds" env KIV_TOOL_TIMES="$PWD/times.log" bash -c 'make -j4 >make.out 2>&1'
check "every input compiled" test "$(objects)" = 20
most=$(most_at_once times.log)
check "at most 4 tools at once (saw $most)" test "$most" -le 4
check "kiv ran inputs at once within its slots (saw $most)" test "$most" -ge 3
check "make ends with all its tokens" tokens_all_back
check "nothing left in TMPDIR" tmpdir_is_empty

echo "== make -j2: fewer slots, fewer at once"
rm -f ./*.o times.log
check "make -j2 succeeds" env KIV_TOOL_TIMES="$PWD/times.log" bash -c 'make -j2 >make.out 2>&1'
most=$(most_at_once times.log)
check "at most 2 tools at once (saw $most)" test "$most" -le 2
check "make ends with all its tokens" tokens_all_back

echo "== a failing input, a tool killed by a signal"
rm -f ./*.o
echo '#pragma kiv_syntax_error' >>a3.c
check "make -k -j4 fails with the failing input" bash -c '! make -k -j4 >make.out 2>&1'
check "the other recipe's inputs all compiled" test "$(ls b*.o | wc -l)" = 10
check "make ends with all its tokens after a failed input" tokens_all_back
sed -i '/kiv_syntax_error/d' a3.c
rm -f ./*.o
check "make -k -j4 fails when a tool dies" bash -c '! KIV_TOOL_SIGNAL=cproper:11 make -k -j4 >make.out 2>&1'
check "kiv reports the fatal signal" grep -q "got fatal signal 11" make.out
check "make ends with all its tokens after a fatal error" tokens_all_back
check "nothing left in TMPDIR" tmpdir_is_empty

echo "== both kiv processes killed while their inputs run"
rm -f ./*.o ./*.pid tools.log
KIV_TOOL_SLEEP=cproper:3000 KIV_TOOL_LOG=$PWD/tools.log make -k -j4 >make.out 2>&1 &
make_pid=$!
for _ in $(seq 1 200); do
  [ -s kiv-a.pid ] && [ -s kiv-b.pid ] && [ "$(grep -c '^cproper' tools.log 2>/dev/null)" -ge 4 ] && break
  sleep 0.05
done
kill -TERM "$(cat kiv-a.pid)" "$(cat kiv-b.pid)"
wait "$make_pid" || true
check "make ends with all its tokens after kiv was killed" tokens_all_back
check "nothing left in TMPDIR" tmpdir_is_empty

echo "== recipes without '+': make closes the jobserver's descriptors but names them"
cat >Makefile.plain <<'MAKE'
all: a b
a:
	@kiv -c a*.c 2>kiv-a.err
b:
	@kiv -c b*.c 2>kiv-b.err
MAKE
rm -f ./*.o times.log
check "make -j2 succeeds" env KIV_TOOL_TIMES="$PWD/times.log" bash -c 'make -j2 -f Makefile.plain >make.out 2>&1'
check "every input compiled" test "$(objects)" = 20
most=$(most_at_once times.log)
check "each kiv compiles one input at a time: at most 2 tools at once (saw $most)" test "$most" -le 2
warning="kiv: Warning: jobserver unavailable: compiling one input at a time; add '+' to the make rule"
for side in a b; do
  check "kiv says so once ($side)" test "$(cat kiv-$side.err)" = "$warning"
done

echo "== a jobserver that cannot be used: one input at a time, said once"
check "descriptors that are not make's" bash -c \
  'MAKEFLAGS="-j4 --jobserver-auth=7,8" kiv -c a1.c a2.c 2>err.out && test "$(cat err.out)" = "$0"' "$warning"
check "a FIFO that does not exist" bash -c \
  'MAKEFLAGS="-j4 --jobserver-auth=fifo:$PWD/nosuch" kiv -c a1.c a2.c 2>err.out && test "$(cat err.out)" = "$0"' "$warning"
check "a MAKEFLAGS without a jobserver says nothing" bash -c \
  'MAKEFLAGS="-k" kiv -c a1.c a2.c 2>err.out && ! test -s err.out'

finish

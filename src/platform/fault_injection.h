// Failures on purpose, for tests only: the system calls whose failures the
// driver must handle can be told to fail, by number, with a chosen error
// code, so that every error branch above them is reachable from a unit test.
// The product never calls these; until a test does, every call goes straight
// to the system (one indirect call, nothing counted).
//
//   fail_system_call(CALL_PIPE, 2, EMFILE);  // the second pipe from now fails
//   ...
//   reset_system_calls();                    // everything real again
#pragma once

enum SystemCall {
  CALL_OPEN,     // opening a file (text reads, reserved names, the random source)
  CALL_READ,     // reading a file, a token from make's jobserver
  CALL_WRITE,    // giving a token back to make's jobserver
  CALL_POLL,     // waiting for a token or a program's end
  CALL_UNLINK,   // deleting a file (not from a signal handler)
  CALL_PIPE,     // making a pipe (also the one of program ends)
  CALL_START,    // making the new process of a program's start
  CALL_EXEC,     // running the program in that process
  CALL_WAITPID,  // reaping a program that ended
  CALL_WAITID,   // learning which program ended, or whether one has
  CALL_OPENDIR,  // opening a directory for its listing
  SYSTEM_CALL_COUNT
};

// From now on, counting from 1, calls number nth to nth + times - 1 of `call`
// fail with `error` without reaching the system; the others reach it. A new
// plan for the same call replaces the old one and counts afresh.
void fail_system_call(SystemCall call, int nth, int error, int times = 1);

// The calls of `call` made since its plan was set (0 without a plan).
int system_calls_made(SystemCall call);

// Every call reaches the system again and every count is dropped.
void reset_system_calls();

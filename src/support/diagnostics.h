// Diagnostics and checked allocation.
//
// Every message of the driver on standard error is one line: the program name,
// ": ", the message and a line feed. There are two kinds: a report, after which
// the driver goes on, and a fatal error, which deletes the always-delete
// temporary files and ends the process with status 1. Reports count nothing;
// a caller that wants a non-zero exit status raises failure_count itself.
//
// The allocation functions never return without memory: they end the process
// with "virtual memory exhausted", so no caller checks their result.
//
// The variables below are the members of one struct with their start values
// (in diagnostics.cpp); each name here refers to its member, and
// reset_diagnostics_state puts the struct back whole.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/owned_text.h"

// argv[0] after its last "/" or "\\"; set once at start-up.
extern const char *&program_name;

// The number of "-v" words: progress lines are written when it is not 0.
extern int &verbose_level;
// Failed inputs, unreadable input files and a failed link: the exit status
// is 1 when it is not 0.
extern int32_t &failure_count;

[[gnu::format(printf, 1, 2)]] void report_error(const char *format, ...);
// The same, for a caller that holds the arguments as a list.
void report_error_list(const char *format, va_list args);

// Where message lines go instead of standard error, when `write` is set:
// write(context, line, length) with each whole line (the program name, ": ",
// the message, the line feed) in one piece. None by default; the parallel
// compilation of inputs sets it, to keep an input's messages with that input
// and each line whole.
struct MessageSink {
  void (*write)(void *context, const char *line, std::size_t length) = nullptr;
  void *context = nullptr;
};
extern MessageSink &message_sink;
[[noreturn, gnu::format(printf, 1, 2)]] void stop_with_error(const char *format, ...);

// "%s: %s" with the name and the system's text for the current error code
// (errno, which the platform layer leaves set when a call fails).
void report_errno(const char *name);
[[noreturn]] void stop_with_errno(const char *name);

// Saves the current error code first; the message is the format with the
// argument in place of its one "%s" (or the format itself when the argument is
// null), followed by ": " and the system's text for the saved code.
[[noreturn]] void stop_with_exec_error(const char *format, const char *argument);
// The same message without the end, for a caller that adds lines of its own
// and then ends with stop_after_reports().
void report_exec_error(const char *format, const char *argument);
// The end of a fatal error whose lines are written already.
[[noreturn]] void stop_after_reports();

const char *errno_text(int code);

// Ends the process after an answer on standard output: deletes the
// always-delete files and exits with 0 (1 when failure_count says an error
// was reported, an unreadable input file say), or, when the answer could not be
// written whole (a full disk, a closed pipe), stops with "error writing to
// standard output" and the system's text; so it does when standard output
// was closed when kiv started (the answer reached nobody). An answer written
// to standard error only (the version line of "-v") passes
// `on_standard_output` false.
[[noreturn]] void exit_after_answer(bool on_standard_output = true);
// Set by start-up when kiv was started with its standard output closed.
extern bool &standard_output_closed;
// What writing an answer or a result to that closed standard output ends
// with: "error writing to standard output: Bad file descriptor", status 1.
[[noreturn]] void stop_writing_to_closed_output();

// Makes a failed allocation of the C++ library (a container, a string) end
// the process the same way, instead of aborting it with its temporary files
// in place. Called once at start-up.
void stop_on_failed_new();

void *checked_alloc(std::size_t size);
void *checked_realloc(void *block, std::size_t size);

// A new text holding all the texts one after the other; the list ends with a
// null pointer. The block is exactly the total length plus the zero byte.
OwnedText concat_strings(const char *first, ...);

// A text as a message shows it: on one line, whatever it holds (each
// control character shows as "?").
std::string shown_on_one_line(std::string_view text);

// A new text of n bytes copied from the start of the text, plus a zero byte.
OwnedText copy_substring(const char *text, std::size_t n);

// How the process ends after a fatal error. The product always ends the
// process; a test or fuzz harness may install a hook that unwinds instead.
// The hook must not return.
using FatalExitHook = void (*)(int status);
extern FatalExitHook &fatal_exit_hook;

// What a fatal error and an answer do just before the process ends,
// run(context): start-up makes it delete the always-delete temporary files,
// so that the diagnostics need know nothing of them. None until it is set.
struct CleanupHook {
  void (*run)(void *context) = nullptr;
  void *context = nullptr;
};
extern CleanupHook &cleanup_before_exit;

// The one end of the process after a fatal error (status 1) or a failed
// argument expansion (status 255): flushes standard error, then exits, or
// hands the status to the fatal exit hook when there is one.
[[noreturn]] void end_process(int status);

// Puts every variable above back to its value at the start of the process:
// the program name, the verbosity, the failure count, the closed-output flag
// and the three hooks. For a test that sets up a run afresh.
void reset_diagnostics_state();

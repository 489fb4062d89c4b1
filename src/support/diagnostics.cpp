/*
 * Formats message lines, ends the process and turns a failed allocation into a fatal error.
 * Reports and fatal errors alike pass through write_message_line, which hands a whole line to the
 * message sink when one is set and otherwise writes to standard error. A fatal error goes on to
 * end_after_fatal, which runs the cleanup hook before end_process flushes, offers the status to
 * the exit hook and exits. exit_after_answer checks standard output first and exits on its own
 * path when the answer got out.
 */
#include "support/diagnostics.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Every variable of the header, with its value at the start of the process;
// the header's names refer to these members.
struct DiagnosticsState {
  const char *program_name = "kiv";
  int verbose_level = 0;
  int32_t failure_count = 0;
  FatalExitHook fatal_exit_hook = nullptr;
  CleanupHook cleanup_before_exit;
  MessageSink message_sink;
  bool standard_output_closed = false;
};
DiagnosticsState diagnostics;

}  // namespace

const char *&program_name = diagnostics.program_name;
int &verbose_level = diagnostics.verbose_level;
int32_t &failure_count = diagnostics.failure_count;
FatalExitHook &fatal_exit_hook = diagnostics.fatal_exit_hook;
CleanupHook &cleanup_before_exit = diagnostics.cleanup_before_exit;
MessageSink &message_sink = diagnostics.message_sink;
bool &standard_output_closed = diagnostics.standard_output_closed;

// Assigns over the struct in place, so the references above stay bound to its members.
void reset_diagnostics_state() { diagnostics = {}; }

namespace {

void write_message_line(const char *format, va_list args) {
  if (message_sink.write) {
    va_list copy;
    // vsnprintf uses up the list it reads, so the measuring pass gets a copy; args stays whole for
    // the second pass, or for vfprintf below when malloc fails.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::size_t prefix = std::strlen(program_name);
    // The last 2 is for the line feed and the zero byte. With the name "kiv" and a message of 10
    // bytes the size is 3 + 2 + 10 + 2 = 17; a size above 512 goes to the heap.
    std::size_t size = prefix + 2 + static_cast<std::size_t>(n < 0 ? 0 : n) + 2;
    char small[512];
    // Plain malloc, because checked_alloc reports its own failure through this function. A null
    // result falls through to the writes on standard error.
    char *line = size <= sizeof small ? small : static_cast<char *>(std::malloc(size));
    if (line) {
      std::memcpy(line, program_name, prefix);
      std::memcpy(line + prefix, ": ", 2);
      int written = std::vsnprintf(line + prefix + 2, size - prefix - 2, format, args);
      std::size_t length = prefix + 2 + static_cast<std::size_t>(written < 0 ? 0 : written);
      // The line feed takes the place of the zero byte, so the sink gets a line bounded by its
      // length alone.
      line[length++] = '\n';
      message_sink.write(message_sink.context, line, length);
      if (line != small) {
        std::free(line);
      }
      return;
    }
  }
  // Three writes, in this order: the prefix, the message, the line feed.
  std::fputs(program_name, stderr);
  std::fputs(": ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

void clean_up() {
  if (cleanup_before_exit.run) {
    cleanup_before_exit.run(cleanup_before_exit.context);
  }
}

[[noreturn]] void end_after_fatal() {
  clean_up();
  end_process(1);
}

}  // namespace

void report_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  write_message_line(format, args);
  va_end(args);
}

void report_error_list(const char *format, va_list args) { write_message_line(format, args); }

void stop_with_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  write_message_line(format, args);
  va_end(args);
  end_after_fatal();
}

void report_errno(const char *name) { report_error("%s: %s", name, errno_text(errno)); }

void stop_with_errno(const char *name) { stop_with_error("%s: %s", name, errno_text(errno)); }

void report_exec_error(const char *format, const char *argument) {
  // Taken first, since the allocation and the formatting below may change errno.
  int saved = errno;
  const char *message = format;
  char *built = nullptr;
  if (argument) {
    // The two bytes of "%s" are counted although the result does not hold them, so the size is
    // ample for one argument.
    std::size_t size = std::strlen(format) + std::strlen(argument) + 1;
    built = static_cast<char *>(checked_alloc(size));
    std::snprintf(built, size, format, argument);
    message = built;
  }
  report_error("%s: %s", message, errno_text(saved));
  std::free(built);
}

void stop_with_exec_error(const char *format, const char *argument) {
  report_exec_error(format, argument);
  end_after_fatal();
}

void stop_after_reports() { end_after_fatal(); }

const char *errno_text(int code) { return std::strerror(code); }

void stop_writing_to_closed_output() {
  // No write was tried, so the code for the message is set by hand.
  errno = EBADF;
  stop_with_errno("error writing to standard output");
}

void exit_after_answer(bool on_standard_output) {
  if (on_standard_output && standard_output_closed) {
    stop_writing_to_closed_output();
  }
  // Cleared so that a 0 after a failure means that fflush itself set no code and only the stream's
  // error flag tells of the loss.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (errno == 0) {
      errno = EIO;  // an earlier write failed; its code is gone
    }
    stop_with_errno("error writing to standard output");
  }
  // Runs after the output check, because the failing branches above do their own cleanup on the
  // way out.
  clean_up();
  // An input that could not be read was reported as an error: the answer
  // does not make the run a success.
  std::exit(failure_count != 0 ? 1 : 0);
}

void end_process(int status) {
  std::fflush(stderr);
  if (fatal_exit_hook) {
    fatal_exit_hook(status);
  }
  std::exit(status);
}

void stop_on_failed_new() {
  // operator new calls the handler when it finds no memory, and would try again if the handler
  // returned; this one does not return.
  std::set_new_handler([] { stop_with_error("virtual memory exhausted"); });
}

void *checked_alloc(std::size_t size) {
  // malloc(0) may return null without having failed, so at least one byte is asked for and null
  // means failure.
  void *block = std::malloc(size ? size : 1);
  if (!block) {
    stop_with_error("virtual memory exhausted");
  }
  return block;
}

void *checked_realloc(void *block, std::size_t size) {
  // A size of 0 could release the block and return null, which would look like a failure; hence
  // the 1.
  void *moved = std::realloc(block, size ? size : 1);
  if (!moved) {
    stop_with_error("virtual memory exhausted");
  }
  return moved;
}

OwnedText concat_strings(const char *first, ...) {
  std::size_t total = 0;
  va_list args;
  va_start(args, first);
  // The first pass only measures. A null first gives an empty text in a block of one byte.
  for (const char *piece = first; piece; piece = va_arg(args, const char *)) {
    total += std::strlen(piece);
  }
  va_end(args);

  char *result = static_cast<char *>(checked_alloc(total + 1));
  char *fill = result;
  va_start(args, first);
  for (const char *piece = first; piece; piece = va_arg(args, const char *)) {
    std::size_t n = std::strlen(piece);
    std::memcpy(fill, piece, n);
    fill += n;
  }
  va_end(args);
  *fill = '\0';
  return OwnedText(result);
}

std::string shown_on_one_line(std::string_view text) {
  std::string shown(text);
  for (char &c : shown) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and turn into
    // "?"; with it, UTF-8 text passes unchanged.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      c = '?';
    }
  }
  return shown;
}

// The text needs no zero byte of its own, but its first n bytes must be readable.
OwnedText copy_substring(const char *text, std::size_t n) {
  char *result = static_cast<char *>(checked_alloc(n + 1));
  std::memcpy(result, text, n);
  result[n] = '\0';
  return OwnedText(result);
}

// Argument expansion and preloading, before the command line is read: words
// of "KIVOPT" inserted after argv[0], "@file" response files replaced by their
// lines, wildcards replaced by the matching names, and the preload request of
// "KIVLOAD". Each argument carries an origin mark that decides which later
// expansion applies to it. argv[0] is never expanded; a vector without an
// argv[0] (argc 0) is left alone.
//
// On the target platform these are services of the VYX runtime; here the
// driver performs them itself, with the same rules for users.
//
// Cost: each service makes one pass over the vector and builds the new one in
// a single array that doubles as it grows; new texts go into a GrowArena. The
// work is linear in the number of arguments, the size of the response files
// and the length of the directory listings.
//
// Memory: the expansions take memory from `arg_expansion_realloc` (plain
// realloc) and report running out of it themselves: the "KIVOPT" words are then
// ignored; response files and wildcards end the process with status 255 and
// their own message, written to standard error without the program name (as
// is "Cannot read response file\n"). The argv and marks arrays of an ArgVector
// are plain allocator blocks: a service that changes the vector releases the
// old arrays; the texts they pointed to stay alive until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>

enum ArgOrigin : unsigned char {
  ORIGIN_QUOTED = 0x01,
  ORIGIN_RESPONSE_FILE = 0x02,
  ORIGIN_WILDCARD = 0x04,
  ORIGIN_ENVIRONMENT = 0x08,
  ORIGIN_ALWAYS = 0x80,
};

// The argument vector with its origin marks; argv[argc] is null and marks[i]
// belongs to argv[i].
struct ArgVector {
  int argc;
  const char **argv;
  unsigned char *marks;
};

// A copy of the vector (the texts are shared, not copied), every argument
// marked ORIGIN_ALWAYS alone: the shells of this platform remove the quotes
// before kiv starts, so no argument counts as quoted.
ArgVector make_arg_vector(int argc, const char *const *argv);

// Reads the variable and, when it holds a usable number of minutes, would ask
// the preload server to keep the driver's executable loaded. No preload server
// exists on this platform (the system keeps programs in memory as it sees
// fit), so nothing further happens. Reports nothing in any case.
void request_preload(const char *variable);

// The minutes a "KIVLOAD" value asks for, or 0 when the value is unusable. The
// value is a whole number with optional leading white space and sign, in
// hexadecimal after "0x" or "0X", in octal after another leading "0", decimal
// otherwise; it must be consumed entirely, be greater than 0 and fit the
// request: the target's 32-bit number, and the 32-bit time in seconds
// (minutes times 60) that the request carries. A larger value counts as an
// overflow rather than being sent as a wrapped, negative time.
int32_t preload_minutes(const char *value);

// Inserts the words of the variable after argv[0], each marked
// ORIGIN_ENVIRONMENT. Blanks, tabs and line feeds separate words; double quotes
// enclose stretches in which they do not; 2n backslashes before a double quote
// give n backslashes and toggle quoting, 2n+1 give n backslashes and a literal
// double quote; other backslashes are literal. An unset or empty variable, or
// one without words, changes nothing.
void insert_env_options(ArgVector *args, const char *variable);

// Replaces each "@file" argument (not marked quoted or from wildcards) by the
// file's lines, each marked ORIGIN_RESPONSE_FILE and never expanded again. A
// line is the text up to a line feed, which is removed; the text after the
// last line feed is a last line when it is not empty, so a file ending in a
// line feed gives no trailing empty argument, while an empty line within the
// file gives an empty argument. A line longer than 511 characters continues as
// the next argument. A file that cannot be opened (or is a directory) leaves
// the argument as it is; a read error ends the process (status 255).
//
// In the posix path style a response file is read as the host's build tools
// write them: words separated by blanks, tabs and line feeds (carriage
// returns, form and vertical feeds too); single quotes keep what they
// enclose as it is; within double quotes a backslash makes a following
// double quote or backslash literal (and is literal elsewhere there);
// outside quotes a backslash takes the next character as it is; quotes
// with nothing between them give an empty argument. An unquoted word
// beginning with "@" inside the file names a response file read in turn
// (relative to the current directory, not to the file), or stays when it
// cannot be opened; files nest at most 16 deep, and a file named again
// inside itself is refused. Both end the process with status 255:
// "Response file `NAME' is named again inside itself" and "Response files
// nested more than 16 deep at `NAME'".
void expand_response_files(ArgVector *args);

// Replaces each argument holding "*" or "?" (not marked quoted or from a
// response file) by the names in its directory that match, "." and ".." left
// out, in the order the system lists them, each behind the pattern's
// directory part exactly as written (everything up to and including its last
// separator or drive colon) and marked ORIGIN_WILDCARD. Only the name part
// is a pattern: the directory part names a directory literally, so a
// wildcard in it matches nothing and the argument stays. No match leaves the
// argument as it is. On file systems that do not keep the case of names,
// names are matched without regard to case and given in lower case;
// elsewhere matching is case-sensitive. "*" matches names beginning with "."
// too. Only the vyx path style expands wildcards; in the posix style the
// shell that started the driver has, and nothing is done here.
void expand_wildcards(ArgVector *args);

// "*" matches any run of characters, "?" exactly one; every other character
// matches itself (ignoring ASCII case when fold_case is set).
bool wildcard_match(const char *pattern, const char *name, bool fold_case);

// The allocator of the expansions, with the contract of realloc. A test may
// replace it to make memory run out.
using ArgReallocFn = void *(*)(void *block, std::size_t size);
extern ArgReallocFn &arg_expansion_realloc;  // this module's one state
// The allocator back to realloc, as at the start of the process.
void reset_arg_expansion_state();

// Argument expansion and preloading, before the command line is read: words
// of "KIVOPT" inserted after argv[0], "@file" response files replaced by their
// lines, wildcards replaced by the matching names, and the preload request of
// "KIVLOAD". Each argument carries an origin mark that decides which later
// expansion applies to it. argv[0] is never expanded.
#pragma once

enum ArgOrigin : unsigned char {
  ORIGIN_QUOTED = 0x01,
  ORIGIN_RESPONSE_FILE = 0x02,
  ORIGIN_WILDCARD = 0x04,
  ORIGIN_ENVIRONMENT = 0x08,
  ORIGIN_ALWAYS = 0x80,
};

// The argument vector with its origin marks; argv[argc] is null.
struct ArgVector {
  int argc;
  const char **argv;
  unsigned char *marks;
};

ArgVector make_arg_vector(int argc, const char *const *argv);
void request_preload(const char *variable);
void insert_env_options(ArgVector *args, const char *variable);
void expand_response_files(ArgVector *args);
void expand_wildcards(ArgVector *args);

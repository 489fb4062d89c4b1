// Command-line scanning: turns the argument vector into the switch table, the
// input list, the pass-through lists, the specs file requests and the query
// flags. Two passes, both reading each word as classify_word says
// (cmdline/option_words.h), so they take the same words: the first counts,
// records settings and fails early on missing arguments; the second fills the
// tables, allocated at the size the first pass counted, and ends the run with
// an internal error should it record more. "-dumpspecs", "-dumpversion" and
// "-dumpmachine" are answered on the spot.
#pragma once

#include <cstdint>
#include <vector>

#include "cmdline/option_words.h"

struct SwitchEntry {
  const char *text;       // after the leading "-"; "+e..." words whole
  const char **arg_list;  // separate arguments ended by null, or null
  int live;               // 0 undecided, 1 live, -1 superseded
  int validated;          // a spec names it (or it is "save-temps")
};

struct InputItem {
  const char *file_name;       // as written; "-" is standard input
  const char *input_language;  // "-x" language, null, or "*" for a linker word
};

extern SwitchEntry *switch_table;  // switch_count entries, then one with text null
extern int32_t switch_count;
extern InputItem *input_list;  // input_count items, then one with file_name null
extern int32_t input_count;

extern std::vector<const char *> asm_passthrough;  // "-Wa," pieces
extern std::vector<const char *> cpp_passthrough;  // "-Wp," pieces

struct SpecsFileRequest {
  SpecsFileRequest *next;
  const char *file_name;
};
extern SpecsFileRequest *specs_file_requests;  // head; command-line order

extern bool keep_temps;  // "-save-temps"
extern bool want_search_dirs;
extern bool want_multi_lib;
extern bool want_multi_directory;
extern const char *file_name_query;  // "-print-file-name=", "-print-libkiv-file-name"
// An answer noted by the scan and given once the specs are read (where the
// answers come from the specs: platform/path_rules.h).
enum DeferredAnswer { DEFERRED_NONE, DEFERRED_DUMP_SPECS, DEFERRED_DUMP_MACHINE, DEFERRED_VERSION };
extern DeferredAnswer deferred_answer;
extern const char *prog_name_query;  // "-print-prog-name="
extern bool zomf_given;              // "-Zomf"
extern const char *first_input;      // the first real input file

void scan_command_line(int argc, const char *const *argv);

// The file the last "-o" names ("-o NAME", "-oNAME"; "-" for standard
// output), the one the programs obey when every "-o" reaches them; null
// without "-o".
const char *last_output_name();

// Puts every variable above back to its value before any scan, for a test
// that scans again in the same process. Releases what the scan made (its
// tables, the argument lists in them, the specs file requests); the texts of
// the words are not released.
void reset_scan_state();

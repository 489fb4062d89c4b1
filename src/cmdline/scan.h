// Command-line scanning: turns the argument vector into the switch table, the
// input list, the pass-through lists, the specs file requests and the query
// flags. Two passes, both reading each word as classify_word says
// (cmdline/option_words.h), so they take the same words: the first counts,
// records settings and fails early on missing arguments; the second fills the
// tables, allocated at the size the first pass counted, and ends the run with
// an internal error should it record more. "-dumpspecs", "-dumpversion" and
// "-dumpmachine" are answered on the spot. The tables are handed over with
// an index built once from them (CommandLineIndex), which is what the
// interpreter and the multilib selection ask instead of walking them.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cmdline/option_words.h"

struct SwitchEntry {
  const char *text;       // after the leading "-"; "+e..." words whole
  const char **arg_list;  // separate arguments ended by null, or null
  int live;               // 0 undecided, 1 live, -1 superseded
  int validated;          // a spec names it (or it is "save-temps")
  bool handled = false;   // "%<" marked it in the spec being run
};

struct InputItem {
  const char *file_name;       // as written; "-" is standard input
  const char *input_language;  // "-x" language, null, or "*" for a linker word
};

extern SwitchEntry *&switch_table;  // switch_count entries, then one with text null
extern int32_t &switch_count;
extern InputItem *&input_list;  // input_count items, then one with file_name null
extern int32_t &input_count;

extern std::vector<const char *> &asm_passthrough;  // "-Wa," pieces
extern std::vector<const char *> &cpp_passthrough;  // "-Wp," pieces

struct SpecsFileRequest {
  SpecsFileRequest *next;
  const char *file_name;
};
extern SpecsFileRequest *&specs_file_requests;  // head; command-line order

extern bool &keep_temps;  // "-save-temps"
extern bool &want_search_dirs;
extern bool &want_multi_lib;
extern bool &want_multi_directory;
extern const char *&file_name_query;  // "-print-file-name=", "-print-libkiv-file-name"
// An answer noted by the scan and given once the specs are read (where the
// answers come from the specs: platform/path_rules.h).
enum DeferredAnswer { DEFERRED_NONE, DEFERRED_DUMP_SPECS, DEFERRED_DUMP_MACHINE, DEFERRED_VERSION };
extern DeferredAnswer &deferred_answer;
extern const char *&prog_name_query;  // "-print-prog-name="
extern bool &zomf_given;              // "-Zomf"
extern const char *&first_input;      // the first real input file

// What is worked out once from the switch table and the input list when the
// scan hands them over, so that the questions asked of them again and again
// (is a switch overridden by a later one, is a switch given, is a name one
// of the input files) cost one lookup instead of a walk over the table.
// Every text it holds points into the tables.
struct CommandLineIndex {
  // The last index at which each switch text occurs, and the last index of
  // a switch beginning with "O" (-1: none).
  std::unordered_map<std::string_view, int32_t> last_switch;
  int32_t last_o_switch = -1;
  // The files of the input list that a program reads, by name: not the
  // words for the linker ("-Wl," pieces, "-Xlinker" words, "-l"
  // libraries: language "*"), and not "-", which reads standard input.
  std::unordered_map<std::string_view, const char *> input_files;
  bool reads_standard_input = false;  // "-" is one of the inputs
};
extern CommandLineIndex &command_line_index;

// Whether the input item is a word for the linker (language "*"), not a
// file.
bool is_linker_word(const InputItem &item);

void scan_command_line(int argc, const char *const *argv);

// Builds command_line_index for the switch table and the input list as they
// stand, in time linear in their size: the last step of scan_command_line,
// and what a test that fills the tables itself calls after it.
void index_command_line();

// The file the last "-o" names ("-o NAME", "-oNAME"; "-" for standard
// output), the one the programs obey when every "-o" reaches them; null
// without "-o".
const char *last_output_name();

// Puts every variable above back to its value before any scan, for a test
// that scans again in the same process. Releases what the scan made (its
// tables, the argument lists in them, the specs file requests, the index);
// the texts of the words are not released.
void reset_scan_state();

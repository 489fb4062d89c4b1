// Inside the spec interpreter: the state shared by the character loop
// (expand.cpp), the escapes (escapes.cpp), the groups (groups.cpp) and the
// references (references.cpp). Texts are passed as [begin, end) pointer pairs,
// so a group body or a named spec is expanded where it lies, without a copy,
// and expansion costs time linear in the text expanded.
//
// Nothing outside src/interp/ and the interpreter's tests includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdline/scan.h"
#include "interp/expand.h"

struct TextSpan {
  const char *begin;
  const char *end;
};

// The word in progress and its line (see expand.cpp for the rules). A
// finished line starts the next from the start values.
struct WordMarks {         // cleared when the word ends
  bool temp = false;       // the word is deleted when the run ends
  bool is_output = false;  // the word is the current input's output file
  bool lookup = false;     // the word is looked up along the startfile prefixes
  bool absolute = false;   // a relative name: the current directory is put before it
  bool written = false;    // the word names a file that a program of the line writes
};
struct WordInProgress {
  bool open = false;  // a word is in progress, possibly still empty
  // The word is a "|" that the spec text wrote and that nothing has
  // continued since: finished, it becomes pipe_separator.
  bool separator = false;
  WordMarks marks;
  bool piped_input = false;  // this line continues a pipeline under "-pipe"
  // The first word of the line that names a file its programs write and
  // that is one of the input files ("%w" outputs, files kept under
  // -save-temps), found when the word was finished; none when there is none.
  Overwrite line_overwrites;
};
extern WordInProgress word_in_progress;

// The deepest nesting of expand_spec allowed before the driver stops.
constexpr int MAX_EXPANSION_DEPTH = 200;
// The most references (spec letters, "%(", "%[", "%p", "%P") one run of a
// spec may expand; the built-in specs need a few dozen.
constexpr int MAX_REFERENCES_PER_SPEC = 100000;
// The most fresh temporary files ("%g", "%u", "%U") one run of a spec may ask
// for; compiling one input needs a handful. Each is a file made in TMPDIR.
constexpr int MAX_FRESH_TEMP_NAMES_PER_SPEC = 1000;

// A spec being expanded is identified by where its value is held, so that
// "%C" and "%(cpp)" are the same spec.
struct ActiveSpec {
  const char *const *value_slot;
  const char *name;
  int32_t name_length;
};

// The run of a spec in progress: what run_spec was given to expand (null:
// no site), how deep expand_spec is nested, the stack of named specs being
// expanded (references.cpp), and what the run has counted against its
// limits. run_spec starts every run from the start values.
struct SpecRun {
  const SpecRunSite *site = nullptr;
  int expansion_depth = 0;
  ActiveSpec active_specs[MAX_EXPANSION_DEPTH] = {};
  int active_spec_count = 0;
  // References expanded. Nesting is bounded, but specs that each refer to
  // another one twice double the work at every level; a bound on the count
  // stops such a spec before it runs away.
  int32_t references_expanded = 0;
  int32_t fresh_temp_names = 0;  // "%g", "%u" and "%U" names made
};
extern SpecRun spec_run;

// How expand_spec takes a text: as spec text, or literally (every character
// ordinary: a switch text, a file name, any text inserted as it stands).
enum TextKind { SPEC_TEXT, LITERAL_TEXT };

// The character loop. The matched tail is what "%*" inserts; {nullptr,
// nullptr} when there is none. Returns 0 when the whole text was processed,
// otherwise the status that stopped it (a failed command line, "%e", a failed
// group).
int32_t expand_spec(TextSpan text, TextKind kind, TextSpan matched_tail);
int32_t expand_spec(const char *text, TextKind kind);  // a whole zero-ended text

void finish_arg();
// The blank rule: finishes the word in progress and clears the word's flags.
void end_word();
// Adds characters to the word in progress and opens it (word_in_progress.open).
void append_to_word(const char *text, std::size_t length);
void append_to_word(const char *text);

// One escape. position points just after the "%" and is advanced past the
// escape. Returns the status for expand_spec to return at once when it is not
// 0; *end_level is set when the rest of the current level is to be skipped.
int32_t expand_escape(const char **position, const char *end, TextSpan matched_tail,
                      bool *end_level);

// A temporary-name slot made by "%g", "%u" or "%U".
struct TempNameSlot {
  const char *suffix_key;
  int32_t suffix_key_length;
  int per_use;  // 1 for "%u"/"%U", 0 for "%g"
  const char *temp_path;
  int32_t temp_path_length;
  TempNameSlot *next_slot;
};

// What the escapes remember from one spec to the next: the slots (newest
// first, each block and its key owned here; forget_temp_name_slots frees
// them) and the options recorded by "%x{...}", in recording order, which
// "%X" outputs.
struct EscapesState {
  TempNameSlot *temp_name_slots = nullptr;
  std::vector<std::string> x_options;
};
extern EscapesState escapes_state;

// The position of the "}" that closes a "{" opened before `inside`, the
// braces from `inside` on counted (a "{" opens one more level, a "}" closes
// one); null when the text ends first. Every form with a braced body finds
// its end with it.
const char *closing_brace(const char *inside, const char *end);

// The opposite of a switch or a list option: "no-" after the first letter
// put in or taken out ("fno-name" for "fname" and back, "fno-sanitize=" for
// "fsanitize=").
std::string opposite_list_option(std::string_view option);

// Groups. position points just after "%{"; returns the position after the
// group's closing "}", or null when a body failed.
const char *expand_brace_group(const char *position, const char *end);
int switch_is_live(int32_t index, int32_t prefix_length);
void emit_switch(int32_t index, bool omit_name, bool with_blanks);

// "%<S": the switch name runs to the first blank, tab, line feed or "}" (or
// the end of the text); the interpreter and the validation pass read it
// alike. Returns the position just after the name.
const char *handled_name_end(const char *position, const char *end);
// Marks as handled every switch whose text is the name (a name ending in "*":
// every switch whose text begins with the rest). The forms that write
// switches pass a handled switch over; the conditions still see it. The marks
// last for one run of a spec: run_spec forgets them before it starts
// (forget_handled_switches, expand.h).
void mark_switches_handled(const char *name, std::size_t length);
bool switch_is_handled(int32_t index);

// References. Each returns the status of the expanded text.
int32_t expand_spec_variable(char letter);
int32_t expand_predefines(bool reserved_form);
// position points at "(" or "["; advanced past the name and its bracket.
int32_t expand_named_reference(const char **position, const char *end);
// The texts that "%[", "%p" and "%P" expand (exposed for tests).
TextSpan rewrite_reserved_names(const char *value);
TextSpan plain_predefines(const char *value);
TextSpan reserved_predefines(const char *value);

// A fatal error of the expansion: the message, then a line naming the text
// being expanded (the innermost named spec, else the rule or the link
// command run_spec was given) and, under -v, where that text was written:
// "in spec `NAME'", "in the rule for `KEY'" or "in the link command"; under
// -v then "in specs file FILE: the entry starting at line N" or "in the
// built-in specs". Nothing for a text run_spec was given without a site (a
// test's).
[[noreturn, gnu::format(printf, 1, 2)]] void stop_with_spec_error(const char *format, ...);

// The start values of the escapes' state (the temporary-name slots
// released, the "%x" options and the input identities forgotten) and of the
// references' (the arena of rewritten texts released); reset_interp_state
// runs both.
void reset_escapes_state();
void reset_references_state();
// The groups' start value: no switch marked handled in the list (the
// entries' flags are left alone; the table may be gone).
void reset_groups_state();

// Long-option translation: rewrites the argument vector so that it holds only
// ordinary options. Every word beginning with "--" becomes its ordinary form
// (abbreviations accepted while unambiguous), and the runtime-library words
// "-Zmts", "-Zmtd" and "-Zcrtdll" become the options the specs test. Switch
// arguments are copied untranslated. The new vector shares the old words; it
// and the joined words it holds are the module's until its reset.
#pragma once

#include <span>

struct LongOptionRule {
  const char *long_name;
  const char *short_form;
  const char *arg_letters;  // "a", "o", "*", "j" combined, or null
};

// Every long option, in the order of the search (the catch-all "--" last).
extern const std::span<const LongOptionRule> long_option_table;

// Also sets help_word_given: whether the vector held "--help", written in
// full as an option of its own (it becomes "-fhelp" like any word the table
// does not name; with nothing to compile the scan answers it instead).
void normalize_long_options(int *argc, const char *const **argv);
extern bool &help_word_given;
// Clears help_word_given and releases every vector handed out, as at the
// start of the process.
void reset_long_options_state();

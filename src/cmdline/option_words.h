// What a command-line word is. One classifier serves the two scanning passes
// and the long-option translation: it names the word's kind and how many of
// the words after it the word takes, so every reader of the argument vector
// skips the same words. The kinds are grouped below by what the scanning
// passes do with them. Classifying costs no allocation: a look-up in a small
// sorted table by the first letter, then a compare of the few rows that
// share it.
#pragma once

#include <cstdint>

enum class WordKind : uint8_t {
  // Taken whole by the first pass; the second skips the word and its argument.
  DUMP_SPECS,              // "-dumpspecs": answered at once, ends the run
  DUMP_VERSION,            // "-dumpversion": likewise
  DUMP_MACHINE,            // "-dumpmachine": likewise
  VERSION_ANSWER,          // "--version" in the posix style (the vyx style makes it "-dumpversion")
  PRINT_SEARCH_DIRS,       // "-print-search-dirs"
  PRINT_LIBKIV_FILE_NAME,  // "-print-libkiv-file-name"
  PRINT_FILE_NAME,         // "-print-file-name=NAME"
  PRINT_PROG_NAME,         // "-print-prog-name=NAME"
  PRINT_MULTI_LIB,         // "-print-multi-lib"
  PRINT_MULTI_DIRECTORY,   // "-print-multi-directory"
  ASSEMBLER_PIECES,        // "-Wa,A,B": pieces for the assembler
  PREPROCESSOR_PIECES,     // "-Wp,A,B": pieces for the preprocessor
  SPECS_FILE,              // "-specs FILE", "-specs=FILE"
  TARGET,                  // "-b MACHINE", "-bMACHINE", "-V VERSION", "-VVERSION"
  PREFIX,                  // "-B PREFIX", "-BPREFIX"
  SHOW_COMMANDS,           // "-###": the command lines shown for a shell, none run

  // Counted by the first pass, recorded by the second in the input list.
  LINKER_PIECES,  // "-Wl,A,B": each piece a linker word
  LINKER_WORD,    // "-Xlinker WORD": the word for the linker
  LINKER_OPTION,  // "-Zlinker WORD": "-O" and the word for the linker
  LIBRARY,        // "-lNAME", kept whole for the linker
  INPUT,          // anything else not beginning with "-", and "-" itself

  // Counted by the first pass, recorded by the second in the switch table.
  // The first pass also takes the setting of the five that have one.
  SWITCH,         // any other word beginning with "-"
  PLUS_E_SWITCH,  // "+e...", recorded whole
  VERBOSE,        // "-v": one more level of progress lines
  COMPILE_ONLY,   // "-c"
  OUTPUT,         // "-o FILE", "-oFILE"
  SAVE_TEMPS,     // "-save-temps"
  ZOMF,           // "-Zomf"
  PIPE,           // "-pipe": the second pass drops it, with a warning, under -save-temps

  // Read by the second pass alone.
  LANGUAGE,  // "-x LANGUAGE", "-xLANGUAGE": the language of the inputs after it
};

struct WordClass {
  WordKind kind;
  int arguments;  // separate words taken after it: 0 or 1
  // The text after the option's name where the name is the start of the
  // word ("-print-file-name=", "-print-prog-name=", "-specs=", "-Wa,", "-Wp,",
  // "-Wl,", "-b", "-V", "-B", "-l", "-o", "-x"), else null.
  const char *attached;
};

// Any word of the vector; a word that is the argument of the word before it
// is not classified, it is skipped.
WordClass classify_word(const char *word);

// What the two scanning passes do with a word, by its kind: the groups of
// WordKind above.
enum class WordRole : uint8_t {
  FIRST_PASS_ONLY,   // taken whole by the first pass; the second skips it
  INPUT_ITEM,        // counted by the first pass, recorded by the second in the input list
  SWITCH_ENTRY,      // counted by the first pass, recorded by the second in the switch table
  SECOND_PASS_ONLY,  // read by the second pass alone
};
WordRole word_role(WordKind kind);

// Whether the first pass stops at once when the word's argument is missing
// (it is the last word). For a switch and "-x" the second pass reports it
// instead, after the unreadable inputs before it.
bool argument_checked_by_first_pass(WordKind kind);

// Whether a switch (its text after "-") takes one separate argument: one of
// eleven letters alone, or one of thirteen words; in the posix path style
// also "MF", "MT" and "MQ". The classifier takes its count from these two for
// every word but "-b", "-V", "-B" (one when alone), "-Xlinker" and "-Zlinker"
// (always one).
int letter_arg_count(const char *text);
int word_arg_count(const char *text);

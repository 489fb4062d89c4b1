// The check that keeps a command line from writing over an input file, the
// identities of the input files it compares with, and the one description
// of the words of a line that name a file its program writes.
//
// The files a line writes are the words marked as written when they were
// pushed (`marked`: ascending positions, as in arg_buffer.written: "%w"
// outputs, files kept under -save-temps) and the files named by an option
// word (written_file_at): the word after "-o", "-MD", "-MMD", "-MF",
// "-aux-info", "-dependency-file" or "--output", or the rest of "-oFILE",
// "-MFFILE" and "--output=FILE". The words a user hands on ("-Wp,-MF,FILE",
// "-Wl,-oFILE", "-Xlinker -o -Xlinker FILE") are words of the finished line
// like any other, so they are seen alike.
//
// The input files are the items of the input list that a program reads:
// source files, objects, archives and other files named on the command line,
// not the words that reach a program through "-Wl,", "-Xlinker" or "-l";
// "-" stands for what standard input is when that is a regular file. A
// written name matches when it names such a file as written or under another
// name ("./a.c", a link) and that file is a regular file (a device or a FIFO,
// such as the null device given as input and output, cannot be written over).
//
// The inputs' names come from the command line's index (cmdline/scan.h),
// their identities are learned once and remembered; each question then
// reads one file status, so the check may run for each line just before it
// starts.
#pragma once

#include <cstdint>
#include <vector>

// The input file the name designates, as written or as the same file under
// another name, when that file is a regular file: the input's own name as
// the command line gave it ("-" for standard input), or null. An output that
// is an input is never marked for deletion when its compilation fails (the
// tool may not even have written it, and the user's source would be lost),
// and a line writing it does not run.
const char *input_file_named(const char *name);
inline bool names_input_file(const char *name) { return input_file_named(name) != nullptr; }

// Whether a written word names a file at all: not the pipeline separator,
// not "-" (the standard stream), not empty.
bool names_a_file(const char *word);

// The file that words[i] (of words[0..count)) names as one the program
// writes, or null: the next word after an option that takes it apart (then
// *is_next_word is set) or the rest of a word that joins it. The name is
// always the end of one of the words, so it is a whole text.
const char *written_file_at(const char *const *words, int32_t i, int32_t count, bool *is_next_word);

// Of the words a group just pushed, words[first..count), the file the last
// one names: the rest of a joined option word ("-oFILE"), otherwise the word
// itself.
const char *written_file_of_last(const char *const *words, int32_t first, int32_t count);

// A written name that would replace an input file: the name as the line has
// it and the input's own name.
struct Overwrite {
  const char *written = nullptr;
  const char *input = nullptr;
  explicit operator bool() const { return written != nullptr; }
};

// The first written name of the line words[0..count) (separators included)
// that is an input file, or none: the line must not run.
Overwrite overwritten_input(const char *const *words, int32_t count,
                            const std::vector<int32_t> &marked);
// The same for the names the option words give alone, for a caller that
// compared the marked words when it pushed them.
Overwrite overwritten_after_option(const char *const *words, int32_t count,
                                   const std::vector<int32_t> &marked);

// Reports the refused line: "input file `a.c' would be overwritten", with
// "by `NAME'" when the line names it otherwise.
void report_overwrite(const Overwrite &overwrite);

// Forgets the identities learned; a caller that hands over another input
// list (a test, with index_command_line) or changes the files calls it.
void forget_input_identities();

// The check that keeps a command line from writing over an input file, and
// the identities of the input files it compares with.
//
// The files a line writes are the words marked as written when they were
// pushed (`marked`: ascending positions, as in arg_buffer.written: "%w"
// outputs, files kept under -save-temps) and the word after each option that
// names a written file (option_names_written_file). The input files are the
// items of the input list that a program reads: source files, objects,
// archives and other files named on the command line, not the words that
// reach a program through "-Wl,", "-Xlinker" or "-l", nor "-". A written word
// matches when it names such a file as written or under another name ("./a.c",
// a link) and that file is a regular file (a device or a FIFO, such as the
// null device given as input and output, cannot be written over).
//
// The inputs' names and identities are gathered once per input list and
// remembered; each question then reads one file status, so the check may run
// for each line just before it starts.
#pragma once

#include <cstdint>
#include <vector>

// Whether the name designates one of the input files a program reads, as
// written or as the same file under another name, and that file is a regular
// file. An output that is an input is never marked for deletion when its
// compilation fails (the tool may not even have written it, and the user's
// source would be lost), and a line writing it does not run.
bool names_input_file(const char *name);

// Whether a written word names a file at all: not the pipeline separator,
// not "-" (the standard stream).
bool names_a_file(const char *word);

// Whether the word after this one names a file the program writes: "-o",
// the dependency-file options ("-MD", "-MMD", "-MF", "-dependency-file") and
// "-aux-info".
bool option_names_written_file(const char *word);

// The first matching word of the line words[0..count) (separators
// included), or null: the line must not run.
const char *overwritten_input(const char *const *words, int32_t count,
                              const std::vector<int32_t> &marked);
// The same for the words after the options alone, for a caller that compared
// the marked words when it pushed them.
const char *overwritten_after_option(const char *const *words, int32_t count,
                                     const std::vector<int32_t> &marked);

// Forgets the remembered inputs; a caller that refills the input list in
// place (a test) calls it first.
void forget_input_identities();

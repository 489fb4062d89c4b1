/*
 * Checks classify_word on single words, one at a time, against a table of expected kind, number of
 * following words taken and attached text. Nothing is carried from one word to the next, so the
 * rows can stand in any order. Rows whose result depends on the path style compute their count
 * from posix_style.
 */
#include "cmdline/option_words.h"

#include <gtest/gtest.h>

#include <string>

#include "path_style.h"

namespace {

using K = WordKind;

// Each named option standing alone and with text after its name: a name
// that must be the whole word ("-Xlinker", "-pipe") is an ordinary switch
// with more text, a name that starts a word ("-b", "-specs=") keeps the
// rest as its attached text.
TEST(OptionWords, ClassifiesByNameKindAndArguments) {
  // The three results are tied together: for "-o" the argument is still to come (arguments 1,
  // attached text empty), for "-ofile" it is there already (arguments 0, attached "file").
  struct Case {
    const char *word;
    WordKind kind;
    int arguments;
    // An empty text differs from null: "-specs=" has an attached text of length 0, while "-specs"
    // has none and takes the next word.
    const char *attached;  // null: none
  };
  // Neighbouring rows probe the edge of a name, such as "-###" beside "-##" and "-####", or "-Wa,"
  // beside "-Wa" and "-Wall". A "+" word is an input unless it starts with "+e". The last row
  // holds a byte above 0x7f, which is negative where char is signed and must still come out as an
  // ordinary switch.
  const Case cases[] = {
      {"x.c", K::INPUT, 0, nullptr},
      {"-", K::INPUT, 0, nullptr},
      {"+x", K::INPUT, 0, nullptr},
      {"+e", K::PLUS_E_SWITCH, 0, nullptr},
      {"+eX", K::PLUS_E_SWITCH, 0, nullptr},
      {"-dumpspecs", K::DUMP_SPECS, 0, nullptr},
      {"-dumpspecsx", K::SWITCH, 0, nullptr},
      {"-dumpversion", K::DUMP_VERSION, 0, nullptr},
      {"-dumpmachine", K::DUMP_MACHINE, 0, nullptr},
      {"-dump", K::SWITCH, 0, nullptr},
      {"-print-search-dirs", K::PRINT_SEARCH_DIRS, 0, nullptr},
      {"-print-libkiv-file-name", K::PRINT_LIBKIV_FILE_NAME, 0, nullptr},
      {"-print-file-name=libc.a", K::PRINT_FILE_NAME, 0, "libc.a"},
      {"-print-file-name=", K::PRINT_FILE_NAME, 0, ""},
      {"-print-file-name", K::SWITCH, 0, nullptr},
      {"-print-prog-name=cpp", K::PRINT_PROG_NAME, 0, "cpp"},
      {"-print-multi-lib", K::PRINT_MULTI_LIB, 0, nullptr},
      {"-print-multi-directory", K::PRINT_MULTI_DIRECTORY, 0, nullptr},
      {"-print-multi-libx", K::SWITCH, 0, nullptr},
      {"-pipe", K::PIPE, 0, nullptr},
      {"-pipex", K::SWITCH, 0, nullptr},
      {"-Wa,a,b", K::ASSEMBLER_PIECES, 0, "a,b"},
      {"-Wp,", K::PREPROCESSOR_PIECES, 0, ""},
      {"-Wl,x", K::LINKER_PIECES, 0, "x"},
      {"-Wa", K::SWITCH, 0, nullptr},
      {"-Wall", K::SWITCH, 0, nullptr},
      {"-Xlinker", K::LINKER_WORD, 1, nullptr},
      {"-Xlinkerx", K::SWITCH, 0, nullptr},
      {"-Zlinker", K::LINKER_OPTION, 1, nullptr},
      {"-Zlinkerx", K::SWITCH, 0, nullptr},
      {"-Zomf", K::ZOMF, 0, nullptr},
      {"-Zstack", K::SWITCH, 1, nullptr},
      {"-l", K::LIBRARY, 0, ""},
      {"-lm", K::LIBRARY, 0, "m"},
      {"-save-temps", K::SAVE_TEMPS, 0, nullptr},
      {"-save-tempsx", K::SWITCH, 0, nullptr},
      {"-specs", K::SPECS_FILE, 1, nullptr},
      {"-specs=", K::SPECS_FILE, 0, ""},
      {"-specs=f", K::SPECS_FILE, 0, "f"},
      {"-specsx", K::SWITCH, 0, nullptr},
      {"-b", K::TARGET, 1, ""},
      {"-bm68k", K::TARGET, 0, "m68k"},
      {"-V", K::TARGET, 1, ""},
      {"-V2.7", K::TARGET, 0, "2.7"},
      {"-B", K::PREFIX, 1, ""},
      {"-Bdir/", K::PREFIX, 0, "dir/"},
      {"-v", K::VERBOSE, 0, nullptr},
      {"-vfoo", K::SWITCH, 0, nullptr},
      {"-###", K::SHOW_COMMANDS, 0, nullptr},
      {"-####", K::SWITCH, 0, nullptr},
      {"-##", K::SWITCH, 0, nullptr},
      {"-c", K::COMPILE_ONLY, 0, nullptr},
      {"-cx", K::SWITCH, 0, nullptr},
      {"-o", K::OUTPUT, 1, ""},
      {"-ofile", K::OUTPUT, 0, "file"},
      {"-x", K::LANGUAGE, 1, ""},
      {"-xc", K::LANGUAGE, 0, "c"},
      {"-D", K::SWITCH, 1, nullptr},
      {"-DX=1", K::SWITCH, 0, nullptr},
      {"-include", K::SWITCH, 1, nullptr},
      {"-MF", K::SWITCH, posix_style ? 1 : 0, nullptr},
      {"-MT", K::SWITCH, posix_style ? 1 : 0, nullptr},
      {"-MQ", K::SWITCH, posix_style ? 1 : 0, nullptr},
      {"-MFdep.d", K::SWITCH, 0, nullptr},
      {"-iquote", K::SWITCH, posix_style ? 1 : 0, nullptr},
      {"-isysroot", K::SWITCH, posix_style ? 1 : 0, nullptr},
      {"-iquoteinc", K::SWITCH, 0, nullptr},
      {"-iquot", K::SWITCH, 0, nullptr},
      {"-\xe9", K::SWITCH, 0, nullptr},
  };
  for (const Case &c : cases) {
    const WordClass got = classify_word(c.word);
    // Compared as int so that a mismatch prints as two numbers.
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.kind)) << c.word;
    EXPECT_EQ(got.arguments, c.arguments) << c.word;
    if (c.attached) {
      // Stops the test at a missing text, before the comparison of contents.
      ASSERT_NE(got.attached, nullptr) << c.word;
      EXPECT_STREQ(got.attached, c.attached) << c.word;
    } else {
      EXPECT_EQ(got.attached, nullptr) << c.word;
    }
  }
}

}  // namespace

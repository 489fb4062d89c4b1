#include "cmdline/long_options.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "cmdline/option_words.h"
#include "platform/path_rules.h"
#include "support/diagnostics.h"
#include "support/owned_text.h"

// The order matters: the first row that matches a word handles it, an
// abbreviation is ambiguous only against later rows, and the catch-all "--"
// must stay last.
constexpr LongOptionRule every_long_option_row[] = {
    {"--all-warnings", "-Wall", nullptr},
    {"--ansi", "-ansi", nullptr},
    {"--assemble", "-S", nullptr},
    {"--assert", "-A", "a"},
    {"--comments", "-C", nullptr},
    {"--compile", "-c", nullptr},
    // The posix style's compilers take "-coverage" (notes and counts for
    // gcov); the catch-all would make it "-fcoverage". A row of that style
    // alone (HOST_ONLY_ROW): in the vyx style "--coverage" and its
    // abbreviations stay the catch-all's.
    {"--coverage", "-coverage", nullptr},
    {"--debug", "-g", "oj"},
    {"--define-macro", "-D", "aj"},
    {"--dependencies", "-M", nullptr},
    {"--dump", "-d", "a"},
    {"--dumpbase", "-dumpbase", "a"},
    {"--entry", "-e", nullptr},
    {"--extra-warnings", "-W", nullptr},
    {"--for-assembler", "-Wa", "a"},
    {"--for-linker", "-Xlinker", "a"},
    {"--force-link", "-u", "a"},
    {"--imacros", "-imacros", "a"},
    {"--include", "-include", "a"},
    {"--include-barrier", "-I-", nullptr},
    {"--include-directory", "-I", "aj"},
    {"--include-directory-after", "-idirafter", "a"},
    {"--include-prefix", "-iprefix", "a"},
    {"--include-with-prefix", "-iwithprefix", "a"},
    {"--include-with-prefix-before", "-iwithprefixbefore", "a"},
    {"--include-with-prefix-after", "-iwithprefix", "a"},
    {"--language", "-x", "a"},
    {"--library-directory", "-L", "a"},
    {"--machine", "-m", "aj"},
    {"--machine-", "-m", "*j"},
    {"--no-line-commands", "-P", nullptr},
    {"--no-precompiled-includes", "-noprecomp", nullptr},
    {"--no-standard-includes", "-nostdinc", nullptr},
    {"--no-standard-libraries", "-nostdlib", nullptr},
    {"--no-warnings", "-w", nullptr},
    {"--optimize", "-O", "oj"},
    {"--output", "-o", "a"},
    {"--pedantic", "-pedantic", nullptr},
    {"--pedantic-errors", "-pedantic-errors", nullptr},
    {"--pipe", "-pipe", nullptr},
    {"--prefix", "-B", "a"},
    {"--preprocess", "-E", nullptr},
    {"--print-search-dirs", "-print-search-dirs", nullptr},
    {"--print-file-name", "-print-file-name=", "aj"},
    {"--print-libkiv-file-name", "-print-libkiv-file-name", nullptr},
    {"--print-missing-file-dependencies", "-MG", nullptr},
    {"--print-multi-lib", "-print-multi-lib", nullptr},
    {"--print-multi-directory", "-print-multi-directory", nullptr},
    {"--print-prog-name", "-print-prog-name=", "aj"},
    {"--profile", "-p", nullptr},
    {"--profile-blocks", "-a", nullptr},
    {"--quiet", "-q", nullptr},
    {"--save-temps", "-save-temps", nullptr},
    {"--shared", "-shared", nullptr},
    {"--silent", "-q", nullptr},
    {"--specs", "-specs=", "aj"},
    {"--static", "-static", nullptr},
    {"--symbolic", "-symbolic", nullptr},
    {"--target", "-b", "a"},
    {"--trace-includes", "-H", nullptr},
    {"--traditional", "-traditional", nullptr},
    {"--traditional-cpp", "-traditional-cpp", nullptr},
    {"--trigraphs", "-trigraphs", nullptr},
    {"--undefine-macro", "-U", "aj"},
    {"--use-version", "-V", "a"},
    {"--user-dependencies", "-MM", nullptr},
    {"--verbose", "-v", nullptr},
    // The posix style answers "--version" itself, after the specs are read,
    // with the line a build tool reads to tell which compiler it has.
    {"--version", ANSWERS_FROM_SPECS ? "--version" : "-dumpversion", nullptr},
    {"--warn-", "-W", "*j"},
    {"--write-dependencies", "-MD", nullptr},
    {"--write-user-dependencies", "-MMD", nullptr},
    {"--", "-f", "*j"},
};

constexpr std::string_view HOST_ONLY_ROW = "--coverage";

// The rows of the style the driver is built for.
template <std::size_t N>
constexpr auto rows_of_this_style(const LongOptionRule (&every)[N]) {
  std::array<LongOptionRule, POSIX_PATH_STYLE ? N : N - 1> rows{};
  std::size_t kept = 0;
  for (const LongOptionRule &row : every) {
    if (POSIX_PATH_STYLE || row.long_name != HOST_ONLY_ROW) {
      rows[kept++] = row;
    }
  }
  return rows;
}

constexpr auto long_option_rows = rows_of_this_style(every_long_option_row);

// Constant initialization means that code running during static start-up already sees the full
// table.
constinit const std::span<const LongOptionRule> long_option_table = long_option_rows;

namespace {

// What the last translation found.
struct LongOptionsState {
  bool help_word_given = false;
  // Every translated vector handed out, and the joined words made for them
  // ("-D" and its argument as one), kept until the reset: the switch table
  // points into them.
  std::vector<std::vector<const char *>> vectors;
  std::vector<OwnedText> joined_words;
};
constinit LongOptionsState long_options;

}  // namespace

bool &help_word_given = long_options.help_word_given;

void reset_long_options_state() { long_options = LongOptionsState{}; }

namespace {

constexpr int LONG_OPTION_COUNT = static_cast<int>(std::size(long_option_rows));

// The letters are 'a' for a required argument, 'o' for an optional one, '*' for text that directly
// follows the name, and 'j' for an argument joined to the short form. A row with null letters has
// none of them, and that test comes first because strchr needs a real string.
bool has_letter(const LongOptionRule &rule, char letter) {
  return rule.arg_letters && std::strchr(rule.arg_letters, letter);
}

// How a long option word came out of the table.
enum MatchOutcome { MATCHED, DROPPED };

// Finds the row that handles a word beginning with "--". On MATCHED, *row is
// the row and *argument the attached argument (null when none was attached).
// On DROPPED the message has been given.
MatchOutcome match_long_option(const char *word, const LongOptionRule **row,
                               const char **argument) {
  std::size_t w = std::strlen(word);
  for (int r = 0; r < LONG_OPTION_COUNT; ++r) {
    const LongOptionRule &rule = long_option_table[r];
    std::size_t l = std::strlen(rule.long_name);
    // Comparing over the shorter length lets both abbreviations and words with attached text
    // through: "--out" meets "--output" on 5 characters, "--output=x" on 8.
    if (std::strncmp(word, rule.long_name, w < l ? w : l) != 0) {
      continue;
    }
    // Earlier rows need no check, since one that began with this word would have been taken
    // already. "--ver" stops at "--verbose" and is ambiguous because "--version" follows. An exact
    // name skips this test, so "--include" is accepted although longer names begin with it.
    if (w < l) {
      for (int later = r + 1; later < LONG_OPTION_COUNT; ++later) {
        const char *other = long_option_table[later].long_name;
        if (std::strlen(other) >= w && std::strncmp(other, word, w) == 0) {
          report_error("Ambiguous abbreviation %s", word);
          return DROPPED;
        }
      }
    }
    if (w <= l) {
      // Such a row needs text after its name, so both "--warn-" and its abbreviation "--warn" are
      // refused.
      if (has_letter(rule, '*')) {
        report_error("Incomplete `%s' option", rule.long_name);
        return DROPPED;
      }
      *row = &rule;
      *argument = nullptr;
      return MATCHED;
    }
    // The word is longer than the name from here on. "--output=" yields an empty argument, not a
    // null one, so it counts as given.
    if (word[l] == '=') {
      *row = &rule;
      *argument = word + l + 1;
      return MATCHED;
    }
    // Without '*', extra text means a different option and the search goes on: "--dumpbase" passes
    // the "--dump" row this way. An unknown "--foo" ends at the last row with the argument "foo"
    // and becomes "-ffoo".
    if (has_letter(rule, '*')) {
      *row = &rule;
      *argument = word + l;
      return MATCHED;
    }
  }
  // Not reached: the last row takes every word beginning with "--".
  return DROPPED;
}

}  // namespace

void normalize_long_options(int *argc, const char *const **argv) {
  int old_count = *argc;
  const char *const *old_words = *argv;
  // Every word yields at most two.
  std::vector<const char *> &vector = long_options.vectors.emplace_back(
      2 * (static_cast<std::size_t>(old_count > 0 ? old_count : 0) + 2));
  const char **words = vector.data();
  int count = 0;
  if (old_count > 0) {
    words[count++] = old_words[0];
  }
  help_word_given = false;

  for (int i = 1; i < old_count; ++i) {
    const char *word = old_words[i];
    if (word[0] == '-' && word[1] == '-') {
      if (std::strcmp(word, "--help") == 0) {
        help_word_given = true;
      }
      const LongOptionRule *rule;
      const char *argument;
      if (match_long_option(word, &rule, &argument) == DROPPED) {
        continue;
      }
      if (has_letter(*rule, 'a') && !argument) {
        if (i == old_count - 1) {
          report_error("Missing argument to `%s' option", rule->long_name);
          continue;
        }
        argument = old_words[++i];
      } else if (argument && !has_letter(*rule, 'a') && !has_letter(*rule, '*') &&
                 !has_letter(*rule, 'o')) {
        report_error("Extraneous argument to `%s' option", rule->long_name);
        argument = nullptr;
      }
      if (!argument) {
        words[count++] = rule->short_form;
      } else if (has_letter(*rule, 'j')) {
        words[count++] = long_options.joined_words
                             .emplace_back(concat_strings(rule->short_form, argument, nullptr))
                             .get();
      } else {
        words[count++] = rule->short_form;
        words[count++] = argument;
      }
    } else if (std::strcmp(word, "-Zmts") == 0) {
      words[count++] = "-Zmt";
      words[count++] = "-static";
    } else if (std::strcmp(word, "-Zmtd") == 0) {
      words[count++] = "-Zmt";
      words[count++] = "-Zcrtdll=c_import";
    } else if (std::strcmp(word, "-Zcrtdll") == 0) {
      words[count++] = "-Zcrtdll=c_import";
    } else if (word[0] == '-') {
      // The option and the words it takes, copied untranslated.
      int n = 1 + classify_word(word).arguments;
      for (int k = 0; k < n && i < old_count; ++k) {
        words[count++] = old_words[i++];
      }
      --i;
    } else {
      words[count++] = word;
    }
  }

  words[count] = nullptr;
  *argc = count;
  *argv = words;
}

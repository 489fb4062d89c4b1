/*
 * Decides for each word whether a shell would read it back unchanged, and otherwise wraps it in
 * single quotes, inside which just the quote character needs care.
 */
#include "exec/shell_words.h"

#include <algorithm>
#include <iterator>

namespace {

bool is_safe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// The reserved words made only of safe characters; the others ("!", "{",
// "}") are quoted anyway.
constexpr std::string_view reserved_words[] = {"case", "do", "done", "elif", "else",  "esac", "fi",
                                               "for",  "if", "in",   "then", "until", "while"};

bool needs_quotes(std::string_view word, ShellWordPlace place) {
  // all_of holds for an empty word, so that case is tested apart; left bare, the word would vanish
  // from the command.
  if (word.empty() || !std::all_of(word.begin(), word.end(), is_safe)) {
    return true;
  }
  if (place == ShellWordPlace::PROGRAM) {
    return word.find('=') != std::string_view::npos ||
           std::find(std::begin(reserved_words), std::end(reserved_words), word) !=
               std::end(reserved_words);
  }
  return false;
}

}  // namespace

void append_shell_word(std::string *line, std::string_view word, ShellWordPlace place) {
  if (!needs_quotes(word, place)) {
    line->append(word);
    return;
  }
  line->push_back('\'');
  for (std::size_t start = 0;;) {
    std::size_t quote = word.find('\'', start);
    // With no quote left, npos - start is a huge count that substr cuts to the rest of the word;
    // it's comes out as 'it'\''s'.
    line->append(word.substr(start, quote - start));
    if (quote == std::string_view::npos) {
      break;
    }
    // Out of the quotes, an escaped quote, and back in.
    line->append("'\\''");
    start = quote + 1;
  }
  line->push_back('\'');
}

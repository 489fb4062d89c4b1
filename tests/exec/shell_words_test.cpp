/*
 * Checks append_shell_word from two sides: the exact text it writes, and what /bin/sh reads back
 * from that text. One table drives both parameterised tests, so a new row is tried against both.
 * The shell side runs a printf script in a child process, collects its output through a pipe and
 * splits it at zero bytes, which keeps words with blanks or line feeds whole.
 */
#include "exec/shell_words.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct WordCase {
  const char *name;
  std::string word;
  ShellWordPlace place;
  std::string written;
};

void PrintTo(const WordCase &c, std::ostream *os) { *os << c.name; }

constexpr ShellWordPlace arg = ShellWordPlace::ARGUMENT;
constexpr ShellWordPlace program = ShellWordPlace::PROGRAM;

// A single quote cannot stand inside single quotes, so it closes them, is written as \' and opens
// them again: it's becomes 'it'\''s'.
const WordCase word_cases[] = {
    {"SafeCharactersStay", "-DX=1,2:%@+./a_b", arg, "-DX=1,2:%@+./a_b"},
    {"EmptyWord", "", arg, "''"},
    {"Blank", "a b", arg, "'a b'"},
    {"Quote", "it's", arg, "'it'\\''s'"},
    {"OnlyAQuote", "'", arg, "''\\'''"},
    {"TwoQuotesInARow", "a''b", arg, "'a'\\'''\\''b'"},
    {"Backslash", "d:\\vyx\\bin\\cpp.exe", arg, "'d:\\vyx\\bin\\cpp.exe'"},
    {"Dollar", "$HOME", arg, "'$HOME'"},
    {"Glob", "*.c", arg, "'*.c'"},
    {"Tilde", "~user", arg, "'~user'"},
    {"Hash", "#x", arg, "'#x'"},
    {"PipeWord", "|", arg, "'|'"},
    {"Semicolon", "a;b", arg, "'a;b'"},
    {"Braces", "{a,b}", arg, "'{a,b}'"},
    {"LineFeed", "a\nb", arg, "'a\nb'"},
    {"Tab", "a\tb", arg, "'a\tb'"},
    {"NonAscii", "caf\xc3\xa9", arg, "'caf\xc3\xa9'"},
    {"ReservedWordAsArgument", "if", arg, "if"},
    {"EqualsAsArgument", "a=b", arg, "a=b"},
    // The first word: an assignment or a reserved word would not start a
    // program.
    {"ProgramPlain", "/usr/bin/cpp", program, "/usr/bin/cpp"},
    {"ProgramWithEquals", "d=x/cpp", program, "'d=x/cpp'"},
    {"ProgramReservedWord", "do", program, "'do'"},
    {"ProgramReservedPrefixOnly", "done2", program, "done2"},
};

class ShellWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(ShellWordTest, Written) {
  const WordCase &c = GetParam();
  // Text already in the line must survive, and no blank may be added around the word.
  std::string line = "x ";
  append_shell_word(&line, c.word, c.place);
  EXPECT_EQ(line, "x " + c.written);
}

// What a POSIX shell makes of the written form: the one word again.
std::vector<std::string> words_by_shell(const std::string &script) {
  int fds[2];
  if (pipe(fds) != 0) return {"<pipe failed>"};
  pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  // While the parent holds the write end open, read never reports the end of the output and the
  // loop below hangs.
  close(fds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Each word is printed ended by a zero byte.
  std::vector<std::string> words;
  for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(out.substr(start, end - start));
  }
  return words;
}

TEST_P(ShellWordTest, ShellReadsTheWordBack) {
  const WordCase &c = GetParam();
  std::string script = "printf '%s\\0' ";
  // Rows for the program place are written as arguments too, since here the word is an operand of
  // printf.
  append_shell_word(&script, c.word, arg);
  EXPECT_EQ(words_by_shell(script), std::vector<std::string>{c.word});
}

INSTANTIATE_TEST_SUITE_P(ShellWords, ShellWordTest, ::testing::ValuesIn(word_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A quoted program word is still a command the shell runs, not an
// assignment or a reserved word.
TEST(ShellWordProgram, ShellRunsAQuotedProgramWord) {
  for (const char *name : {"do", "a=b"}) {
    // No program is found on this PATH, so a command word gives status 127. Unquoted, a=b would be
    // an assignment with status 0, and do a syntax error that prints nothing.
    std::string script = "PATH=/nonexistent; ";
    append_shell_word(&script, name, program);
    script += " 2>/dev/null; printf '%s\\0' $?";
    EXPECT_EQ(words_by_shell(script), std::vector<std::string>{"127"}) << name;
  }
}

}  // namespace

// Command words written for a POSIX shell: the form "-###" shows each command
// line in, so that the line can be pasted into a shell, or handed to "sh", and
// runs the program with exactly the words kiv would give it. A word of only
// the characters [A-Za-z0-9_@%+=:,./-] stays as it is; any other word, and
// the empty word, goes inside single quotes, a quote in it written as '\''.
// The first word of a command is also quoted when the shell would read it
// otherwise than as a program name: a word holding "=" (an assignment) or a
// reserved word ("if", "do", ...). Appends to the caller's line: no
// allocation of its own beyond the line's growth.
#pragma once

#include <string>
#include <string_view>

enum class ShellWordPlace {
  ARGUMENT,  // any word after the program
  PROGRAM,   // the first word of a command
};

void append_shell_word(std::string *line, std::string_view word,
                       ShellWordPlace place = ShellWordPlace::ARGUMENT);

#include "interp/overwrite_check.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "cmdline/scan.h"
#include "exec/arg_buffer.h"
#include "platform/os.h"
#include "support/diagnostics.h"

namespace {

// The identities of the input files a program reads (the command line's
// input_files) that exist, each with the input's name, standard input's
// under "-": learned from the file system once, when a written name is
// first not found by its name (every compilation asks about its outputs).
struct InputIdentities {
  bool known = false;
  std::unordered_map<FileIdentity, const char *, FileIdentityHash, SameFile> identities;
};
InputIdentities input_identities;

bool is_file_read(const InputItem &item) {
  return !is_linker_word(item) && std::strcmp(item.file_name, "-") != 0;
}

void learn_identities(InputIdentities *known) {
  known->known = true;
  known->identities.clear();
  for (int32_t i = 0; i < input_count; ++i) {
    FileIdentity identity;
    if (is_file_read(input_list[i]) && os_file_identity(input_list[i].file_name, &identity)) {
      known->identities.emplace(identity, input_list[i].file_name);
    }
  }
  // "-" reads what standard input is; when that is a regular file, writing
  // it would replace the file the shell redirected from.
  FileIdentity standard_input;
  if (command_line_index.reads_standard_input && os_standard_input_identity(&standard_input) &&
      standard_input.is_regular) {
    known->identities.emplace(standard_input, "-");
  }
}

// The input a word names, among those the line's programs write: the line
// must not run, or it would replace the user's file.
const char *overwrites_input(const char *word) {
  return names_a_file(word) ? input_file_named(word) : nullptr;
}

bool starts_with(const char *word, std::string_view prefix) {
  return std::strncmp(word, prefix.data(), prefix.size()) == 0;
}

// The options whose next word is a file the program writes. "-dependency-file"
// is how a compiler proper that preprocesses on its own (the host rules'
// clang-14 -cc1) is told where the dependency file goes.
constexpr std::string_view options_before_file[] = {
    "-o", "-MD", "-MMD", "-MF", "-aux-info", "-dependency-file", "--output"};
// The options that take the file in the same word: "-oFILE", "-MFFILE",
// "--output=FILE".
constexpr std::string_view options_joining_file[] = {"-o", "-MF", "--output="};

const char *joined_written_file(const char *word) {
  for (std::string_view option : options_joining_file) {
    if (starts_with(word, option) && word[option.size()] != '\0') {
      return word + option.size();
    }
  }
  return nullptr;
}

}  // namespace

const char *input_file_named(const char *name) {
  InputIdentities &known = input_identities;
  FileIdentity written;
  if (!os_file_identity(name, &written) || !written.is_regular) {
    return nullptr;
  }
  const auto &names = command_line_index.input_files;
  if (auto found = names.find(name); found != names.end()) {
    return found->second;
  }
  if (!known.known) {
    learn_identities(&known);
  }
  auto found = known.identities.find(written);
  return found == known.identities.end() ? nullptr : found->second;
}

void forget_input_identities() { input_identities = InputIdentities{}; }

bool names_a_file(const char *word) {
  return word[0] != '\0' && !is_pipe_separator(word) && std::strcmp(word, "-") != 0;
}

const char *written_file_at(const char *const *words, int32_t i, int32_t count,
                            bool *is_next_word) {
  *is_next_word = false;
  const char *word = words[i];
  if (word[0] != '-' || is_pipe_separator(word)) {
    return nullptr;
  }
  for (std::string_view option : options_before_file) {
    if (word == option) {
      if (i + 1 >= count) {
        return nullptr;
      }
      *is_next_word = true;
      return words[i + 1];
    }
  }
  return joined_written_file(word);
}

const char *written_file_of_last(const char *const *words, int32_t first, int32_t count) {
  const char *last = words[count - 1];
  bool after_option = false;
  if (count - 2 >= first) {
    written_file_at(words, count - 2, count, &after_option);
  }
  if (after_option) {
    return last;  // "-o" "-ofile": the second word is the file
  }
  const char *joined = joined_written_file(last);
  return joined ? joined : last;
}

Overwrite overwritten_input(const char *const *words, int32_t count,
                            const std::vector<int32_t> &marked) {
  for (int32_t index : marked) {
    if (index < count) {
      if (const char *input = overwrites_input(words[index])) {
        return Overwrite{words[index], input};
      }
    }
  }
  return overwritten_after_option(words, count, marked);
}

Overwrite overwritten_after_option(const char *const *words, int32_t count,
                                   const std::vector<int32_t> &marked) {
  std::size_t next_marked = 0;
  for (int32_t i = 0; i < count; ++i) {
    while (next_marked < marked.size() && marked[next_marked] < i) {
      ++next_marked;
    }
    bool is_marked = next_marked < marked.size() && marked[next_marked] == i;
    if (is_marked) {
      continue;  // a marked word is a file name, compared already
    }
    bool is_next_word = false;
    const char *name = written_file_at(words, i, count, &is_next_word);
    if (!name) {
      continue;
    }
    bool next_marked_too =
        is_next_word && next_marked < marked.size() && marked[next_marked] == i + 1;
    if (!next_marked_too) {
      if (const char *input = overwrites_input(name)) {
        return Overwrite{name, input};
      }
    }
  }
  return Overwrite{};
}

void report_overwrite(const Overwrite &overwrite) {
  if (std::strcmp(overwrite.input, "-") == 0) {
    report_error("input file `-' (standard input) would be overwritten by `%s'", overwrite.written);
  } else if (std::strcmp(overwrite.input, overwrite.written) == 0) {
    report_error("input file `%s' would be overwritten", overwrite.input);
  } else {
    report_error("input file `%s' would be overwritten by `%s'", overwrite.input,
                 overwrite.written);
  }
}

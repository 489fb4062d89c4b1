#include "interp/overwrite_check.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "cmdline/scan.h"
#include "exec/arg_buffer.h"
#include "platform/os.h"

namespace {

struct IdentityHash {
  std::size_t operator()(const FileIdentity &identity) const {
    return std::hash<uint64_t>{}(identity.inode * 31 + identity.device);
  }
};
struct SameIdentity {
  bool operator()(const FileIdentity &a, const FileIdentity &b) const {
    return a.device == b.device && a.inode == b.inode;
  }
};

// The files of this run's input list that a program reads, by name and, for
// those that exist, by identity, each found once for the list they were
// taken from (every compilation asks about its outputs). The words for the
// linker in that list ("-Wl," pieces, "-Xlinker" words, "-l" libraries:
// language "*") are options, not files, and "-" is standard input.
struct InputIdentities {
  const InputItem *list = nullptr;
  int32_t count = -1;
  std::unordered_set<std::string_view> names;
  bool identities_known = false;
  std::unordered_set<FileIdentity, IdentityHash, SameIdentity> identities;  // of those that exist
};
InputIdentities input_identities;

bool is_file_read(const InputItem &item) {
  bool linker_word = item.input_language && std::strcmp(item.input_language, "*") == 0;
  return !linker_word && std::strcmp(item.file_name, "-") != 0;
}

// A word that names one of the input files, among those the line's programs
// write: the line must not run, or it would replace the user's file.
bool overwrites_input(const char *word) { return names_a_file(word) && names_input_file(word); }

}  // namespace

bool names_input_file(const char *name) {
  InputIdentities &known = input_identities;
  if (known.list != input_list || known.count != input_count) {
    known.list = input_list;
    known.count = input_count;
    known.names.clear();
    for (int32_t i = 0; i < input_count; ++i) {
      if (is_file_read(input_list[i])) {
        known.names.insert(input_list[i].file_name);
      }
    }
    known.identities_known = false;
  }
  FileIdentity written;
  if (!os_file_identity(name, &written) || !written.is_regular) {
    return false;
  }
  if (known.names.count(name)) {
    return true;
  }
  if (!known.identities_known) {
    known.identities_known = true;
    known.identities.clear();
    for (int32_t i = 0; i < input_count; ++i) {
      FileIdentity identity;
      if (is_file_read(input_list[i]) && os_file_identity(input_list[i].file_name, &identity)) {
        known.identities.insert(identity);
      }
    }
  }
  return known.identities.count(written) != 0;
}

void forget_input_identities() { input_identities = InputIdentities{}; }

bool names_a_file(const char *word) {
  return !is_pipe_separator(word) && std::strcmp(word, "-") != 0;
}

bool option_names_written_file(const char *word) {
  // "-dependency-file" is how a compiler proper that preprocesses on its own
  // (the host rules' clang-14 -cc1) is told where the dependency file goes.
  static const char *const options[] = {"-o", "-MD", "-MMD", "-MF", "-aux-info", "-dependency-file"};
  for (const char *option : options) {
    if (std::strcmp(word, option) == 0) {
      return true;
    }
  }
  return false;
}

const char *overwritten_input(const char *const *words, int32_t count,
                              const std::vector<int32_t> &marked) {
  for (int32_t index : marked) {
    if (index < count && overwrites_input(words[index])) {
      return words[index];
    }
  }
  return overwritten_after_option(words, count, marked);
}

const char *overwritten_after_option(const char *const *words, int32_t count,
                                     const std::vector<int32_t> &marked) {
  std::size_t next_marked = 0;
  for (int32_t i = 0; i + 1 < count; ++i) {
    while (next_marked < marked.size() && marked[next_marked] < i + 1) {
      ++next_marked;
    }
    bool is_marked = next_marked < marked.size() && marked[next_marked] == i + 1;
    if (!is_marked && !is_pipe_separator(words[i]) && option_names_written_file(words[i]) &&
        overwrites_input(words[i + 1])) {
      return words[i + 1];
    }
  }
  return nullptr;
}

#include "exec/temp_files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/os.h"
#include "platform/path_rules.h"
#include "support/diagnostics.h"

namespace {

// The reserved names with a "\\" (in the vyx style), to be reserved as they
// stand once a program is handed them, by their last eight characters ("cc"
// and the six the platform chose), so that a word naming one of them is
// found in one pass over the word; with the directory they are in, for the
// message.
struct AsIsCandidate {
  std::string name;
  std::string directory;
};
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
constexpr std::size_t RESERVED_TAIL = 8;

struct TempFiles {
  TempFileList always_delete_list;
  TempFileList failure_delete_list;
  // The names of each list, for the "at most once" check in constant time.
  // The signal handler never looks at these: it walks the lists themselves.
  // A list whose head is empty has been emptied, so its index is dropped
  // too.
  std::unordered_set<std::string_view> always_names;
  std::unordered_set<std::string_view> failure_names;
  // The always list's names that reach the system as they stand.
  std::unordered_set<std::string_view> always_as_is_names;
  std::unordered_map<std::string, AsIsCandidate, TextHash, std::equal_to<>> as_is_candidates;
  // The running inputs' lists, for the signal handler (see
  // set_parallel_file_lists).
  TempFileList *volatile parallel_file_lists = nullptr;
  volatile int32_t parallel_file_list_count = 0;
  const char *temp_base = nullptr;
  int32_t temp_base_length = 0;
  OwnedText temp_base_block;  // the block set_temp_base was handed
};
TempFiles temp_files;

}  // namespace

TempFileList &always_delete_list = temp_files.always_delete_list;
TempFileList &failure_delete_list = temp_files.failure_delete_list;
const char *&temp_base = temp_files.temp_base;
int32_t &temp_base_length = temp_files.temp_base_length;

namespace {

std::unordered_set<std::string_view> &names_of(const TempFileList &list) {
  auto &names = &list == &always_delete_list ? temp_files.always_names : temp_files.failure_names;
  if (!list.head) {
    names.clear();
    if (&list == &always_delete_list) {
      temp_files.always_as_is_names.clear();
    }
  }
  return names;
}

std::unordered_set<std::string_view> &as_is_names() {
  names_of(always_delete_list);
  return temp_files.always_as_is_names;
}

void push_node(TempFileList &list, const char *name, bool as_is = false) {
  auto *node = static_cast<TempFileNode *>(checked_alloc(sizeof(TempFileNode)));
  node->name = name;
  node->next = list.head;
  node->as_is = as_is;
  // The node is complete before it becomes visible: the fence keeps the
  // compiler from moving the stores above after the store of the head, which
  // the signal handler (on this same thread) may read at any moment.
  std::atomic_signal_fence(std::memory_order_release);
  list.head = node;
}

// The list as the signal handler sees it: the fence pairs with the one in
// push_node.
TempFileNode *published_head(const TempFileList &list) {
  TempFileNode *head = list.head;
  std::atomic_signal_fence(std::memory_order_acquire);
  return head;
}

void delete_node_file(const TempFileNode *node) {
  NameForm form = node->as_is ? NAME_AS_IS : NAME_TRANSLATED;
  // Only a regular file goes; a link planted at a recorded name stays, and
  // so does whatever it points at (the signal handler keeps the same rule).
  if (!os_is_regular_file_itself(node->name, form)) {
    return;
  }
  if (!os_delete_file(node->name, form) && verbose_level) {
    report_errno(node->name);
  }
}

void delete_list_files(const TempFileList &list) {
  for (TempFileNode *node = list.head; node; node = node->next) {
    delete_node_file(node);
  }
}

// Releases the nodes from `node` on, with the names they own.
void free_nodes(TempFileNode *node) {
  while (node) {
    TempFileNode *next = node->next;
    std::free(const_cast<char *>(node->name));
    std::free(node);
    node = next;
  }
}

}  // namespace

namespace {

// The part of a word from a reserved name with a "\\" on (the whole word,
// or what follows an option's letters: ".\\ccab1234", ".\\ccab12342.o",
// "-o.\\ccab1234"), and that name's candidate, or an empty part.
std::string_view named_candidate(std::string_view word, const AsIsCandidate **candidate) {
  for (std::size_t j = word.find("cc");
       j != std::string_view::npos && j + RESERVED_TAIL <= word.size();
       j = word.find("cc", j + 1)) {
    auto found = temp_files.as_is_candidates.find(word.substr(j, RESERVED_TAIL));
    if (found == temp_files.as_is_candidates.end()) {
      continue;
    }
    const std::string &name = found->second.name;
    std::size_t end = j + RESERVED_TAIL;
    if (end >= name.size() && word.substr(end - name.size(), name.size()) == name) {
      *candidate = &found->second;
      return word.substr(end - name.size());
    }
  }
  return {};
}

}  // namespace

void note_temp_file(const char *name, unsigned when) {
  // Each node has a copy of its own: an entry can leave its list and be
  // freed while the other list still names the file.
  std::size_t length = std::strlen(name);
  for (TempFileList *list : {&always_delete_list, &failure_delete_list}) {
    unsigned bit = list == &always_delete_list ? DELETE_ALWAYS : DELETE_ON_FAILURE;
    if (!(when & bit) || names_of(*list).count(std::string_view(name, length))) {
      continue;
    }
    const char *copy = copy_substring(name, length).release();
    names_of(*list).insert(copy);
    push_node(*list, copy);
  }
}

void reserve_names_as_they_stand(const char *const *words, int32_t count) {
  if (temp_files.as_is_candidates.empty()) {
    return;  // always so in the posix style
  }
  for (int32_t i = 0; i < count; ++i) {
    const AsIsCandidate *candidate = nullptr;
    std::string_view part = named_candidate(words[i], &candidate);
    if (part.empty() || as_is_names().count(part)) {
      continue;
    }
    std::string text(part);
    SavedSignalMask mask;
    os_block_fatal_signals(&mask);
    bool reserved = os_reserve_name(text.c_str(), NAME_AS_IS);
    int error = os_last_error();
    if (reserved) {
      const char *copy = copy_substring(text.c_str(), text.size()).release();
      temp_files.always_as_is_names.insert(copy);
      push_node(always_delete_list, copy, true);
    }
    os_restore_signal_mask(&mask);
    // Any other refusal (no such directory, no permission to write there)
    // meets the program too: it cannot make a file of that name either.
    if (!reserved && error == EEXIST) {
      stop_with_error("cannot create a temporary file in `%s': %s",
                      shown_on_one_line(candidate->directory.c_str()).c_str(), errno_text(error));
    }
  }
}

void remove_temp_files() {
  // As remove_temp_files_of: the list is empty before its nodes go.
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  TempFileNode *node = always_delete_list.head;
  delete_list_files(always_delete_list);
  always_delete_list.head = nullptr;
  temp_files.always_names.clear();
  temp_files.always_as_is_names.clear();
  os_restore_signal_mask(&mask);
  free_nodes(node);
}

void remove_failure_files() { delete_list_files(failure_delete_list); }

void clear_failure_files() { failure_delete_list.head = nullptr; }

void free_temp_file_nodes(TempFileNode *head) { free_nodes(head); }

void forget_failure_files() {
  // The list is empty before its nodes go, as in remove_temp_files.
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  TempFileNode *node = failure_delete_list.head;
  failure_delete_list.head = nullptr;
  temp_files.failure_names.clear();
  os_restore_signal_mask(&mask);
  free_nodes(node);
}

void remove_failure_files_from(TempFileNode *head, bool (*keep)(const char *name)) {
  for (TempFileNode *node = head; node; node = node->next) {
    if (!keep || !keep(node->name)) {
      delete_node_file(node);
    }
  }
}

void set_parallel_file_lists(TempFileList *lists, int32_t count) {
  temp_files.parallel_file_list_count = 0;
  std::atomic_signal_fence(std::memory_order_release);
  temp_files.parallel_file_lists = lists;
  std::atomic_signal_fence(std::memory_order_release);
  temp_files.parallel_file_list_count = lists ? count : 0;
}

void move_new_temp_files(TempFileNode *mark, TempFileList *list, const char *keep) {
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  TempFileNode *kept = mark;
  TempFileNode *moved = list->head;
  TempFileNode *node = always_delete_list.head;
  while (node != mark) {
    TempFileNode *next = node->next;
    // The name kept stays in both its forms.
    if (keep && std::strcmp(node->name, keep) == 0) {
      node->next = kept;
      kept = node;
    } else {
      (node->as_is ? temp_files.always_as_is_names : temp_files.always_names).erase(node->name);
      node->next = moved;
      moved = node;
    }
    node = next;
  }
  list->head = moved;
  always_delete_list.head = kept;
  os_restore_signal_mask(&mask);
}

void remove_temp_files_of(TempFileList *list) {
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  TempFileNode *node = list->head;
  delete_list_files(*list);
  list->head = nullptr;
  os_restore_signal_mask(&mask);
  free_nodes(node);
}

namespace {

void delete_node_file_in_handler(const TempFileNode *node) {
  os_delete_file_in_handler(node->name, node->as_is ? NAME_AS_IS : NAME_TRANSLATED);
}

}  // namespace

void remove_all_temp_files_in_handler() {
  int32_t parallel_count = temp_files.parallel_file_list_count;
  std::atomic_signal_fence(std::memory_order_acquire);
  TempFileList *parallel = temp_files.parallel_file_lists;
  for (int32_t i = 0; i < parallel_count; ++i) {
    for (TempFileNode *node = published_head(parallel[i]); node; node = node->next) {
      delete_node_file_in_handler(node);
    }
  }
  // While inputs compile at once, the global failure list holds only what a
  // recording noted: outputs of lines that have not run.
  if (parallel_count == 0) {
    for (TempFileNode *node = published_head(failure_delete_list); node; node = node->next) {
      delete_node_file_in_handler(node);
    }
  }
  for (TempFileNode *node = published_head(always_delete_list); node; node = node->next) {
    delete_node_file_in_handler(node);
  }
}

namespace {

// The directory temporary files go to.
const char *temp_directory() {
  if (HOST_TEMP_DIRECTORY) {
    const char *value = os_getenv("TMPDIR");
    return value && os_can_use_directory(value) ? value : "/tmp";
  }
  const char *directory = nullptr;
  for (const char *variable : {"TMPDIR", "TMP", "TEMP"}) {
    const char *value = os_getenv(variable);
    if (value && os_can_use_directory(value)) {
      directory = value;
      break;
    }
  }
  if (!directory) {
    static constexpr char usr_tmp[] = {
        PATH_SEPARATOR, 'u', 's', 'r', PATH_SEPARATOR, 't', 'm', 'p', '\0'};
    static constexpr char tmp[] = {PATH_SEPARATOR, 't', 'm', 'p', '\0'};
    for (const char *fallback : {".", usr_tmp, tmp}) {
      if (os_can_use_directory(fallback)) {
        directory = fallback;
        break;
      }
    }
  }
  return directory ? directory : ".";
}

// The name's template in the directory: "ccXXXXXX" for the platform to
// complete.
OwnedText temp_name_template(const char *directory) {
  std::size_t n = std::strlen(directory);
  bool needs_separator = n > 0 && !is_path_separator(directory[n - 1]);
  return concat_strings(directory, needs_separator ? PATH_SEPARATOR_TEXT : "", "ccXXXXXX", nullptr);
}

}  // namespace

OwnedText reserve_temp_name() {
  const char *directory = temp_directory();
  OwnedText owned_name = temp_name_template(directory);
  char *name = owned_name.get();
  // Reserved and recorded as one step: a fatal signal that came between
  // the two would leave the reserved file behind. A name that could not
  // be reserved is never used: somebody else may own it.
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  bool reserved = os_reserve_unique_name(name, true);
  int error = os_last_error();
  if (reserved) {
    note_temp_file(name, DELETE_ALWAYS);
  }
  os_restore_signal_mask(&mask);
  if (reserved && PATHS_TRANSLATED && std::strchr(name, '\\')) {
    // Free as it stands too, for the time a program is handed it.
    std::size_t length = std::strlen(name);
    temp_files.as_is_candidates[std::string(name + length - RESERVED_TAIL)] = {name, directory};
  }
  if (!reserved) {
    stop_with_error("cannot create a temporary file in `%s': %s",
                    shown_on_one_line(directory).c_str(), errno_text(error));
  }
  return owned_name;
}

OwnedText choose_temp_base() {
  OwnedText name = temp_name_template(temp_directory());
  // Only unique at the moment; when every letter is taken the last one
  // stays, as the target platform leaves it.
  os_choose_unique_name(name.get());
  return name;
}

void set_temp_base(OwnedText base) {
  temp_files.temp_base = base.get();
  temp_files.temp_base_length = static_cast<int32_t>(std::strlen(base.get()));
  temp_files.temp_base_block = std::move(base);
}

void reset_temp_files_state() {
  // The lists are emptied before their nodes go, with the fatal signals
  // waiting: the handler never walks a node that is gone.
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  TempFileNode *failure_nodes = failure_delete_list.head;
  TempFileNode *always_nodes = always_delete_list.head;
  temp_files = {};
  os_restore_signal_mask(&mask);
  // Every node owns its name.
  free_nodes(failure_nodes);
  free_nodes(always_nodes);
}

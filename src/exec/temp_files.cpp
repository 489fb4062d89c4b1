#include "exec/temp_files.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/os.h"
#include "platform/path_rules.h"
#include "support/diagnostics.h"

const char *temp_base = nullptr;
int32_t temp_base_length = 0;

TempFileList always_delete_list = {nullptr};
TempFileList failure_delete_list = {nullptr};

namespace {

// The names of each list, for the "at most once" check in constant time. The
// signal handler never looks at these: it walks the lists themselves. A list
// whose head is empty has been emptied, so its index is dropped too.
std::unordered_set<std::string_view> always_names;
std::unordered_set<std::string_view> failure_names;

std::unordered_set<std::string_view> &names_of(const TempFileList &list) {
  auto &names = &list == &always_delete_list ? always_names : failure_names;
  if (!list.head) {
    names.clear();
  }
  return names;
}

// Adds the name to the list's index; false when the list holds it already.
bool record_name(const TempFileList &list, const char *name) {
  return names_of(list).insert(name).second;
}

void push_node(TempFileList &list, const char *name) {
  auto *node = static_cast<TempFileNode *>(checked_alloc(sizeof(TempFileNode)));
  node->name = name;
  node->next = list.head;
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

void delete_list_files(const TempFileList &list) {
  for (TempFileNode *node = list.head; node; node = node->next) {
    delete_temp_file(node->name);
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

void note_temp_file(const char *name, unsigned when) {
  // Each node has a copy of its own: an entry can leave its list and be
  // freed while the other list still names the file.
  std::size_t length = std::strlen(name);
  for (TempFileList *list : {&always_delete_list, &failure_delete_list}) {
    unsigned bit = list == &always_delete_list ? DELETE_ALWAYS : DELETE_ON_FAILURE;
    if (!(when & bit) || names_of(*list).count(std::string_view(name, length))) {
      continue;
    }
    const char *copy = copy_substring(name, length);
    record_name(*list, copy);
    push_node(*list, copy);
  }
}

void delete_temp_file(const char *name) {
  // Only a regular file goes; a link planted at a recorded name stays, and
  // so does whatever it points at (the signal handler keeps the same rule).
  if (!os_is_regular_file_itself(name)) {
    return;
  }
  if (!os_delete_file(name) && verbose_level) {
    report_errno(name);
  }
}

void remove_temp_files() {
  delete_list_files(always_delete_list);
  always_delete_list.head = nullptr;
}

void remove_failure_files() { delete_list_files(failure_delete_list); }

void clear_failure_files() { failure_delete_list.head = nullptr; }

namespace {

TempFileList *volatile parallel_file_lists = nullptr;
volatile int32_t parallel_file_list_count = 0;

}  // namespace

void remove_failure_files_from(TempFileNode *head, bool (*keep)(const char *name)) {
  for (TempFileNode *node = head; node; node = node->next) {
    if (!keep || !keep(node->name)) {
      delete_temp_file(node->name);
    }
  }
}

void set_parallel_file_lists(TempFileList *lists, int32_t count) {
  parallel_file_list_count = 0;
  std::atomic_signal_fence(std::memory_order_release);
  parallel_file_lists = lists;
  std::atomic_signal_fence(std::memory_order_release);
  parallel_file_list_count = lists ? count : 0;
}

void move_new_temp_files(TempFileNode *mark, TempFileList *list, const char *keep) {
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  TempFileNode *kept = mark;
  TempFileNode *moved = list->head;
  TempFileNode *node = always_delete_list.head;
  while (node != mark) {
    TempFileNode *next = node->next;
    if (keep && std::strcmp(node->name, keep) == 0) {
      node->next = kept;
      kept = node;
    } else {
      always_names.erase(node->name);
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

void remove_all_temp_files_in_handler() {
  int32_t parallel_count = parallel_file_list_count;
  std::atomic_signal_fence(std::memory_order_acquire);
  TempFileList *parallel = parallel_file_lists;
  for (int32_t i = 0; i < parallel_count; ++i) {
    for (TempFileNode *node = published_head(parallel[i]); node; node = node->next) {
      os_delete_file_in_handler(node->name);
    }
  }
  // While inputs compile at once, the global failure list holds only what a
  // recording noted: outputs of lines that have not run.
  if (parallel_count == 0) {
    for (TempFileNode *node = published_head(failure_delete_list); node; node = node->next) {
      os_delete_file_in_handler(node->name);
    }
  }
  for (TempFileNode *node = published_head(always_delete_list); node; node = node->next) {
    os_delete_file_in_handler(node->name);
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
    static const std::string usr_tmp = std::string(PATH_SEPARATOR_TEXT) + "usr" + PATH_SEPARATOR + "tmp";
    static const std::string tmp = std::string(PATH_SEPARATOR_TEXT) + "tmp";
    for (const char *fallback : {".", usr_tmp.c_str(), tmp.c_str()}) {
      if (os_can_use_directory(fallback)) {
        directory = fallback;
        break;
      }
    }
  }
  return directory ? directory : ".";
}

// The name's template in the directory, newly allocated: "ccXXXXXX" for the
// platform to complete.
char *temp_name_template(const char *directory) {
  std::size_t n = std::strlen(directory);
  bool needs_separator = n > 0 && !is_path_separator(directory[n - 1]);
  return concat_strings(directory, needs_separator ? PATH_SEPARATOR_TEXT : "", "ccXXXXXX", nullptr);
}

}  // namespace

char *reserve_temp_name() {
  const char *directory = temp_directory();
  char *name = temp_name_template(directory);
  // Reserved and recorded as one step: a fatal signal that came between
  // the two would leave the reserved file behind. A name that could not
  // be reserved is never used: somebody else may own it.
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  bool reserved = os_reserve_unique_name(name);
  int error = os_last_error();
  if (reserved) {
    note_temp_file(name, DELETE_ALWAYS);
  }
  os_restore_signal_mask(&mask);
  if (!reserved) {
    stop_with_error("cannot create a temporary file in `%s': %s",
                    shown_on_one_line(directory).c_str(), errno_text(error));
  }
  return name;
}

char *choose_temp_base() {
  char *name = temp_name_template(temp_directory());
  // Only unique at the moment; when every letter is taken the last one
  // stays, as the target platform leaves it.
  os_choose_unique_name(name);
  return name;
}

void reset_temp_files_state() {
  // Every node owns its name.
  for (TempFileList *list : {&failure_delete_list, &always_delete_list}) {
    free_nodes(list->head);
  }
  always_delete_list.head = nullptr;
  failure_delete_list.head = nullptr;
  always_names.clear();
  failure_names.clear();
  set_parallel_file_lists(nullptr, 0);
  temp_base = nullptr;
  temp_base_length = 0;
}

#include "paths/lookup.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"
#include "platform/path_join.h"
#include "platform/path_rules.h"
#include "support/arena.h"
#include "support/diagnostics.h"

// Not part of the lookup's state below: the environment may hold its texts
// until the process ends.
GrowArena env_arena;

namespace {

struct LookupState {
  const char *machine_version_dir = nullptr;
  const char *machine_dir = nullptr;
  // The library lookup's two buffers, kept from one lookup to the next so
  // that a lookup allocates nothing once they have grown to fit, and the
  // arena that keeps every library file found (made on the first one).
  PathBuffer lib_file_name;
  PathBuffer lib_file_candidate;
  GrowArena found_lib_files = {};
  bool found_lib_files_ready = false;
};
LookupState lookup;

}  // namespace

const char *&machine_version_dir = lookup.machine_version_dir;
const char *&machine_dir = lookup.machine_dir;

void reset_lookup_state() {
  if (lookup.found_lib_files_ready) {
    arena_release_all(&lookup.found_lib_files);
  }
  lookup = {};
}

namespace {

bool passes_access_check(const char *path, SearchMode mode) {
  return mode == SEARCH_EXECUTE ? os_can_execute(path) : os_can_read(path);
}

// Writes the pieces behind the first `base` bytes of the candidate.
void place_candidate(PathBuffer *candidate, std::size_t base, const char *directory,
                     std::size_t directory_length, const char *name, std::size_t name_length,
                     const char *suffix, std::size_t suffix_length) {
  path_truncate(candidate, base);
  path_append(candidate, directory, directory_length);
  path_append(candidate, name, name_length);
  path_append(candidate, suffix, suffix_length);
}

// Whether the entry's machine-and-version subdirectory exists, looked at once
// per entry: every program, start file and library is looked for there first,
// and in most installations most prefixes have none. Nothing below a missing
// directory can pass an access check, so skipping it changes no result. The
// candidate holds the prefix (`prefix_length` bytes).
bool machine_dir_exists(PrefixEntry *entry, PathBuffer *candidate, std::size_t prefix_length,
                        const char *machine, std::size_t machine_length) {
  if (entry->machine_checked != machine) {
    place_candidate(candidate, prefix_length, machine, machine_length, "", 0, "", 0);
    FileStatus status;
    entry->machine_dir_present = os_file_status(candidate->text, &status) && status.is_directory;
    entry->machine_checked = machine;
  }
  return entry->machine_dir_present;
}

// The search itself: leaves the path found in `candidate` and says whether
// there was one (what `candidate` holds otherwise is of no use).
bool search_into(PathBuffer *candidate_buffer, PrefixList *list, const char *name,
                 SearchMode mode) {
  PathBuffer &candidate = *candidate_buffer;
  const char *suffix = mode == SEARCH_EXECUTE ? ".exe" : "";
  std::size_t suffix_length = std::strlen(suffix);
  std::size_t name_length = std::strlen(name);

  if (is_absolute_path(name)) {
    path_truncate(&candidate, 0);
    path_append(&candidate, name, name_length);
    return passes_access_check(name, mode);
  }

  const char *machine = machine_version_dir;
  std::size_t machine_length = machine ? std::strlen(machine) : 0;

  // One candidate buffer for the whole search, with room for the longest
  // prefix of the list and everything behind it, so that no candidate
  // allocates. A prefix longer than the list says it holds (a list not filled
  // through insert_prefix) makes the buffer grow instead of overrunning it.
  std::size_t longest =
      list->longest_prefix > 0 ? static_cast<std::size_t>(list->longest_prefix) : 0;
  path_reserve(&candidate, longest + machine_length + name_length + suffix_length);

  for (PrefixEntry *entry = list->head; entry; entry = entry->next) {
    path_truncate(&candidate, 0);
    path_append(&candidate, entry->prefix_text);
    std::size_t prefix_length = candidate.length;

    // In this order: machine directory with and without the suffix, then the
    // prefix itself with and without it.
    bool found = false;
    if (machine && machine_dir_exists(entry, &candidate, prefix_length, machine, machine_length)) {
      if (suffix_length) {
        place_candidate(&candidate, prefix_length, machine, machine_length, name, name_length,
                        suffix, suffix_length);
        found = passes_access_check(candidate.text, mode);
      }
      if (!found) {
        place_candidate(&candidate, prefix_length, machine, machine_length, name, name_length, "",
                        0);
        found = passes_access_check(candidate.text, mode);
      }
    }
    if (!found && suffix_length) {
      place_candidate(&candidate, prefix_length, "", 0, name, name_length, suffix, suffix_length);
      found = passes_access_check(candidate.text, mode);
    }
    if (!found) {
      place_candidate(&candidate, prefix_length, "", 0, name, name_length, "", 0);
      found = passes_access_check(candidate.text, mode);
    }
    if (found) {
      if (entry->used_flag) {
        *entry->used_flag = 1;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

OwnedText search_prefixes(PrefixList *list, const char *name, SearchMode mode) {
  PathBuffer candidate;
  return OwnedText(search_into(&candidate, list, name, mode) ? path_release(&candidate) : nullptr);
}

const char *locate_lib_file(const char *name, const char *multilib_subdir) {
  bool found = false;
  if (multilib_subdir) {
    path_truncate(&lookup.lib_file_name, 0);
    path_append(&lookup.lib_file_name, multilib_subdir);
    path_append(&lookup.lib_file_name, PATH_SEPARATOR_TEXT);
    path_append(&lookup.lib_file_name, name);
    found = search_into(&lookup.lib_file_candidate, &startfile_prefixes, lookup.lib_file_name.text,
                        SEARCH_READ);
  }
  if (!found && !search_into(&lookup.lib_file_candidate, &startfile_prefixes, name, SEARCH_READ)) {
    return name;
  }
  if (!lookup.found_lib_files_ready) {
    arena_init(&lookup.found_lib_files, 0, 0, checked_alloc, std::free);
    lookup.found_lib_files_ready = true;
  }
  return arena_finish_string(&lookup.found_lib_files, lookup.lib_file_candidate.text,
                             lookup.lib_file_candidate.length);
}

const char *join_prefix_paths(PrefixList *list, const char *leader) {
  arena_append(&env_arena, leader, std::strlen(leader));
  const char *machine = machine_version_dir;
  std::size_t machine_length = machine ? std::strlen(machine) : 0;
  bool first_piece = true;
  for (PrefixEntry *entry = list->head; entry; entry = entry->next) {
    std::size_t prefix_length = std::strlen(entry->prefix_text);
    // The machine-and-version subdirectory of each prefix, then the prefix.
    for (int piece = machine ? 0 : 1; piece < 2; ++piece) {
      if (!first_piece) {
        arena_append_byte(&env_arena, PATH_LIST_SEPARATOR);
      }
      first_piece = false;
      arena_append(&env_arena, entry->prefix_text, prefix_length);
      if (piece == 0) {
        arena_append(&env_arena, machine, machine_length);
      }
    }
  }
  arena_append_byte(&env_arena, '\0');
  return arena_finish_object(&env_arena);
}

void export_prefix_env(PrefixList *list, const char *leader) {
  // The finished arena object is writable and never moves or goes away.
  os_put_env(const_cast<char *>(join_prefix_paths(list, leader)));
}

void report_program_not_found(const char *name) {
  if (!verbose_level || is_absolute_path(name)) {
    return;
  }
  const char *prefixes = join_prefix_paths(&exec_prefixes, "");
  std::string directories = os_program_search_directories();
  std::string hint;
  for (PrefixEntry *entry = exec_prefixes.head; entry; entry = entry->next) {
    std::size_t length = std::strlen(entry->prefix_text);
    if (length > 0 && !is_path_separator(entry->prefix_text[length - 1])) {
      hint = std::string(" (the prefix `") + entry->prefix_text +
             "' has no final separator: it is joined to the name as it is, `" + entry->prefix_text +
             name + "')";
      break;
    }
  }
  report_error("looked for `%s' along the exec prefixes in %s, then along %s in %s%s", name,
               *prefixes ? prefixes : "(none)", os_getenv("VYXPATH") ? "VYXPATH and PATH" : "PATH",
               directories.empty() ? "(none)" : directories.c_str(), hint.c_str());
}

void report_program_found_on_path(const char *name, const char *path) {
  if (verbose_level) {
    report_error("`%s' is %s, found along PATH, not along the exec prefixes", name, path);
  }
}

bool is_usable_directory(const char *path1, const char *path2, bool for_linker) {
  if (!for_linker) {
    return true;
  }
  std::size_t length1 = std::strlen(path1);
  std::size_t length2 = std::strlen(path2);
  PathBuffer directory;
  // Room for all of it at once (the buffer would grow by itself): both
  // paths, a separator and ".".
  path_reserve(&directory, length1 + length2 + 2);
  path_append(&directory, path1, length1);
  path_append(&directory, path2, length2);
  path_end_with_separator(&directory, PATH_SEPARATOR);
  path_append(&directory, ".", 1);

  // The linker searches these two by itself.
  static constexpr char lib_dot[] = {PATH_SEPARATOR, 'l', 'i', 'b', PATH_SEPARATOR, '.', '\0'};
  static constexpr char usr_lib_dot[] = {
      PATH_SEPARATOR, 'u', 's', 'r', PATH_SEPARATOR, 'l', 'i', 'b', PATH_SEPARATOR, '.', '\0'};
  bool usable = false;
  if (std::strcmp(directory.text, lib_dot) != 0 && std::strcmp(directory.text, usr_lib_dot) != 0) {
    FileStatus status;
    usable = os_file_status(directory.text, &status) && status.is_directory;
  }
  return usable;
}

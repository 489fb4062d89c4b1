// The program search along "VYXPATH" and "PATH", with the answers it
// remembers while both variables keep their values.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/directory_lists.h"
#include "platform/os.h"
#include "platform/path_join.h"
#include "platform/path_rules.h"

namespace {

bool has_extension(const char *name) {
  return std::strchr(name + path_directory_length(name), '.') != nullptr;
}

// Tries dir/name+".exe" and dir/name along one list of directories ("./name"
// for an empty element). One candidate buffer serves the whole list.
char *search_path_list(const char *list, const char *name, bool add_exe) {
  std::size_t name_length = std::strlen(name);
  PathBuffer candidate;
  bool found = for_each_list_element(list, PROGRAM_SEARCH_LIST,
                                     [&](const char *directory, std::size_t length) {
                                       path_truncate(&candidate, 0);
                                       path_append_directory(&candidate, directory, length, '/');
                                       path_append(&candidate, name, name_length);
                                       if (add_exe) {
                                         std::size_t without_exe = candidate.length;
                                         path_append(&candidate, ".exe");
                                         if (os_can_execute(candidate.text)) {
                                           return true;
                                         }
                                         path_truncate(&candidate, without_exe);
                                       }
                                       return os_can_execute(candidate.text);
                                     });
  if (found) {
    return path_release(&candidate);
  }
  path_free(&candidate);
  return nullptr;
}

// Programs found along "VYXPATH" and "PATH", by name, for the values the
// two variables had then: a driver that runs the same tools for every input
// searches the directories once. A change of either value forgets them all.
struct PathSearches {
  std::string vyxpath;
  std::string path;
  bool vyxpath_set = false;
  bool path_set = false;
  std::unordered_map<std::string, std::string> found;
};
PathSearches path_searches;

bool same_value(const char *value, bool was_set, const std::string &was) {
  return value ? was_set && was == value : !was_set;
}

// The path of a program found along the two variables, or null.
const char *search_program_path(const char *name) {
  const char *vyxpath = os_getenv("VYXPATH");
  const char *path = os_getenv("PATH");
  PathSearches &searches = path_searches;
  if (!same_value(vyxpath, searches.vyxpath_set, searches.vyxpath) ||
      !same_value(path, searches.path_set, searches.path)) {
    searches.found.clear();
    searches.vyxpath_set = vyxpath != nullptr;
    searches.vyxpath = vyxpath ? vyxpath : "";
    searches.path_set = path != nullptr;
    searches.path = path ? path : "";
  }
  auto known = searches.found.find(name);
  if (known != searches.found.end()) {
    return known->second.c_str();
  }
  bool add_exe = !has_extension(name);
  char *found = search_path_list(vyxpath, name, add_exe);
  if (!found) {
    found = search_path_list(path, name, add_exe);
  }
  if (!found) {
    return nullptr;
  }
  known = searches.found.emplace(name, found).first;
  std::free(found);
  return known->second.c_str();
}

}  // namespace

const char *os_find_program_on_path(const char *name) {
  return has_directory_part(name) ? nullptr : search_program_path(name);
}

std::string os_program_search_directories() {
  std::string directories;
  auto add = [&directories](const char *directory, std::size_t length) {
    if (!directories.empty()) {
      directories += PATH_LIST_SEPARATOR;
    }
    if (length == 0) {
      directories += '.';
    } else {
      directories.append(directory, length);
    }
    return false;
  };
  for_each_list_element(os_getenv("VYXPATH"), PROGRAM_SEARCH_LIST, add);
  for_each_list_element(os_getenv("PATH"), PROGRAM_SEARCH_LIST, add);
  return directories;
}

void os_forget_program_searches() { path_searches = PathSearches{}; }

#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "driver/builtin_rules.h"
#include "driver/state.h"
#include "exec/run_commands.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "interp/interp_internal.h"
#include "paths/prefix_list.h"
#include "specs/spec_chain.h"
#include "support/arena.h"
#include "support/diagnostics.h"

namespace {

[[noreturn]] void throw_fatal(int status) { throw FatalStop{status}; }

std::string sandbox;

// The standard spec variables and their start values.
const char **const standard_slots[] = {
    &spec_asm,          &spec_asm_final,    &spec_cpp,        &spec_cproper,
    &spec_cproperplus,  &spec_endfile,      &spec_link,       &spec_lib,
    &spec_libkiv,       &spec_startfile,    &spec_switches_need_spaces,
    &spec_signed_char,  &spec_predefines,   &spec_cross_compile,
    &run_version,       &multilib,          &multilib_defaults,
    &multilib_extra,    &multilib_matches,  &link_command,
    &target_machine,    &target_version,
};
constexpr int slot_count = sizeof standard_slots / sizeof standard_slots[0];
const char *start_values[slot_count];
SpecEntry *standard_head = nullptr;
int32_t builtin_rules = 0;

void free_prefix_list(PrefixList *list) {
  for (PrefixEntry *entry = list->head; entry;) {
    PrefixEntry *next = entry->next;
    std::free(const_cast<char *>(entry->prefix_text));
    std::free(entry);
    entry = next;
  }
  list->head = nullptr;
  list->longest_prefix = 0;
}

void free_arena_chunks(GrowArena *arena) {
  for (ArenaChunk *chunk = arena->current_chunk; chunk;) {
    ArenaChunk *previous = chunk->previous;
    std::free(chunk);
    chunk = previous;
  }
  arena->current_chunk = nullptr;
}

}  // namespace

const char *fuzz_setup() {
  if (!sandbox.empty()) {
    return sandbox.c_str();
  }
  program_name = "kiv";
  fatal_exit_hook = throw_fatal;

  const char *base = std::getenv("KIV_FUZZ_SANDBOX");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kiv-fuzz-XXXXXX";
  std::string buffer = pattern;
  if (!mkdtemp(buffer.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  sandbox = buffer;
  if (chdir(sandbox.c_str()) != 0) {
    std::perror("chdir");
    std::abort();
  }
  setenv("TMPDIR", sandbox.c_str(), 1);
  unsetenv("KIVOPT");
  unsetenv("KIV_EXEC_PREFIX");

  create_arg_buffer();
  arena_init(&spec_arena, 0, 0, checked_alloc, std::free);
  for (int i = 0; i < slot_count; ++i) {
    start_values[i] = *standard_slots[i];
  }
  install_builtin_specs();
  standard_head = spec_chain;
  copy_builtin_compiler_table();
  builtin_rules = compiler_count;
  return sandbox.c_str();
}

void write_sandbox_file(const char *name, const uint8_t *data, std::size_t size) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    std::perror(name);
    std::abort();
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      std::perror(name);
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

void reset_spec_state() {
  for (SpecEntry *entry = spec_chain; entry;) {
    SpecEntry *next = entry->next;
    bool added = entry != standard_head;
    if (entry->owned) {
      std::free(const_cast<char *>(*entry->value_ref));
      *entry->value_ref = "";
      entry->owned = false;
    }
    if (!added) {
      break;  // the standard entries and the machine entries are not owned
    }
    std::free(const_cast<char *>(entry->name));
    std::free(entry);
    entry = next;
  }
  // The standard entries themselves may own values (redefined standard specs).
  for (SpecEntry *entry = standard_head; entry; entry = entry->next) {
    if (entry->owned) {
      std::free(const_cast<char *>(*entry->value_ref));
      entry->owned = false;
    }
  }
  for (int i = 0; i < slot_count; ++i) {
    *standard_slots[i] = start_values[i];
  }
  spec_chain = nullptr;
  install_builtin_specs();

  for (int32_t i = builtin_rules; i < compiler_count; ++i) {
    std::free(const_cast<char *>(compiler_table[i].match_key));
    std::free(const_cast<char *>(compiler_table[i].pieces[0]));
  }
  std::free(compiler_table);
  copy_builtin_compiler_table();
}

void reset_scan_state() {
  if (switch_table) {
    for (int32_t i = 0; i < switch_count; ++i) {
      std::free(switch_table[i].arg_list);
    }
  }
  // The tables themselves belong to the scan, which refills them next time.
  switch_table = nullptr;
  input_list = nullptr;
  switch_count = 0;
  input_count = 0;
  asm_passthrough.clear();
  cpp_passthrough.clear();
  while (specs_file_requests) {
    SpecsFileRequest *next = specs_file_requests->next;
    std::free(specs_file_requests);
    specs_file_requests = next;
  }
  keep_temps = false;
  want_search_dirs = want_multi_lib = want_multi_directory = false;
  file_name_query = prog_name_query = nullptr;
  zomf_given = false;
  first_input = nullptr;
  verbose_level = 0;
  failure_count = 0;
  free_prefix_list(&exec_prefixes);
  forget_remembered_lookups();
  free_prefix_list(&startfile_prefixes);
  free_prefix_list(&include_prefixes);
  for (int i = 0; i < slot_count; ++i) {
    *standard_slots[i] = start_values[i];
  }
}

void reset_interp_state() {
  remove_temp_files();
  clear_failure_files();
  reset_arg_buffer();
  reset_expansion_nesting();
  free_arena_chunks(&spec_arena);
  arena_init(&spec_arena, 0, 0, checked_alloc, std::free);
  while (temp_name_slots) {
    TempNameSlot *next = temp_name_slots->next_slot;
    std::free(const_cast<char *>(temp_name_slots->suffix_key));
    std::free(temp_name_slots);
    temp_name_slots = next;
  }
  x_options.clear();
  x_option_count = 0;
  arg_open = arg_temp = arg_is_output = arg_lookup = piped_input = 0;
}

void reset_env_arena() {
  free_arena_chunks(&env_arena);
  arena_init(&env_arena, 0, 0, checked_alloc, std::free);
}

void check_no_litter() {
  DIR *dir = opendir(sandbox.c_str());
  if (!dir) {
    std::abort();
  }
  while (dirent *entry = readdir(dir)) {
    const char *name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || name[0] == '=') {
      continue;  // the targets' own files begin with "="
    }
    std::fprintf(stderr, "kiv fuzz: file left behind: %s/%s\n", sandbox.c_str(), name);
    std::abort();
  }
  closedir(dir);
}

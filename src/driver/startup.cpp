#include "driver/startup.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "driver/arg_expansion.h"
#include "driver/builtin_rules.h"
#include "driver/compile_loop.h"
#include "driver/state.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "interp/validation.h"
#include "multilib/multilib.h"
#include "paths/lookup.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "platform/path_join.h"
#include "platform/path_rules.h"
#include "specs/spec_chain.h"
#include "specs/specs_reader.h"
#include "support/diagnostics.h"

namespace {

void set_up_signals() {
  for (FatalSignal which : {FATAL_SIGINT, FATAL_SIGHUP, FATAL_SIGTERM, FATAL_SIGPIPE}) {
    int number = os_signal_number(which);
    // A signal that the parent set to be ignored stays ignored.
    if (!os_ignore_signal(number)) {
      os_install_signal_handler(number, fatal_signal_handler);
    }
  }
}

// The clean-up before kiv ends after a fatal error (or an answer). A fatal
// error can come while programs run (one command of a pipeline died by a
// signal, the next could not be started): they are stopped first, as the
// signal handler stops them, since one left running would write its output
// after its files were deleted (into a name that is free again).
void stop_programs_and_remove_temp_files(void *) {
  os_stop_started_programs(os_signal_number(FATAL_SIGTERM));
  remove_temp_files();
}

void init_arena(GrowArena *arena) { arena_init(arena, 0, 0, checked_alloc, std::free); }

const char *build_in_arena(GrowArena *arena, std::initializer_list<const char *> pieces,
                           const char *separator) {
  bool first = true;
  for (const char *piece : pieces) {
    if (!first) {
      arena_append(arena, separator, std::strlen(separator));
    }
    arena_append(arena, piece, std::strlen(piece));
    first = false;
  }
  arena_append_byte(arena, '\0');
  return arena_finish_object(arena);
}

void build_multilib_texts() {
  init_arena(&multilib_arena);
  multilib = build_in_arena(&multilib_arena, {"st !Zmt;", "mt Zmt;"}, "");
  multilib_matches = build_in_arena(&multilib_arena, {"Zmts Zmt;Zmtd Zmt;Zmt Zmt;"}, "");
  multilib_defaults = build_in_arena(&multilib_arena, {""}, " ");
}

void export_collect_kiv(const char *argv0) {
  init_arena(&env_arena);
  constexpr std::string_view assignment = "COLLECT_KIV=";
  arena_append(&env_arena, assignment.data(), assignment.size());
  arena_append(&env_arena, argv0, std::strlen(argv0));
  arena_append_byte(&env_arena, '\0');
  os_put_env(arena_finish_object(&env_arena));
}

// Where the answers come from the specs, an installation carries its main
// specs file beside the driver ("specs" in the driver's own directory), so
// that the installed kiv builds for what those specs name with no option.
// The empty text when there is none to read.
PathBuffer installed_specs_file() {
  PathBuffer path;
  if (ANSWERS_FROM_SPECS && driver_directory) {
    path = path_join({driver_directory, "specs"});
    FileStatus status;
    if (!os_file_status(path.text, &status) || status.is_directory || !os_can_read(path.text)) {
      path_truncate(&path, 0);
    }
  }
  return path;
}

void read_specs_files() {
  OwnedText main_specs = search_prefixes(&startfile_prefixes, "specs", SEARCH_READ);
  if (main_specs && std::strcmp(main_specs.get(), "specs") != 0) {
    load_specs_file(main_specs.get(), true);
  } else if (PathBuffer beside = installed_specs_file(); beside.length > 0) {
    load_specs_file(beside.text, true);
  } else {
    install_builtin_specs();
  }

  PathBuffer machine_specs = path_join({"/vyx/bin/", machine_dir, "specs"});
  if (os_can_read(machine_specs.text)) {
    load_specs_file(machine_specs.text, true);
  }

  for (SpecsFileRequest *request = specs_file_requests; request; request = request->next) {
    OwnedText found = search_prefixes(&startfile_prefixes, request->file_name, SEARCH_READ);
    load_specs_file(found ? found.get() : request->file_name, false);
  }
}

// The directories of the spec "startfile_prefixes" where the specs define it
// (ANSWERS_FROM_SPECS): the places of the C library and its start files that
// those specs build with, searched by "%s", "-print-file-name=" and given
// to the linker by "%D", in place of the target's standard ones.
bool add_startfile_prefixes_from_specs() {
  if (!ANSWERS_FROM_SPECS) {
    return false;
  }
  const char *value = defined_spec_value("startfile_prefixes");
  if (!value) {
    return false;
  }
  std::vector<std::string> directories;
  if (!spec_words(value, &directories)) {
    return false;
  }
  PathBuffer prefix;
  for (const std::string &directory : directories) {
    path_truncate(&prefix, 0);
    path_append_directory(&prefix, directory.data(), directory.size(), PATH_SEPARATOR);
    insert_prefix(&startfile_prefixes, prefix.text, nullptr, false, nullptr);
  }
  return true;
}

void add_standard_startfile_prefixes() {
  if (add_startfile_prefixes_from_specs()) {
    // the specs' own
  } else if (spec_cross_compile[0] == '0') {
    for (const char *prefix : {"/vyx/lib/", "/lib/", "/usr/lib/"}) {
      insert_prefix(&startfile_prefixes, prefix, "OBJTOOLS", false, nullptr);
    }
  } else if (exec_prefix_from_env) {
    PathBuffer prefix = path_join({exec_prefix_from_env, machine_version_dir, "/vyx/lib/"});
    insert_prefix(&startfile_prefixes, prefix.text, "OBJTOOLS", false, nullptr);
  }
  if (exec_prefix_from_env) {
    // Kept until the process ends, as the environment's text before it.
    exec_prefix_from_env =
        path_release(path_join({exec_prefix_from_env, target_machine, PATH_SEPARATOR_TEXT,
                                target_version, PATH_SEPARATOR_TEXT}));
  }
}

void report_unrecognized_switches() {
  for (int32_t i = 0; i < switch_count; ++i) {
    if (!switch_table[i].validated) {
      report_error("unrecognized option `-%s'", switch_table[i].text);
    }
  }
}

}  // namespace

void fatal_signal_handler(int signal_number) {
  os_default_signal(signal_number);
  // The programs still running go first: one left running would write its
  // output after its files were deleted (into a name that is free again).
  os_stop_started_programs(signal_number);
  remove_all_temp_files_in_handler();
  // make's tokens go back too (held only while inputs compile at once).
  os_jobserver_give_back_all_tokens();
  os_raise_signal(signal_number);
}

void driver_main(int argc, const char *const *argv) {
  os_ensure_standard_descriptors();
  standard_output_closed = os_standard_output_was_closed();
  stop_on_failed_new();
  cleanup_before_exit = {stop_programs_and_remove_temp_files};
  program_name = path_leaf(argv[0] ? argv[0] : "kiv");

  request_preload("KIVLOAD");
  ArgVector args = make_arg_vector(argc, argv);
  insert_env_options(&args, "KIVOPT");
  expand_response_files(&args);
  expand_wildcards(&args);

  // Every platform this driver runs on can connect children by pipes.
  pipe_supported = true;
  set_up_signals();
  create_arg_buffer();
  init_arena(&spec_arena);
  build_multilib_texts();
  export_collect_kiv(argv[0] ? argv[0] : "");

  set_temp_base(choose_temp_base());

  scan_command_line(args.argc, args.argv);

  copy_builtin_compiler_table();
  // Both are read until the process ends.
  machine_version_dir = path_release(
      path_join({target_machine, PATH_SEPARATOR_TEXT, target_version, PATH_SEPARATOR_TEXT}));
  machine_dir = path_release(path_join({target_machine, PATH_SEPARATOR_TEXT}));
  read_specs_files();
  answer_deferred_query();
  add_standard_startfile_prefixes();
  mark_valid_switches();
  select_multilib_dir();
  report_unrecognized_switches();

  run_compilation();
}

#include "driver/compile_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "driver/parallel_inputs.h"
#include "driver/state.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "interp/overwrite_check.h"
#include "multilib/multilib.h"
#include "paths/lookup.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "platform/path_rules.h"
#include "specs/compiler_table.h"
#include "specs/spec_chain.h"
#include "support/diagnostics.h"

namespace {

[[noreturn]] void end_with_answer() { exit_after_answer(); }

bool switch_given(const char *text) {
  for (int32_t i = 0; i < switch_count; ++i) {
    if (std::strcmp(switch_table[i].text, text) == 0) {
      return true;
    }
  }
  return false;
}

// Under -E, -M or -MM without -o, the preprocessor writes its result (the
// preprocessed text, the dependencies) to kiv's own standard output. Which
// switch is an -o ("-o NAME", "-oNAME") is the scan's to say.
bool result_goes_to_standard_output() {
  return (switch_given("E") || switch_given("M") || switch_given("MM")) && !last_output_name();
}

// Whether the last -o (the one the last step's program obeys) names "-",
// standard output, as it does for every program kiv runs: "-o -" or "-o-".
bool output_named_standard_output() {
  const char *name = last_output_name();
  return name && std::strcmp(name, "-") == 0;
}

// The first word a defined spec entry expands to with this run's switches,
// or the empty text.
std::string first_spec_word(const char *value) {
  std::vector<std::string> words;
  if (!spec_words(value, &words) || words.empty()) {
    return std::string();
  }
  return words.front();
}

// The machine kiv builds for: the spec "machine" where the specs name one.
std::string machine_built_for() {
  if (const char *value = defined_spec_value("machine")) {
    std::string machine = first_spec_word(value);
    if (!machine.empty()) {
      return machine;
    }
  }
  return target_machine;
}

// The program -print-prog-name=NAME answers for: the spec "program_NAME"
// where the specs name the program they run for NAME ("ld" is the host's
// "ld.lld-14"), else NAME itself.
std::string program_named(const char *name) {
  if (ANSWERS_FROM_SPECS) {
    std::string entry = std::string("program_") + name;
    if (const char *value = defined_spec_value(entry.c_str())) {
      std::string program = first_spec_word(value);
      if (!program.empty()) {
        return program;
      }
    }
  }
  return name;
}

void answer_search_dirs() {
  if (ANSWERS_FROM_SPECS) {
    // The form the build tools of a POSIX host read: each list after "=".
    std::printf("install: %s\n", driver_directory ? driver_directory : "");
    std::printf("programs: =%s\n", join_prefix_paths(&exec_prefixes, ""));
    std::printf("libraries: =%s\n", join_prefix_paths(&startfile_prefixes, ""));
    return;
  }
  std::printf("install: %s%s\n", "/vyx/bin/", machine_version_dir);
  std::printf("programs: %s\n", join_prefix_paths(&exec_prefixes, ""));
  std::printf("libraries: %s\n", join_prefix_paths(&startfile_prefixes, ""));
}

void answer_queries() {
  if (want_search_dirs) {
    answer_search_dirs();
    end_with_answer();
  }
  if (file_name_query) {
    std::printf("%s\n", locate_lib_file(file_name_query, multilib_subdir));
    end_with_answer();
  }
  if (prog_name_query) {
    std::string program = program_named(prog_name_query);
    OwnedText found = search_prefixes(&exec_prefixes, program.c_str(), SEARCH_EXECUTE);
    const char *on_path = nullptr;
    if (!found && ANSWERS_FROM_SPECS) {
      on_path = os_find_program_on_path(program.c_str());  // where the program kiv runs is
    }
    std::printf("%s\n", found ? found.get() : on_path ? on_path : program.c_str());
    end_with_answer();
  }
  if (want_multi_lib) {
    list_multilibs();
    end_with_answer();
  }
  if (want_multi_directory) {
    std::printf("%s\n", multilib_subdir ? multilib_subdir : ".");
    end_with_answer();
  }
}

void print_version_line() {
  std::size_t n = std::strcspn(driver_version, " ");
  if (std::strlen(run_version) == n && std::strncmp(run_version, driver_version, n) == 0) {
    std::fprintf(stderr, "kiv version %s\n", driver_version);
  } else {
    std::fprintf(stderr, "kiv driver version %s executing kiv version %s\n", driver_version,
                 run_version);
  }
}

// Sets the current input's leaf, stem length and extension for the compilation
// of one input; "/" and "\\" both end the directory part.
void set_input_parts(const char *name) {
  const char *leaf = path_leaf(name);
  current_input.leaf = leaf;
  std::size_t stem = stem_length(leaf);
  current_input.stem_length = static_cast<int32_t>(stem);
  current_input.extension = leaf[stem] == '.' ? leaf + stem + 1 : "";
}

int32_t compile_one(const CompilerRule *rule) {
  set_input_parts(current_input.name);
  std::size_t total = 0;
  for (const char *piece : rule->pieces) {
    if (piece) {
      total += std::strlen(piece);
    }
  }
  char *spec = static_cast<char *>(checked_alloc(total + 1));
  char *fill = spec;
  for (const char *piece : rule->pieces) {
    if (piece) {
      std::size_t n = std::strlen(piece);
      std::memcpy(fill, piece, n);
      fill += n;
    }
  }
  *fill = '\0';
  SpecRunSite site;
  site.rule_key = rule->pieces_key ? rule->pieces_key : rule->match_key;
  site.source = rule->source;
  int32_t status = run_spec(spec, &site);
  std::free(spec);
  return status;
}

}  // namespace

void answer_deferred_query() {
  switch (deferred_answer) {
    case DEFERRED_NONE:
      return;
    case DEFERRED_DUMP_SPECS:
      print_spec_list();
      break;
    case DEFERRED_DUMP_MACHINE:
      std::printf("%s\n", machine_built_for().c_str());
      break;
    case DEFERRED_VERSION:
      // A first line naming kiv, its release and the compiler it runs,
      // that compiler's version the first number on it (build tools take
      // the first version they find for the compiler's, and tell compilers
      // apart by the name the compiler gives itself: the spec
      // "compiler_name", as in "clang version 14.0.6").
      if (const char *value = defined_spec_value("compiler_name")) {
        std::vector<std::string> words;
        std::string name;
        if (spec_words(value, &words)) {
          for (const std::string &word : words) {
            name += (name.empty() ? "" : " ") + word;
          }
        }
        std::printf("kiv running %s (kiv %s, runtime %s)\n", name.c_str(), KIV_RELEASE,
                    driver_version);
      } else if (std::strcmp(run_version, driver_version) != 0) {
        std::printf("kiv running %s (kiv %s, runtime %s)\n", run_version, KIV_RELEASE,
                    driver_version);
      } else {
        std::printf("kiv %s (runtime %s)\n", KIV_RELEASE, driver_version);
      }
      std::printf("Target: %s\n", machine_built_for().c_str());
      break;
  }
  end_with_answer();
}

bool compile_input(int32_t i, bool *link_only_inputs) {
  const InputItem &item = input_list[i];
  current_input.name = item.file_name;
  current_input.name_length = static_cast<int32_t>(std::strlen(item.file_name));
  current_input.index = i;
  current_input.output_names[i] = item.file_name;

  const CompilerRule *rule =
      find_compiler_rule(item.file_name, std::strlen(item.file_name), item.input_language);
  if (!rule) {
    link_only_inputs[i] = true;
    return false;
  }
  if (rule->pieces[0] && rule->pieces[0][0] == '#') {
    // The marker is no spec that could run. Such an input is skipped and
    // counts as failed: its object would be missing from any link.
    report_error("%s: %s compiler not installed on this system", current_input.name,
                 rule->pieces[0] + 1);
    return true;
  }
  return compile_one(rule) < 0;
}

namespace {

void export_collect_kiv_options() {
  GrowArena *arena = &env_arena;
  constexpr std::string_view assignment = "COLLECT_KIV_OPTIONS=";
  arena_append(arena, assignment.data(), assignment.size());
  for (int32_t i = 0; i < switch_count; ++i) {
    if (i) {
      arena_append_byte(arena, ' ');
    }
    arena_append_byte(arena, '-');
    arena_append(arena, switch_table[i].text, std::strlen(switch_table[i].text));
    if (const char **arg = switch_table[i].arg_list) {
      for (; *arg; ++arg) {
        arena_append_byte(arena, ' ');
        arena_append(arena, *arg, std::strlen(*arg));
      }
    }
  }
  arena_append_byte(arena, '\0');
  os_put_env(arena_finish_object(arena));
}

}  // namespace

namespace {

// Two compiled inputs whose outputs are one file: under -save-temps "a/x.c"
// and "b/x.c" are both saved as "x.o", the second over the first. A link
// would read b's object twice and a's code not at all, so the link step's
// first command line reports each such pair and fails instead of running.
// The same name, or where both files exist, the same file under two names
// ("./x.o", a link, a file system that ignores case). An input whose spec
// recorded no output of its own (a file the link reads as it is, "x.o"
// given twice) is no compiled output: the linker says what it makes of it.
struct SharedOutput {
  int32_t first;
  int32_t second;
};

// The pairs of inputs whose outputs are one file: the link step refuses them.
std::vector<SharedOutput> find_shared_outputs(const bool *link_only_inputs) {
  std::vector<SharedOutput> shared_outputs;
  std::unordered_map<std::string_view, int32_t> by_name;
  std::unordered_map<FileIdentity, int32_t, FileIdentityHash, SameFile> by_file;
  for (int32_t i = 0; i < input_count; ++i) {
    const char *name = current_input.output_names[i];
    if (link_only_inputs[i] || !name || name == input_list[i].file_name || !names_a_file(name)) {
      continue;
    }
    // A device or a FIFO loses nothing it is given twice.
    FileIdentity identity;
    bool exists = os_file_identity(name, &identity);
    if (exists && !identity.is_regular) {
      continue;
    }
    auto [named, new_name] = by_name.try_emplace(name, i);
    if (!new_name) {
      shared_outputs.push_back({named->second, i});
      continue;
    }
    if (exists) {
      auto [file, new_file] = by_file.try_emplace(identity, i);
      if (!new_file) {
        shared_outputs.push_back({file->second, i});
      }
    }
  }
  return shared_outputs;
}

// The runner of a link step that refuses: context is its shared outputs.
int32_t refuse_shared_outputs(void *context) {
  for (const SharedOutput &pair : *static_cast<std::vector<SharedOutput> *>(context)) {
    report_error("`%s' and `%s' were both %s `%s': linking not done",
                 input_list[pair.first].file_name, input_list[pair.second].file_name,
                 keep_temps ? "saved as" : "compiled into",
                 current_input.output_names[pair.second]);
  }
  return -1;
}

// The link step, once every input has compiled: exports the variables the
// linker's programs read and runs the link spec on the first input's base
// name. True when it ran a command line (the spec may run none); a failure
// sets failure_count.
bool run_link_step(const bool *link_only_inputs) {
  int32_t groups_before = command_groups_run;
  export_prefix_env(&exec_prefixes, "COMPILER_PATH=");
  export_prefix_env(&startfile_prefixes, "LIBRARY_PATH=");
  export_collect_kiv_options();

  // The link step's base name: only "/" ends the directory part here.
  const char *leaf = first_input ? first_input : "aout";
  if (const char *slash = std::strrchr(leaf, '/')) {
    leaf = slash + 1;
  }
  current_input.leaf = leaf;
  current_input.stem_length = static_cast<int32_t>(stem_length(leaf));

  std::vector<SharedOutput> shared_outputs = find_shared_outputs(link_only_inputs);
  std::optional<ScopedRunner> refusing;
  if (!shared_outputs.empty()) {
    refusing.emplace(CommandLineRunner{refuse_shared_outputs, &shared_outputs});
  }
  SpecRunSite site;
  site.link_command = true;
  site.source = link_command_source;
  if (run_spec(link_command, &site) < 0) {
    failure_count = 1;
  }
  return command_groups_run != groups_before;
}

}  // namespace

void run_compilation() {
  answer_queries();

  // "-###" shows what "-v" shows of a run, the version line included.
  if (verbose_level || show_commands_only) {
    print_version_line();
    if (input_count == 0) {
      exit_after_answer(false);
    }
  }
  if (input_count == 0) {
    stop_with_error("No input files");
  }
  if ((result_goes_to_standard_output() || output_named_standard_output()) &&
      standard_output_closed && !show_commands_only) {
    // Descriptor 1 is the null device kiv put there: the last program would
    // write its whole result into it and succeed.
    stop_writing_to_closed_output();
  }

  current_input.output_names =
      static_cast<const char **>(checked_alloc(sizeof(char *) * input_count));
  bool *link_only_inputs = static_cast<bool *>(checked_alloc(sizeof(bool) * input_count));
  for (int32_t i = 0; i < input_count; ++i) {
    current_input.output_names[i] = nullptr;
    link_only_inputs[i] = false;
  }

  // Read once, also when the result goes to standard output: a value that
  // is not a number is reported whatever else the command line asks.
  int32_t jobs = requested_jobs();
  bool may_run_at_once = input_count > 1 && !result_goes_to_standard_output();
  if (jobs > 1 && may_run_at_once) {
    jobs = jobs_within_make_slots(jobs);
  }
  if (jobs > 1 && may_run_at_once) {
    // Each input's result would be one stream, written by its programs in
    // turn; only the sequential loop keeps the streams of inputs apart.
    compile_inputs_in_parallel(jobs, link_only_inputs);
  } else {
    for (int32_t i = 0; i < input_count; ++i) {
      if (compile_input(i, link_only_inputs)) {
        remove_failure_files();
        ++failure_count;
      }
      forget_failure_files();
    }
  }

  bool link_ran = failure_count == 0 && run_link_step(link_only_inputs);

  warn_unused_prefixes(&exec_prefixes);
  warn_unused_prefixes(&startfile_prefixes);

  if (!link_ran && failure_count == 0) {
    for (int32_t i = 0; i < input_count; ++i) {
      if (link_only_inputs[i]) {
        report_error("%s: linker input file unused since linking not done",
                     current_input.output_names[i]);
      }
    }
  }
  if (failure_count != 0) {
    remove_failure_files();
  }
  remove_temp_files();
  std::exit(failure_count > 0 ? 1 : 0);
}

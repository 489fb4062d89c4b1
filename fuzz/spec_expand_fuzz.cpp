// Fuzz target: spec expansion. The input is a header, a line "--", and a
// spec text (no "--" line: all of it is the spec text). Each header line is
// either "*name:value", which defines a named spec, or a switch: its text
// (without the "-") and then its separate arguments, separated by blanks.
// The spec text runs against one input file "dir/prog.c"; command lines are
// not run but checked to be well formed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/scan.h"
#include "driver/state.h"
#include "fuzz_support.h"
#include "interp/expand.h"
#include "interp/interp_internal.h"
#include "specs/spec_chain.h"

namespace {

int32_t commands_seen = 0;

int32_t check_command_line(void *) {
  if (arg_buffer.items[arg_buffer.count] != nullptr) {
    std::abort();
  }
  for (int32_t i = 0; i < arg_buffer.count; ++i) {
    (void)std::strlen(arg_buffer.items[i]);
  }
  // Every seventh line "fails", so the failure paths run too.
  return ++commands_seen % 7 == 0 ? -1 : 0;
}

const char *input_names[2] = {nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string header;
  if (text.compare(0, 3, "--\n") == 0) {
    text.erase(0, 3);
  } else if (std::size_t mark = text.find("\n--\n"); mark != std::string::npos) {
    header = text.substr(0, mark);
    text.erase(0, mark + 4);
  }

  // The header's strings live until the end of this input.
  std::vector<std::string> words_store;
  std::vector<SwitchEntry> switches;
  std::vector<std::vector<const char *>> arg_lists;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < header.size();) {
    std::size_t feed = header.find('\n', at);
    if (feed == std::string::npos) feed = header.size();
    lines.push_back(header.substr(at, feed - at));
    at = feed + 1;
  }
  words_store.reserve(header.size() + 1);
  arg_lists.reserve(lines.size());
  commands_seen = 0;
  command_line_runner = {check_command_line};  // each input: the reset puts run_commands back
  try {
    for (const std::string &line : lines) {
      std::size_t colon = line.find(':');
      if (!line.empty() && line[0] == '*' && colon != std::string::npos) {
        std::string name = line.substr(1, colon - 1);
        std::string value = line.substr(colon + 1);
        define_spec(name.c_str(), value.c_str());
        continue;
      }
      std::vector<const char *> pieces;
      for (std::size_t at = 0; at <= line.size();) {
        std::size_t blank = line.find(' ', at);
        if (blank == std::string::npos) blank = line.size();
        words_store.push_back(line.substr(at, blank - at));
        pieces.push_back(words_store.back().c_str());
        at = blank + 1;
      }
      arg_lists.emplace_back(pieces.begin() + 1, pieces.end());
      arg_lists.back().push_back(nullptr);
      switches.push_back({pieces[0], arg_lists.back().size() > 1 ? arg_lists.back().data() : nullptr,
                          0, 0});
    }
    switches.push_back({nullptr, nullptr, 0, 0});
    switch_table = switches.data();
    switch_count = static_cast<int32_t>(switches.size() - 1);

    current_input.name = "dir/prog.c";
    current_input.name_length = 10;
    current_input.index = 0;
    current_input.leaf = current_input.name + 4;
    current_input.stem_length = 4;
    current_input.extension = "c";
    input_names[0] = nullptr;
    current_input.output_names = input_names;
    // The one input, as the scan leaves the list: its items, then an end.
    static InputItem one_input[2] = {{"dir/prog.c", nullptr}, {nullptr, nullptr}};
    input_list = one_input;
    input_count = 1;
    index_command_line();

    run_spec(text.c_str());
  } catch (const FatalStop &) {
  }
  reset_between_inputs();
  check_no_litter();
  return 0;
}

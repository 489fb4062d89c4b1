// Fuzz target: long-option translation and command-line scanning. The input
// is the argument vector after argv[0], one argument per line. Vectors whose
// translation holds a "-dump..." answer, or that hold "--help", are not run:
// answering ends the process by design. Input files are looked up in the private directory,
// which holds "=a.c".
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/long_options.h"
#include "cmdline/scan.h"
#include "fuzz_support.h"

namespace {

bool answers_at_once(int argc, const char *const *argv) {
  // "--help" (written in full, without input files) answers with the usage.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      return true;
    }
  }
  const char *const *words = argv;
  normalize_long_options(&argc, &words);
  bool answers = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(words[i], "-dump", 5) == 0) {
      answers = true;
    }
  }
  reset_long_options_state();  // the translated vector is the module's
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  const uint8_t source[] = "int main;\n";
  write_sandbox_file("=a.c", source, sizeof source - 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> words{"kiv"};
  for (std::size_t at = 0; at < text.size();) {
    std::size_t feed = text.find('\n', at);
    if (feed == std::string::npos) feed = text.size();
    words.push_back(text.substr(at, feed - at));
    at = feed + 1;
  }
  std::vector<const char *> argv;
  for (const std::string &word : words) {
    argv.push_back(word.c_str());
  }
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  if (answers_at_once(argc, argv.data())) {
    return -1;
  }
  try {
    scan_command_line(argc, argv.data());
    // Both tables end with their null row, and every entry is readable.
    for (int32_t i = 0; i <= switch_count; ++i) {
      if ((switch_table[i].text == nullptr) != (i == switch_count)) __builtin_trap();
      if (switch_table[i].text) (void)std::strlen(switch_table[i].text);
      for (const char **arg = switch_table[i].arg_list; arg && *arg; ++arg) {
        (void)std::strlen(*arg);
      }
    }
    for (int32_t i = 0; i <= input_count; ++i) {
      if ((input_list[i].file_name == nullptr) != (i == input_count)) __builtin_trap();
      if (input_list[i].file_name) (void)std::strlen(input_list[i].file_name);
    }
  } catch (const FatalStop &) {
  }
  reset_between_inputs();
  check_no_litter();
  return 0;
}

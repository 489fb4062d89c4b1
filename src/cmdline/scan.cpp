// Placeholder until the scanner lands.
#include "cmdline/scan.h"
#include "support/diagnostics.h"
SwitchEntry *switch_table = nullptr;
int32_t switch_count = 0;
InputItem *input_list = nullptr;
int32_t input_count = 0;
std::vector<const char *> asm_passthrough;
std::vector<const char *> cpp_passthrough;
SpecsFileRequest *specs_file_requests = nullptr;
bool keep_temps = false, want_search_dirs = false, want_multi_lib = false, want_multi_directory = false;
const char *file_name_query = nullptr;
const char *prog_name_query = nullptr;
bool zomf_given = false;
const char *first_input = nullptr;
int letter_arg_count(const char *) { return 0; }
int word_arg_count(const char *) { return 0; }
void scan_command_line(int, const char *const *) { stop_with_error("internal error: scanner is not built yet"); }

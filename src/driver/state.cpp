/*
 * Each function just calls the modules in turn, since no variable lives here; a module that starts
 * remembering something new has to be added to these lists by hand.
 */
#include "driver/state.h"

#include "cmdline/long_options.h"
#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "driver/arg_expansion.h"
#include "exec/arg_buffer.h"
#include "paths/prefix_list.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "specs/compiler_table.h"
#include "specs/spec_chain.h"

void forget_remembered_lookups() {
  forget_program_lookups();
  os_forget_program_searches();
  forget_handled_switches();
  forget_input_identities();
  forget_multilib_state();
}

void reset_driver_state() {
  reset_arg_expansion_state();
  reset_interp_state();
  reset_multilib_state();
  reset_arg_buffer_state();
  reset_run_commands_state();
  reset_temp_files_state();
  reset_scan_state();
  reset_long_options_state();
  reset_target_options_state();
  reset_compiler_rules_state();
  reset_spec_chain_state();
  reset_prefix_lists_state();
  reset_lookup_state();
  os_reset_jobserver_state();
  os_reset_standard_descriptors();
  os_reset_unique_names();
  // Needed besides the command runner's reset above, which drops its own table of programs found
  // along the exec prefixes but not what the platform layer remembers.
  os_forget_program_searches();
  reset_system_calls();
  reset_diagnostics_state();
  os_reset_child_wait_state();
}

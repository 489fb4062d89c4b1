#include "driver/state.h"

#include "platform/os.h"

void forget_remembered_lookups() {
  forget_program_lookups();
  os_forget_program_searches();
  forget_later_switch_index();
  forget_handled_switches();
  forget_input_identities();
  forget_multilib_state();
}

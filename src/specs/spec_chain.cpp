// Placeholder until the spec chain lands.
#include "specs/spec_chain.h"
SpecEntry *spec_chain = nullptr;
const char *spec_asm = "", *spec_asm_final = "", *spec_cpp = "", *spec_cproper = "",
           *spec_cproperplus = "", *spec_endfile = "", *spec_link = "", *spec_lib = "",
           *spec_libkiv = "", *spec_startfile = "", *spec_switches_need_spaces = "",
           *spec_signed_char = "", *spec_predefines = "", *spec_cross_compile = "0";
const char *multilib = "", *multilib_defaults = "", *multilib_extra = "", *multilib_matches = "";
const char *link_command = "";
void install_builtin_specs() {}
void define_spec(const char *, const char *) {}
SpecEntry *find_spec(const char *, int32_t) { return nullptr; }
void print_spec_list() {}

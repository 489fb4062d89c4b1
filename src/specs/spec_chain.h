// Spec variables: the named specs, their built-in values, the rules for
// defining one, and the separate link command spec.
//
// The 19 standard entries keep their values in variables of their own (below),
// which the interpreter's escapes read directly; every read and write of an
// entry goes through `value_ref`, so redefining a standard spec changes what
// the escapes see. The two machine entries and every entry created at run time
// keep their value in their own `value` slot. New entries go in at the head;
// nothing is removed until the reset.
//
// The variables, the list and its entries are this module's one state, each
// with its start value where the state is written: the names below are that
// state's members, for the modules that read them, and
// reset_spec_chain_state puts the whole state back at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "specs/spec_source.h"

// The list owns the values it made: define_spec stores a fresh copy through
// `value_ref` and sets `owned`, and only this module releases such a value
// (define_spec replacing it, clear_spec_value). A value it did not make (a
// built-in text, the variable's start-up value) is never released.
struct SpecEntry {
  const char *name;
  const char *value;
  const char **value_ref;
  SpecEntry *next;
  int32_t name_length;
  bool owned;              // whether *value_ref is a copy define_spec made
  SpecSource source = {};  // the entry that last defined the value
};

// The driver's own version and target machine: what "-dumpversion" and
// "-dumpmachine" answer and the machine-and-version directories name unless
// "-V" or "-b" say otherwise.
constexpr const char DRIVER_VERSION[] = "2.8.1";
constexpr const char DRIVER_MACHINE[] = "i386-unknown-vyx";

// The driver's own version, and the value of the spec "version" (the
// version of the compiler that runs: "-V", or a specs file, may change it).
extern const char *const driver_version;  // DRIVER_VERSION
extern const char *&run_version;

extern SpecEntry *&spec_chain;

// The standard spec variables.
extern const char *&spec_asm;          // "%a"
extern const char *&spec_asm_final;    // "%A"
extern const char *&spec_cpp;          // "%C"
extern const char *&spec_cproper;      // "%1"
extern const char *&spec_cproperplus;  // "%2"
extern const char *&spec_endfile;      // "%E"
extern const char *&spec_link;         // "%l"
extern const char *&spec_lib;          // "%L"
extern const char *&spec_libkiv;       // "%G"
extern const char *&spec_startfile;    // "%S"
extern const char *&spec_switches_need_spaces;
extern const char *&spec_signed_char;  // "%c"
extern const char *&spec_predefines;   // "%p", "%P"
extern const char *&spec_cross_compile;
// "version" is run_version.
extern const char *&multilib;
extern const char *&multilib_defaults;
extern const char *&multilib_extra;
extern const char *&multilib_matches;

extern const char *&link_command;
extern SpecSource &link_command_source;

void install_builtin_specs();
// Defines or redefines the entry with a copy of the value ("+" and white
// space appends to the current one); the caller keeps its text. The entry's
// source becomes `source` (that of the appending entry, after an append).
void define_spec(const char *name, const char *value, SpecSource source = {});
// A copy of a text that a specs file leaves behind (a compiler rule's key or
// body, a link command, the file name of the entries' sources) or that the
// command line sets (the version run), kept in one
// arena with the others until reset_spec_chain_state. Any order of calls;
// the cost is that of the copy.
const char *keep_specs_text(const char *text, std::size_t length);
// The entry of that name in the list, or null: one of the standard entries,
// the machine entries once install_builtin_specs linked them, or one that
// define_spec made (found through an index, so many entries cost no more
// than a few).
SpecEntry *find_spec(const char *name, int32_t length);
// The value of the entry of that name, or null when the specs define none
// or its value is empty.
const char *defined_spec_value(const char *name);
// Leaves the entry in the list with the empty text as its value, releasing
// the value it had if the list made it ("%rename" leaves the old name so).
void clear_spec_value(SpecEntry *entry);
// "-dumpspecs": "*%s:\n%s\n\n" for every entry from the head.
void print_spec_list();

// Puts the spec variables back as at the start of the process: every
// standard variable, "version" and the link command to its built-in text,
// the list empty (install_builtin_specs links it again). Releases what the
// specs defined: the entries define_spec made, every value an entry owned
// and the texts kept (the compiler table must no longer point at them:
// reset_compiler_rules_state first).
void reset_spec_chain_state();

// The specs file reader: reads one specs file and applies its entries
// (named specs, the link command, compiler rules) and, in user files, the
// "%include", "%include_noerr" and "%rename" directives. Every error is fatal.
// The texts that outlive the reading (the keys and bodies of compiler rules,
// a link command, the file names the entries' sources name) are kept in an
// arena of the reader's until reset_specs_reader_state.
#pragma once

void load_specs_file(const char *path, bool is_main_file);
// The position of the next item after blanks, line feeds and comments.
const char *skip_spec_whitespace(const char *position, const char *end);

// Releases the texts the specs files left (the compiler rules and the link
// command that point at them must be gone first: reset_compiler_rules_state,
// reset_spec_chain_state), as at the start of the process.
void reset_specs_reader_state();

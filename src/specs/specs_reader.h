// The specs file reader: reads one specs file and applies its entries
// (named specs, the link command, compiler rules) and, in user files, the
// "%include", "%include_noerr" and "%rename" directives. Every error is fatal.
// The texts that outlive the reading (the keys and bodies of compiler rules,
// a link command, the file names the entries' sources name) are kept with
// the spec list's (keep_specs_text, specs/spec_chain.h).
#pragma once

void load_specs_file(const char *path, bool is_main_file);
// The position of the next item after blanks, line feeds and comments.
const char *skip_spec_whitespace(const char *position, const char *end);

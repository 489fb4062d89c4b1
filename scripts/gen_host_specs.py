#!/usr/bin/env python3
"""Writes examples/host/host.specs from scripts/host_specs/options.tsv (the
options and what becomes of each) and scripts/host_specs/host.specs.in (the
rest of the file, written by hand).

  scripts/gen_host_specs.py                 the file, on standard output
  scripts/gen_host_specs.py -o FILE         the file, into FILE
  scripts/gen_host_specs.py --check FILE    exit status 1, and the
                                            differences, when FILE is not
                                            what the table and template give

The template is host.specs as it stands, but for these lines and words:

  @options ENTRY        the options of the table's section [ENTRY], one a
                        line, each line but the last ending in " \\" (the
                        reader joins it to the next); "@options ENTRY \\"
                        ends the last one so too, for a body that goes on
                        on the template's next line
  @marks ENTRY KIND     the marks (%<) of the options of [ENTRY] of the kind
                        KIND (elsewhere or dropped), one a line: the body of
                        the entry ENTRY_KIND
  @m32{I386}{X86_64}    the selector of the machine: I386 under -m32 (unless
                        -m64 comes too), X86_64 otherwise; either may be
                        empty
  @# ...                a line of the template alone, left out

Only the Python 3 standard library is used.
"""

import argparse
import difflib
import io
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "host_specs", "options.tsv")
TEMPLATE = os.path.join(HERE, "host_specs", "host.specs.in")

KINDS = ("cc1", "unless", "here", "elsewhere", "dropped", "spec")
MARK_ENTRIES = ("elsewhere", "dropped")


class TableError(Exception):
    pass


def read_table(path):
    """The sections of the table in file order: {entry: [(option, kind,
    rest, line number)]}."""
    sections = {}
    rows = None
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            where = "%s:%d" % (path, number)
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            section = re.fullmatch(r"\[([a-z0-9_]+)\]", line.strip())
            if section:
                name = section.group(1)
                if name in sections:
                    raise TableError("%s: section [%s] given twice" % (where, name))
                rows = sections[name] = []
                continue
            if rows is None:
                raise TableError("%s: an option before the first [ENTRY]" % where)
            words = line.split(None, 2)
            if len(words) < 2 or words[1] not in KINDS:
                raise TableError("%s: expected OPTION KIND ..., KIND one of %s" % (where, ", ".join(KINDS)))
            option, kind = words[0], words[1]
            rest = words[2].strip() if len(words) > 2 else ""
            if kind == "dropped" and rest:
                raise TableError("%s: nothing may follow dropped" % where)
            if kind != "dropped" and not rest:
                raise TableError("%s: %s needs its text" % (where, kind))
            if (option == "-") != (kind == "spec"):
                raise TableError("%s: the option \"-\" goes with spec, and only it" % where)
            if option != "-" and option in [row[0] for row in rows]:
                raise TableError("%s: -%s is in [%s] already" % (where, option, name))
            if kind == "here" and not re.fullmatch(r"[a-z0-9_]+", rest):
                raise TableError("%s: here names one entry" % where)
            rows.append((option, kind, rest, where))
    return sections


def group(option, body, negate=False):
    """The group that gives BODY (or, without a body, the option as it was
    written) when the option is given (not given, with NEGATE)."""
    return "%%{%s%s%s}" % ("!" if negate else "", option, ":" + body if body else "")


def section_lines(entry, rows):
    """The lines of the body of ENTRY for the section's rows, and the marks of
    the kinds that live in entries of their own."""
    lines = []
    marks = {kind: [] for kind in MARK_ENTRIES}
    expanded = []  # the entries of "here", in the order met
    for option, kind, rest, where in rows:
        mark = "%<" + option
        if kind == "cc1":
            lines.append(group(option, "" if rest == "=" else rest) + mark)
        elif kind == "unless":
            lines.append(group(option, rest, negate=True) + mark)
        elif kind == "here":
            if rest not in expanded:
                expanded.append(rest)
                lines.append("%(" + rest + ")")
            elif expanded[-1] != rest:
                raise TableError("%s: the options of %s stand apart in [%s]" % (where, rest, entry))
            lines.append(mark)
        elif kind == "spec":
            lines.append(rest)
        else:
            marks[kind].append(mark)
    for kind in MARK_ENTRIES:
        if marks[kind]:
            lines.append("%%(%s_%s)" % (entry, kind))
    return lines, marks


def entry_names(template):
    """The names of the template's entries: "*NAME:" gives NAME, a rule
    ".c:" or "@c:" its key."""
    names = set()
    for match in re.finditer(r"^([^\s#:][^:\n]*):\s*$", template, re.M):
        name = match.group(1).rstrip()
        names.add(name[1:] if name.startswith("*") else name)
    return names


def check_names(sections, names):
    for entry, rows in sections.items():
        if entry not in names:
            raise TableError("[%s]: the template has no entry *%s:" % (entry, entry))
        for option, kind, rest, where in rows:
            if kind in ("here", "elsewhere"):
                for name in [part.strip() for part in rest.split(",")]:
                    if name not in names:
                        raise TableError("%s: -%s: the template has no entry %s" % (where, option, name))


def find_closing(text, start):
    """The index of the "}" that closes the "{" before START."""
    depth = 1
    for index in range(start, len(text)):
        if text[index] == "{":
            depth += 1
        elif text[index] == "}":
            depth -= 1
            if depth == 0:
                return index
    raise TableError("@m32{ without its closing }")


def expand_m32(text):
    """Each @m32{I386}{X86_64} as the groups of -m32 and -m64."""
    out = []
    position = 0
    while True:
        start = text.find("@m32{", position)
        if start < 0:
            out.append(text[position:])
            return "".join(out)
        first_end = find_closing(text, start + 5)
        if text[first_end + 1 : first_end + 2] != "{":
            raise TableError("@m32{...} needs a second {...}")
        second_end = find_closing(text, first_end + 2)
        i386 = expand_m32(text[start + 5 : first_end])
        x86_64 = expand_m32(text[first_end + 2 : second_end])
        if i386 and x86_64:
            words = "%%{m32:%%{!m64:%s}%%{m64:%s}}%%{!m32:%s}" % (i386, x86_64, x86_64)
        elif i386:
            words = "%%{m32:%%{!m64:%s}}" % i386
        elif x86_64:
            words = "%%{m32:%%{m64:%s}}%%{!m32:%s}" % (x86_64, x86_64)
        else:
            words = ""
        out.append(text[position:start])
        out.append(words)
        position = second_end + 1


def generate(table_path=TABLE, template_path=TEMPLATE):
    sections = read_table(table_path)
    with open(template_path, encoding="utf-8") as source:
        template = source.read()
    check_names(sections, entry_names(template))
    generated = {entry: section_lines(entry, rows) for entry, rows in sections.items()}
    used_options = set()
    used_marks = set()
    out = []
    for line in template.splitlines(keepends=True):
        if line.startswith("@#"):
            continue
        words = line.split()
        if words[:1] == ["@options"]:
            if len(words) not in (2, 3) or words[1] not in generated or words[2:] not in ([], ["\\"]):
                raise TableError("%s: no section for %s" % (template_path, line.strip()))
            used_options.add(words[1])
            out.append(" \\\n".join(generated[words[1]][0]) + (" \\\n" if words[-1] == "\\" else "\n"))
        elif words[:1] == ["@marks"]:
            if len(words) != 3 or words[1] not in generated or words[2] not in MARK_ENTRIES:
                raise TableError("%s: expected @marks ENTRY elsewhere|dropped: %s" % (template_path, line.strip()))
            marks = generated[words[1]][1][words[2]]
            if not marks:
                raise TableError("%s: [%s] has no %s options for %s" % (template_path, words[1], words[2], line.strip()))
            used_marks.add((words[1], words[2]))
            out.append(" \\\n".join(marks) + "\n")
        else:
            out.append(line)
    for entry, (lines, marks) in generated.items():
        if entry not in used_options:
            raise TableError("%s: no line @options %s" % (template_path, entry))
        for kind in MARK_ENTRIES:
            if marks[kind] and (entry, kind) not in used_marks:
                raise TableError("%s: no entry *%s_%s: with @marks %s %s" % (template_path, entry, kind, entry, kind))
    return expand_m32("".join(out))


def main():
    parser = argparse.ArgumentParser(description="Writes host.specs from its table and template.")
    parser.add_argument("-o", dest="output", help="write into this file (else standard output)")
    parser.add_argument("--check", metavar="FILE", help="fail when FILE differs from what would be written")
    arguments = parser.parse_args()
    try:
        text = generate()
    except (TableError, OSError) as error:
        print("gen_host_specs.py: %s" % error, file=sys.stderr)
        return 2
    if arguments.check:
        with open(arguments.check, encoding="utf-8") as checked:
            old = checked.readlines()
        new = io.StringIO(text).readlines()
        if new == old:
            return 0
        sys.stderr.writelines(difflib.unified_diff(old, new, arguments.check, "generated"))
        print("gen_host_specs.py: %s is not what scripts/host_specs/ gives: edit options.tsv or host.specs.in "
              "and run scripts/gen_host_specs.py -o %s" % (arguments.check, arguments.check), file=sys.stderr)
        return 1
    if arguments.output:
        # Written beside the file and renamed over it: an interrupted run
        # leaves the file as it was.
        directory = os.path.dirname(os.path.abspath(arguments.output))
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=directory, delete=False) as output:
            output.write(text)
        os.chmod(output.name, 0o644)
        os.replace(output.name, arguments.output)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

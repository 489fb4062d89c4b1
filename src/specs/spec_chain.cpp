#include "specs/spec_chain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/arena.h"
#include "support/diagnostics.h"
#include "support/text.h"

namespace {

constexpr const char *builtin_cpp_cpu =
    "-Di386  -Asystem(unix) -Acpu(i386) -Amachine(i386) %{mcpu=i486:-Di486} %{m486:-Di486} "
    "%{mpentium:-Dpentium -Di586} %{mcpu=pentium:-Dpentium -Di586} %{mpentiumpro:-Dpentiumpro "
    "-Di686} %{mcpu=pentiumpro:-Dpentiumpro -Di686}";
constexpr const char *builtin_cproper_cpu =
    "%{!mcpu*: %{m386:-mcpu=i386 -march=i386} %{mno-486:-mcpu=i386 -march=i386} %{m486:-mcpu=i486 "
    "-march=i486} %{mno-386:-mcpu=i486 -march=i486} %{mno-pentium:-mcpu=i486 -march=i486} "
    "%{mpentium:-mcpu=pentium} %{mno-pentiumpro:-mcpu=pentium} %{mpentiumpro:-mcpu=pentiumpro}}";

constexpr int32_t text_length(const char *name) {
  return static_cast<int32_t>(std::char_traits<char>::length(name));
}

constexpr std::size_t standard_spec_count = 19;
constexpr std::size_t machine_spec_count = 2;

// Everything this module keeps, with its start value: the standard
// variables with their built-in texts, "version", the link command, the
// list and its entries. Start-up fills multilib, multilib_defaults and
// multilib_matches before the command line is scanned.
struct SpecChainState {
  const char *spec_asm = "%{Zomf} %{s:-Zstrip}";
  const char *spec_asm_final = "";
  const char *spec_cpp =
      "%{posix:-D_POSIX_SOURCE} %{Zmt:-D__MT__} %{Zomf} %{ZC++-comments} %{Zc++-comments} "
      "%{pg:-D__GPROF__} %{mepilogue:-D__EPILOGUE__}";
  const char *spec_cproper = "%(cproper_spec) ";
  const char *spec_cproperplus = "";
  const char *spec_endfile = "";
  const char *spec_link =
      "%{Zexe} %{Zstack*} %{Zmap*} %{Zomf:%{Zdll}}%{!o*:-o %b.%{Zdll:dll}%{!Zdll:exe}} "
      "%{static:%{Zcrtdll=*:%e-static and -Zcrtdll are incompatible}}%{Zdll:%{Zexe:%e-Zdll and "
      "-Zexe "
      "are incompatible}}%{Zso:%{!Zsys:%e-Zso requires -Zsys}}%{Zso:%{!Zdll:%e-Zso requires "
      "-Zdll}}%{Zno-rte:%{!Zdll:%e-Zno-rte requires -Zdll}}%{Zno-rte:%{!Zomf:%e-Zno-rte requires "
      "-Zomf}}%{Zno-rte:%{Zsys:%e-Zno-rte and -Zsys are incompatible}}%{Zno-rte:%{Zso:%e-Zno-rte "
      "and "
      "-Zso are incompatible}}%{Zno-rte:%{Zcrtdll=*:%e-Zcrtdll and -Zno-rte are "
      "incompatible}}%{Zno-rte:%{Zmt:%e-Zmt and -Zno-rte are "
      "incompatible}}%{Zsys:%{Zcrtdll=*:%e-Zcrtdll and -Zsys are "
      "incompatible}}%{Zsys:%{!Zomf:%e-Zsys "
      "requires -Zomf}}%{Zsys:%{Zbsd-signals:%e-Zbsd-signals and -Zsys are "
      "incompatible}}%{Zsys:%{Zsysv-signals:%e-Zsysv-signals and -Zsys are "
      "incompatible}}%{Zbsd-signals:%{Zsysv-signals:%e-Zbsd-signals and -Zsysv-signals are "
      "incompatible}}%{Zsmall-conv:%{Zcrtdll=*:%e-Zsmall-conv and -Zcrtdll are incompatible}}";
  const char *spec_lib =
      "%{g*:-lg} %{p:-lc_p}%{pg:-lc_p} -lc "
      "%{Zdll:%{Zso:-lc_dllso}%{Zno-rte:-lc_dllnrt}%{!Zso:%{!Zno-rte:-lc_dllrt}}}"
      "%{!Zdll:-lc_app%{pg:_p}} %{p:-lc_p}%{pg:-lc_p} -lc";
  const char *spec_libkiv = "-lkiv%{pg:_p}";
  const char *spec_startfile =
      "%{Zdll:dll0%O%s}%{!Zdll:%{pg:gcrt0%O%s}%{!pg:%{pn:gcrt0%O%s}%{!pn:%{p:mcrt0%O%s}%{!p:crt0%O%"
      "s}"
      "}}"
      " %{Zsysv-signals:sigsysv%O%s} %{Zbsd-signals:sigbsd%O%s} "
      "%{Zbin-files:binmode%O%s}%{Zsmall-conv:smallcnv%O%s}}";
  const char *spec_switches_need_spaces = "";
  const char *spec_signed_char = "%{funsigned-char:-D__CHAR_UNSIGNED__}";
  const char *spec_predefines =
      "-D__32BIT__ -D__VYX__ -Di386  -Asystem(unix) -Asystem(vyx) -Acpu(i386) -Amachine(i386)";
  const char *spec_cross_compile = "0";
  const char *run_version = DRIVER_VERSION;
  const char *multilib = "";
  const char *multilib_defaults = "";
  const char *multilib_extra = "";
  const char *multilib_matches = "";
  // The link command drives the link step; it is not a member of the list.
  const char *link_command =
      "%{!fsyntax-only:  %{!c:%{!M:%{!MM:%{!E:%{!S:%{!Zomf:ld}%{Zomf:vyxomfld}\t\t\t"
      "%l %X %{o*} %{A} %{d} %{e*} %{m} %{N} %{n} \t\t\t"
      "%{r} %{s} %{t} %{u*} %{x} %{z} %{Z}\t\t\t"
      "%{!A:%{!nostdlib:%{!nostartfiles:%S}}}\t\t\t"
      "%{static:} %{L*} %D %o\t\t\t"
      "%{fbounds-checking:-lcheck}\t\t\t"
      "%{!nostdlib:%{!nodefaultlibs:\t\t\t"
      "  -lcExt -lstcExt -lsocket\t\t\t"
      "  -lc_alias \t\t\t"
      "  %{Zcrtdll=*:-lc_static -l%* -los2%{pg:_p} -lvyx2}\t\t\t"
      "  %{!Zcrtdll:%{!Zcrtdll=*:%G %L %G\t\t\t"
      "     %{Zno-rte:-los2%{pg:_p}}\t\t\t"
      "     %{!Zno-rte:%{Zsys:-lsys -los2}\t\t\t\t\t"
      "%{!Zsys:-lvyx -los2%{pg:_p} -lvyx2}}}}\t\t\t"
      "  %{Zomf:-lend}}}\t\t\t"
      "%{!A:%{!nostdlib:%{!nostartfiles:%E}}}\t\t\t"
      "%{T*}\t\t\t"
      "\n"
      " }}}}}}";
  SpecSource link_command_source = {};

  SpecEntry *head = nullptr;
  // The standard entries (their values are the variables above) and the
  // machine entries (their own `value` slot): filled in when the list is
  // first linked (link_standard_specs, install_builtin_specs).
  SpecEntry standard[standard_spec_count] = {};
  SpecEntry machine[machine_spec_count] = {};

  // The entries define_spec made, which the reset releases, and the same by
  // name, so that a specs file of many entries is read in linear time (the
  // standard and machine entries are few and fixed, and looked at in turn).
  std::vector<SpecEntry *> defined_entries;
  // (Made at the first definition, so that the state needs no code to run
  // before main: constinit below.)
  std::optional<std::unordered_map<std::string_view, SpecEntry *>> defined_by_name;
  // The texts specs files leave behind (keep_specs_text).
  GrowArena kept_texts = {};
  bool kept_texts_ready = false;
};
constinit SpecChainState chain;

// The standard entries, in list order, and the variable each one's value is.
struct StandardSpec {
  const char *name;
  const char *SpecChainState::*variable;
};
constexpr StandardSpec standard_spec_rows[] = {
    {"asm", &SpecChainState::spec_asm},
    {"asm_final", &SpecChainState::spec_asm_final},
    {"cpp", &SpecChainState::spec_cpp},
    {"cproper", &SpecChainState::spec_cproper},
    {"cproperplus", &SpecChainState::spec_cproperplus},
    {"endfile", &SpecChainState::spec_endfile},
    {"link", &SpecChainState::spec_link},
    {"lib", &SpecChainState::spec_lib},
    {"libkiv", &SpecChainState::spec_libkiv},
    {"startfile", &SpecChainState::spec_startfile},
    {"switches_need_spaces", &SpecChainState::spec_switches_need_spaces},
    {"signed_char", &SpecChainState::spec_signed_char},
    {"predefines", &SpecChainState::spec_predefines},
    {"cross_compile", &SpecChainState::spec_cross_compile},
    {"version", &SpecChainState::run_version},
    {"multilib", &SpecChainState::multilib},
    {"multilib_defaults", &SpecChainState::multilib_defaults},
    {"multilib_extra", &SpecChainState::multilib_extra},
    {"multilib_matches", &SpecChainState::multilib_matches},
};
static_assert(std::size(standard_spec_rows) == standard_spec_count);

// The machine entries, after the standard ones, with their built-in texts.
struct MachineSpec {
  const char *name;
  const char *value;
};
constexpr MachineSpec machine_spec_rows[] = {
    {"cpp_cpu", builtin_cpp_cpu},
    {"cproper_cpu", builtin_cproper_cpu},
};
static_assert(std::size(machine_spec_rows) == machine_spec_count);

}  // namespace

// The names the other modules read are the state's members.
const char *&spec_asm = chain.spec_asm;
const char *&spec_asm_final = chain.spec_asm_final;
const char *&spec_cpp = chain.spec_cpp;
const char *&spec_cproper = chain.spec_cproper;
const char *&spec_cproperplus = chain.spec_cproperplus;
const char *&spec_endfile = chain.spec_endfile;
const char *&spec_link = chain.spec_link;
const char *&spec_lib = chain.spec_lib;
const char *&spec_libkiv = chain.spec_libkiv;
const char *&spec_startfile = chain.spec_startfile;
const char *&spec_switches_need_spaces = chain.spec_switches_need_spaces;
const char *&spec_signed_char = chain.spec_signed_char;
const char *&spec_predefines = chain.spec_predefines;
const char *&spec_cross_compile = chain.spec_cross_compile;
const char *&run_version = chain.run_version;
const char *&multilib = chain.multilib;
const char *&multilib_defaults = chain.multilib_defaults;
const char *&multilib_extra = chain.multilib_extra;
const char *&multilib_matches = chain.multilib_matches;
const char *&link_command = chain.link_command;
SpecSource &link_command_source = chain.link_command_source;
SpecEntry *&spec_chain = chain.head;
const char *const driver_version = DRIVER_VERSION;

namespace {

SpecEntry *find_in(SpecEntry *entries, std::size_t count, std::string_view name) {
  for (std::size_t i = 0; i < count; ++i) {
    if (std::string_view(entries[i].name, static_cast<std::size_t>(entries[i].name_length)) ==
        name) {
      return &entries[i];
    }
  }
  return nullptr;
}

// Makes the standard entries the whole list, ending with `tail`. Their values
// are the variables' current texts, which the list does not own.
void link_standard_specs(SpecEntry *tail) {
  for (std::size_t i = 0; i < standard_spec_count; ++i) {
    const StandardSpec &row = standard_spec_rows[i];
    SpecEntry *next = i + 1 < standard_spec_count ? &chain.standard[i + 1] : tail;
    chain.standard[i] =
        SpecEntry{row.name, nullptr, &(chain.*row.variable), next, text_length(row.name), false};
  }
  chain.head = &chain.standard[0];
}

}  // namespace

void install_builtin_specs() {
  if (chain.head) {
    return;
  }
  if (verbose_level) {
    std::fputs("Using builtin specs.\n", stderr);
  }
  for (std::size_t i = 0; i < machine_spec_count; ++i) {
    SpecEntry &entry = chain.machine[i];
    const MachineSpec &row = machine_spec_rows[i];
    entry = SpecEntry{row.name,
                      row.value,
                      &entry.value,
                      i + 1 < machine_spec_count ? &chain.machine[i + 1] : nullptr,
                      text_length(row.name),
                      false};
  }
  link_standard_specs(&chain.machine[0]);
}

// The list holds the standard entries once a list exists, the machine entries
// once install_builtin_specs linked them (their value_ref is set then), and
// the entries define_spec made; every name is in it once.
SpecEntry *find_spec(const char *name, int32_t length) {
  if (!chain.head) {
    return nullptr;
  }
  std::string_view wanted(name, static_cast<std::size_t>(length));
  if (chain.defined_by_name) {
    if (auto found = chain.defined_by_name->find(wanted); found != chain.defined_by_name->end()) {
      return found->second;
    }
  }
  if (SpecEntry *entry = find_in(chain.standard, standard_spec_count, wanted)) {
    return entry;
  }
  if (chain.machine[0].value_ref) {
    return find_in(chain.machine, machine_spec_count, wanted);
  }
  return nullptr;
}

const char *keep_specs_text(const char *text, std::size_t length) {
  if (!chain.kept_texts_ready) {
    arena_init(&chain.kept_texts, 0, 0, checked_alloc, std::free);
    chain.kept_texts_ready = true;
  }
  return arena_finish_string(&chain.kept_texts, text, length);
}

const char *defined_spec_value(const char *name) {
  SpecEntry *entry = find_spec(name, static_cast<int32_t>(std::strlen(name)));
  const char *value = entry && entry->value_ref ? *entry->value_ref : nullptr;
  return value && value[0] != '\0' ? value : nullptr;
}

void define_spec(const char *name, const char *value, SpecSource source) {
  // A specs file read before the built-in specs were installed starts the list
  // with the standard entries only.
  if (!chain.head) {
    link_standard_specs(nullptr);
  }

  std::size_t length = std::strlen(name);
  SpecEntry *entry = find_spec(name, static_cast<int32_t>(length));
  if (!entry) {
    entry = static_cast<SpecEntry *>(checked_alloc(sizeof(SpecEntry)));
    entry->name = copy_substring(name, length).release();
    entry->value = "";
    entry->value_ref = &entry->value;
    entry->name_length = static_cast<int32_t>(length);
    entry->owned = false;
    entry->source = {};
    entry->next = chain.head;
    chain.head = entry;
    chain.defined_entries.push_back(entry);
    if (!chain.defined_by_name) {
      chain.defined_by_name.emplace();
    }
    chain.defined_by_name->emplace(std::string_view(entry->name, length), entry);
  }

  const char *old_value = *entry->value_ref;
  // "+" and a white-space character appends; the white space stays.
  char *new_value = value[0] == '+' && is_white_space(value[1])
                        ? concat_strings(old_value, value + 1, nullptr).release()
                        : copy_substring(value, std::strlen(value)).release();
  *entry->value_ref = new_value;
  if (entry->owned) {
    std::free(const_cast<char *>(old_value));
  }
  entry->owned = true;
  entry->source = source;
}

void clear_spec_value(SpecEntry *entry) {
  if (entry->owned) {
    std::free(const_cast<char *>(*entry->value_ref));
    entry->owned = false;
  }
  *entry->value_ref = "";
}

void print_spec_list() {
  for (const SpecEntry *entry = chain.head; entry; entry = entry->next) {
    std::printf("*%s:\n%s\n\n", entry->name, *entry->value_ref);
  }
}

void reset_spec_chain_state() {
  // What the list made: the values it owns (a standard or machine entry's
  // too: the entries are zero while no list was linked) and its own entries.
  for (SpecEntry *entry : chain.defined_entries) {
    clear_spec_value(entry);
    std::free(const_cast<char *>(entry->name));
    std::free(entry);
  }
  for (SpecEntry &entry : chain.standard) {
    if (entry.owned) {
      clear_spec_value(&entry);
    }
  }
  for (SpecEntry &entry : chain.machine) {
    if (entry.owned) {
      clear_spec_value(&entry);
    }
  }
  if (chain.kept_texts_ready) {
    arena_release_all(&chain.kept_texts);
  }
  chain = SpecChainState{};
}

#include "specs/spec_chain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/diagnostics.h"
#include "support/text.h"

SpecEntry *spec_chain = nullptr;

// The built-in values of the standard specs. Start-up fills multilib,
// multilib_defaults and multilib_matches before the command line is scanned.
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
    "%{static:%{Zcrtdll=*:%e-static and -Zcrtdll are incompatible}}%{Zdll:%{Zexe:%e-Zdll and -Zexe "
    "are incompatible}}%{Zso:%{!Zsys:%e-Zso requires -Zsys}}%{Zso:%{!Zdll:%e-Zso requires "
    "-Zdll}}%{Zno-rte:%{!Zdll:%e-Zno-rte requires -Zdll}}%{Zno-rte:%{!Zomf:%e-Zno-rte requires "
    "-Zomf}}%{Zno-rte:%{Zsys:%e-Zno-rte and -Zsys are incompatible}}%{Zno-rte:%{Zso:%e-Zno-rte and "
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
    "%{Zdll:dll0%O%s}%{!Zdll:%{pg:gcrt0%O%s}%{!pg:%{pn:gcrt0%O%s}%{!pn:%{p:mcrt0%O%s}%{!p:crt0%O%s}"
    "}}"
    " %{Zsysv-signals:sigsysv%O%s} %{Zbsd-signals:sigbsd%O%s} "
    "%{Zbin-files:binmode%O%s}%{Zsmall-conv:smallcnv%O%s}}";
const char *spec_switches_need_spaces = "";
const char *spec_signed_char = "%{funsigned-char:-D__CHAR_UNSIGNED__}";
const char *spec_predefines =
    "-D__32BIT__ -D__VYX__ -Di386  -Asystem(unix) -Asystem(vyx) -Acpu(i386) -Amachine(i386)";
const char *spec_cross_compile = "0";
const char *multilib = "";
const char *multilib_defaults = "";
const char *multilib_extra = "";
const char *multilib_matches = "";

// The link command drives the link step; it is not a member of the spec list.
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

const char *const driver_version = DRIVER_VERSION;
const char *run_version = DRIVER_VERSION;

namespace {

const char *const builtin_cpp_cpu =
    "-Di386  -Asystem(unix) -Acpu(i386) -Amachine(i386) %{mcpu=i486:-Di486} %{m486:-Di486} "
    "%{mpentium:-Dpentium -Di586} %{mcpu=pentium:-Dpentium -Di586} %{mpentiumpro:-Dpentiumpro "
    "-Di686} %{mcpu=pentiumpro:-Dpentiumpro -Di686}";
const char *const builtin_cproper_cpu =
    "%{!mcpu*: %{m386:-mcpu=i386 -march=i386} %{mno-486:-mcpu=i386 -march=i386} %{m486:-mcpu=i486 "
    "-march=i486} %{mno-386:-mcpu=i486 -march=i486} %{mno-pentium:-mcpu=i486 -march=i486} "
    "%{mpentium:-mcpu=pentium} %{mno-pentiumpro:-mcpu=pentium} %{mpentiumpro:-mcpu=pentiumpro}}";

constexpr int32_t text_length(const char *name) {
  return static_cast<int32_t>(std::char_traits<char>::length(name));
}

#define STANDARD_SPEC(NAME, VARIABLE) \
  { NAME, nullptr, &VARIABLE, nullptr, text_length(NAME), false }

// The standard entries, in list order. Their `next` links are made when the
// list is first built (link_standard_specs).
SpecEntry standard_specs[] = {
    STANDARD_SPEC("asm", spec_asm),
    STANDARD_SPEC("asm_final", spec_asm_final),
    STANDARD_SPEC("cpp", spec_cpp),
    STANDARD_SPEC("cproper", spec_cproper),
    STANDARD_SPEC("cproperplus", spec_cproperplus),
    STANDARD_SPEC("endfile", spec_endfile),
    STANDARD_SPEC("link", spec_link),
    STANDARD_SPEC("lib", spec_lib),
    STANDARD_SPEC("libkiv", spec_libkiv),
    STANDARD_SPEC("startfile", spec_startfile),
    STANDARD_SPEC("switches_need_spaces", spec_switches_need_spaces),
    STANDARD_SPEC("signed_char", spec_signed_char),
    STANDARD_SPEC("predefines", spec_predefines),
    STANDARD_SPEC("cross_compile", spec_cross_compile),
    STANDARD_SPEC("version", run_version),
    STANDARD_SPEC("multilib", multilib),
    STANDARD_SPEC("multilib_defaults", multilib_defaults),
    STANDARD_SPEC("multilib_extra", multilib_extra),
    STANDARD_SPEC("multilib_matches", multilib_matches),
};

#undef STANDARD_SPEC

constexpr std::size_t standard_spec_count = sizeof standard_specs / sizeof standard_specs[0];
static_assert(standard_spec_count == 19);

// The machine entries keep their value in their own slot.
SpecEntry machine_specs[] = {
    {"cpp_cpu", nullptr, nullptr, nullptr, 0, false},
    {"cproper_cpu", nullptr, nullptr, nullptr, 0, false},
};

// The built-in texts of the standard variables and of the link command, as
// the process starts with them, for reset_spec_chain_state.
struct BuiltinTexts {
  const char *standard[standard_spec_count];
  const char *link;
};
const BuiltinTexts builtin_texts = [] {
  BuiltinTexts texts{};
  for (std::size_t i = 0; i < standard_spec_count; ++i) {
    texts.standard[i] = *standard_specs[i].value_ref;
  }
  texts.link = link_command;
  return texts;
}();

// The entries define_spec made, which the reset releases, and the same by
// name, so that a specs file of many entries is read in linear time (the
// standard and machine entries are few and fixed, and looked at in turn).
std::vector<SpecEntry *> defined_entries;
std::unordered_map<std::string_view, SpecEntry *> defined_by_name;

// The names of the specs files read, one copy per file.
std::vector<char *> specs_file_names;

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
    standard_specs[i].next = i + 1 < standard_spec_count ? &standard_specs[i + 1] : tail;
    standard_specs[i].owned = false;
  }
  spec_chain = &standard_specs[0];
}

}  // namespace

void install_builtin_specs() {
  if (spec_chain) {
    return;
  }
  if (verbose_level) {
    std::fputs("Using builtin specs.\n", stderr);
  }
  machine_specs[0].value = builtin_cpp_cpu;
  machine_specs[1].value = builtin_cproper_cpu;
  for (SpecEntry &entry : machine_specs) {
    entry.name_length = text_length(entry.name);
    entry.value_ref = &entry.value;
    entry.owned = false;
  }
  machine_specs[0].next = &machine_specs[1];
  machine_specs[1].next = nullptr;
  link_standard_specs(&machine_specs[0]);
}

// The list holds the standard entries once a list exists, the machine entries
// once install_builtin_specs linked them (their value_ref is set then), and
// the entries define_spec made; every name is in it once.
SpecEntry *find_spec(const char *name, int32_t length) {
  if (!spec_chain) {
    return nullptr;
  }
  std::string_view wanted(name, static_cast<std::size_t>(length));
  if (auto found = defined_by_name.find(wanted); found != defined_by_name.end()) {
    return found->second;
  }
  if (SpecEntry *entry = find_in(standard_specs, standard_spec_count, wanted)) {
    return entry;
  }
  if (machine_specs[0].value_ref) {
    return find_in(machine_specs, sizeof machine_specs / sizeof machine_specs[0], wanted);
  }
  return nullptr;
}

const char *keep_specs_file_name(const char *path) {
  specs_file_names.push_back(copy_substring(path, std::strlen(path)).release());
  return specs_file_names.back();
}

const char *defined_spec_value(const char *name) {
  SpecEntry *entry = find_spec(name, static_cast<int32_t>(std::strlen(name)));
  const char *value = entry && entry->value_ref ? *entry->value_ref : nullptr;
  return value && value[0] != '\0' ? value : nullptr;
}

void define_spec(const char *name, const char *value, SpecSource source) {
  // A specs file read before the built-in specs were installed starts the list
  // with the standard entries only.
  if (!spec_chain) {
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
    entry->next = spec_chain;
    spec_chain = entry;
    defined_entries.push_back(entry);
    defined_by_name.emplace(std::string_view(entry->name, length), entry);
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
  for (const SpecEntry *entry = spec_chain; entry; entry = entry->next) {
    std::printf("*%s:\n%s\n\n", entry->name, *entry->value_ref);
  }
}

void reset_spec_chain_state() {
  for (SpecEntry *entry : defined_entries) {
    clear_spec_value(entry);
    std::free(const_cast<char *>(entry->name));
    std::free(entry);
  }
  defined_entries.clear();
  defined_by_name.clear();
  for (std::size_t i = 0; i < standard_spec_count; ++i) {
    clear_spec_value(&standard_specs[i]);
    *standard_specs[i].value_ref = builtin_texts.standard[i];
    standard_specs[i].next = nullptr;
    standard_specs[i].source = {};
  }
  for (SpecEntry &entry : machine_specs) {
    if (entry.value_ref) {
      clear_spec_value(&entry);
    }
    entry = SpecEntry{entry.name, nullptr, nullptr, nullptr, 0, false};
  }
  link_command = builtin_texts.link;
  link_command_source = {};
  spec_chain = nullptr;
  for (char *name : specs_file_names) {
    std::free(name);
  }
  specs_file_names.clear();
}

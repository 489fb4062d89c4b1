/*
 * Holds the default table that says how an input is compiled, keyed by file suffix, by "-" or by
 * an "@" language name. A row's text is either a "#" marker, another row's "@" key, or a spec with
 * the command lines to run. compile_input turns a marker into a "not installed" error, while
 * compile_one joins a spec's pieces and hands the result to run_spec. For "x.cc", rows 1 and 28
 * both match; the later one leads to "@c++", whose joined text runs cpp, cproperplus and as. For
 * "x.pas" just the "#Pascal" marker matches, so that input counts as failed.
 */
#include "driver/builtin_rules.h"

#include <cstdint>

#include "specs/compiler_table.h"

namespace {

// The built-in rules. Later rows win over earlier ones with the same key, so
// the aliases from row 28 on make C++, Fortran and Ada usable although the
// first rows mark them as not installed; Pascal stays not installed.
const CompilerRule builtin_rules[] = {
    {".cc", {"#C++", nullptr, nullptr, nullptr}},
    {".cxx", {"#C++", nullptr, nullptr, nullptr}},
    {".cpp", {"#C++", nullptr, nullptr, nullptr}},
    {".c++", {"#C++", nullptr, nullptr, nullptr}},
    {".C", {"#C++", nullptr, nullptr, nullptr}},
    {".ads", {"#Ada", nullptr, nullptr, nullptr}},
    {".adb", {"#Ada", nullptr, nullptr, nullptr}},
    {".ada", {"#Ada", nullptr, nullptr, nullptr}},
    {".f", {"#Fortran", nullptr, nullptr, nullptr}},
    {".for", {"#Fortran", nullptr, nullptr, nullptr}},
    {".F", {"#Fortran", nullptr, nullptr, nullptr}},
    {".fpp", {"#Fortran", nullptr, nullptr, nullptr}},
    {".p", {"#Pascal", nullptr, nullptr, nullptr}},
    {".pas", {"#Pascal", nullptr, nullptr, nullptr}},
    {".c", {"@c", nullptr, nullptr, nullptr}},
    {"@c",
     {"cpp -lang-c%{ansi:89} %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t"
      "%{C:%{!E:%eTAV C does not support -C without using -E}}\t"
      "%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}        -undef -D__TAVC__=%v1 "
      "-D__TAVC_MINOR__=%v2\t"
      "%{ansi:-trigraphs -D__STRICT_ANSI__}\t"
      "%{fbounds-checking:-D__BOUNDS_CHECKING_ON}\t"
      "%{!undef:%{!ansi:%p} %P} %{trigraphs}         %c %{O*:%{!O0:-D__OPTIMIZE__}} %{traditional} "
      "%{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t"
      "%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z        %i "
      "%{!M:%{!MM:%{!E:%{!pipe:%g.i}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
      "%{!M:%{!MM:%{!E:cproper %{!pipe:%g.i} %1 \t\t"
      "   %{!Q:-quiet} -dumpbase %b.c %{d*} %{m*} %{a*}\t\t"
      "   %{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi} \t\t"
      "   %{traditional} %{v:-version} %{pg:-p} %{p} %{f*}\t\t"
      "   %{aux-info*}\t\t"
      "   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t"
      "   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n"
      "              %{!S:as %a %Y\t\t"
      "      %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}                      %{!pipe:%g.s} %A\n"
      " }}}}",
      nullptr, nullptr}},
    {"-",
     {"%{E:cpp -lang-c%{ansi:89} %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t"
      "%{C:%{!E:%eTAV C does not support -C without using -E}}\t"
      "%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}        -undef -D__TAVC__=%v1 "
      "-D__TAVC_MINOR__=%v2\t"
      "%{ansi:-trigraphs -D__STRICT_ANSI__}\t"
      "%{!undef:%{!ansi:%p} %P} %{trigraphs}        %c %{O*:%{!O0:-D__OPTIMIZE__}} %{traditional} "
      "%{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t"
      "%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z        %i %W{o*}}    "
      "%{!E:%e-E "
      "required when input is from standard input}",
      nullptr, nullptr, nullptr}},
    {".m", {"@objective-c", nullptr, nullptr, nullptr}},
    {"@objective-c",
     {"cpp -lang-objc %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t"
      "%{C:%{!E:%eTAV C does not support -C without using -E}}\t"
      "%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}        -undef -D__OBJC__ -D__TAVC__=%v1 "
      "-D__TAVC_MINOR__=%v2\t"
      " %{ansi:-trigraphs -D__STRICT_ANSI__}\t"
      "%{!undef:%{!ansi:%p} %P} %{trigraphs}        %c %{O*:%{!O0:-D__OPTIMIZE__}} %{traditional} "
      "%{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t"
      "%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z        %i "
      "%{!M:%{!MM:%{!E:%{!pipe:%g.i}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
      "%{!M:%{!MM:%{!E:cproperobj %{!pipe:%g.i} %1 \t\t"
      "   %{!Q:-quiet} -dumpbase %b.m %{d*} %{m*} %{a*}\t\t"
      "   %{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi} \t\t"
      "   %{traditional} %{v:-version} %{pg:-p} %{p} %{f*}     \t\t"
      "   -lang-objc %{gen-decls} \t\t"
      "   %{aux-info*}\t\t"
      "   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t"
      "   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n"
      "              %{!S:as %a %Y\t\t"
      "      %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}                      %{!pipe:%g.s} %A\n"
      " }}}}",
      nullptr, nullptr}},
    {".h", {"@c-header", nullptr, nullptr, nullptr}},
    {"@c-header",
     {"%{!E:%eCompilation of header file requested}     cpp %{nostdinc*} %{C} %{v} %{A*} %{I*} "
      "%{P} "
      "%I\t"
      "%{C:%{!E:%eTAV C does not support -C without using -E}}\t"
      " %{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}        -undef -D__TAVC__=%v1 "
      "-D__TAVC_MINOR__=%v2\t"
      " %{ansi:-trigraphs -D__STRICT_ANSI__}\t"
      "%{!undef:%{!ansi:%p} %P} %{trigraphs}        %c %{O*:%{!O0:-D__OPTIMIZE__}} %{traditional} "
      "%{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t"
      "%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z        %i %W{o*}",
      nullptr, nullptr, nullptr}},
    {".i", {"@cpp-output", nullptr, nullptr, nullptr}},
    {"@cpp-output",
     {"%{!M:%{!MM:%{!E:cproper %i %1 %{!Q:-quiet} %{d*} %{m*} %{a*}\t\t\t"
      "%{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi}\t\t\t"
      "%{traditional} %{v:-version} %{pg:-p} %{p} %{f*}\t\t\t"
      "%{aux-info*}\t\t\t"
      "%{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t\t"
      "%{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n"
      "\t\t"
      "     %{!S:as %a %Y\t\t\t"
      "     %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}\t\t\t"
      "     %{!pipe:%g.s} %A\n"
      " }}}}",
      nullptr, nullptr, nullptr}},
    {".s", {"@assembler", nullptr, nullptr, nullptr}},
    {"@assembler",
     {"%{!M:%{!MM:%{!E:%{!S:as %a %Y\t\t"
      "            %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}\t\t\t"
      "    %i %A\n"
      " }}}}",
      nullptr, nullptr, nullptr}},
    {".S", {"@assembler-with-cpp", nullptr, nullptr, nullptr}},
    {"@assembler-with-cpp",
     {"cpp -lang-asm %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t"
      "%{C:%{!E:%eTAV C does not support -C without using -E}}\t"
      "%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG} %{trigraphs}        -undef -$ %{!undef:%p "
      "%P} "
      "-D__ASSEMBLER__         %c %{O*:%{!O0:-D__OPTIMIZE__}} %{traditional} "
      "%{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t"
      "%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z        %i "
      "%{!M:%{!MM:%{!E:%{!pipe:%g.s}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
      "%{!M:%{!MM:%{!E:%{!S:as %a %Y                    %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o "
      "%d%w%u%O}\t\t"
      "    %{!pipe:%g.s} %A\n"
      " }}}}",
      nullptr, nullptr}},
    {".cc", {"@c++", nullptr, nullptr, nullptr}},
    {".cp", {"@c++", nullptr, nullptr, nullptr}},
    {".cxx", {"@c++", nullptr, nullptr, nullptr}},
    {".cpp", {"@c++", nullptr, nullptr, nullptr}},
    {".c++", {"@c++", nullptr, nullptr, nullptr}},
    {".C", {"@c++", nullptr, nullptr, nullptr}},
    {"@c++",
     {"cpp -lang-c++ %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t"
      "%{C:%{!E:%eTAV C++ does not support -C without using -E}}\t"
      "%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}\t"
      "-undef -D__TAVC__=%v1 -D__TAVG__=%v1 -D__cplusplus -D__TAVC_MINOR__=%v2\t"
      "%{ansi:-trigraphs -D__STRICT_ANSI__} %{!undef:%{!ansi:%p} %P}\t"
      "%{!fno-exceptions:-D__EXCEPTIONS}        %c %{O*:%{!O0:-D__OPTIMIZE__}} %{trigraphs}\t"
      "%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z        %i "
      "%{!M:%{!MM:%{!E:%{!pipe:%g.ii}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
      "%{!M:%{!MM:%{!E:cproperplus %{!pipe:%g.ii} %1 %2\t\t\t"
      "    %{!Q:-quiet} -dumpbase %b.cc %{d*} %{m*} %{a}\t\t\t"
      "    %{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi}\t\t\t"
      "    %{v:-version} %{pg:-p} %{p}\t\t\t"
      "    %{f*} %{+e*} %{aux-info*}\t\t\t"
      "    %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t\t"
      "    %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}}|\n"
      "              %{!S:as %a %Y\t\t"
      "      %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}                      %{!pipe:%g.s} %A\n"
      " }}}}",
      nullptr, nullptr}},
    {".ii", {"@c++-cpp-output", nullptr, nullptr, nullptr}},
    {"@c++-cpp-output",
     {"%{!M:%{!MM:%{!E:cproperplus %i %1 %2 %{!Q:-quiet} %{d*} %{m*} %{a}\t\t\t"
      "    %{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi}\t\t\t"
      "    %{v:-version} %{pg:-p} %{p}\t\t\t"
      "    %{f*} %{+e*} %{aux-info*}\t\t\t"
      "    %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t\t"
      "    %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n"
      "\t"
      "            %{!S:as %a %Y\t\t\t"
      "    %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}\t\t\t"
      "    %{!pipe:%g.s} %A\n"
      " }}}}",
      nullptr, nullptr, nullptr}},
    {".F", {"@f77-cpp-input", nullptr, nullptr, nullptr}},
    {".fpp", {"@f77-cpp-input", nullptr, nullptr, nullptr}},
    {"@f77-cpp-input",
     {"cpp -lang-c %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t"
      "%{C:%{!E:%eTAV C does not support -C without using -E}}\t"
      "%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}\t"
      "-undef -D__TAVC__=%v1 -D__TAVC_MINOR__=%v2\t"
      "%{ansi:-trigraphs -$ -D__STRICT_ANSI__}\t"
      "%{!undef:%P} -D_LANGUAGE_FORTRAN %{trigraphs} \t"
      "%c %{O*:%{!O0:-D__OPTIMIZE__}} -traditional\t"
      "%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z\t"
      "%i %{!M:%{!MM:%{!E:%{!pipe:%g.i}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
      "%{!M:%{!MM:%{!E:fproper %{!pipe:%g.i} -fset-qsf-defaults %(fproper) \t\t"
      "   %{!Q:-quiet} -dumpbase %b.F %{d*} %{m*} %{a}\t\t"
      "   %{g*} %{O*} %{W*} %{w} %{pedantic*} \t\t"
      "   %{v:-version -fversion} %{pg:-p} %{p} %{f*} %{I*}\t\t"
      "   %{aux-info*}\t\t"
      "   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t"
      "   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n"
      "\t"
      "      %{!S:as %a %Y\t\t"
      "      %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}\t\t"
      "      %{!pipe:%g.s} %A\n"
      " }}}}",
      nullptr, nullptr}},
    {".r", {"@ratfor", nullptr, nullptr, nullptr}},
    {"@ratfor",
     {"ratfor %{C} %{v}           %{C:%{!E:%eTAV C does not support -C without using -E}}          "
      " "
      "%{!E:%{!pipe:-o %g.f}}%{E:%W{o*}} %i |\n",
      "%{!E:fproper %{!pipe:%g.f} -fset-qsf-defaults %(fproper) \t"
      "   %{!Q:-quiet} -dumpbase %b.r %{d*} %{m*} %{a}\t"
      "   %{g*} %{O*} %{W*} %{w} %{pedantic*} \t"
      "   %{v:-version -fversion} %{pg:-p} %{p} %{f*} %{I*}\t"
      "   %{aux-info*}\t"
      "   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t"
      "   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n"
      "\t"
      "   %{!S:as %a %Y\t"
      "   %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}           %{!pipe:%g.s} %A\n"
      " }}",
      nullptr, nullptr}},
    {".f", {"@f77", nullptr, nullptr, nullptr}},
    {".for", {"@f77", nullptr, nullptr, nullptr}},
    {"@f77",
     {"%{!M:%{!MM:%{!E:fproper %i -fset-qsf-defaults %(fproper) \t\t"
      "   %{!Q:-quiet} -dumpbase %b.f %{d*} %{m*} %{a}\t\t"
      "   %{g*} %{O*} %{W*} %{w} %{pedantic*}\t\t"
      "   %{v:-version -fversion} %{pg:-p} %{p} %{f*} %{I*}\t\t"
      "   %{aux-info*}\t\t"
      "   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t"
      "   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n"
      "\t"
      "      %{!S:as %a %Y\t\t"
      "      %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}\t\t"
      "      %{!pipe:%g.s} %A\n"
      " }}}}",
      nullptr, nullptr, nullptr}},
    {"@f77-version",
     {"cpp -lang-c %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I       %{C:%{!E:%eTAV C does not "
      "support "
      "-C without using -E}}       %{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}       -undef "
      "-D__TAVC__=%v1 -D__TAVC_MINOR__=%v2       %{ansi:-trigraphs -$ -D__STRICT_ANSI__}       "
      "%{!undef:%P} -D_LANGUAGE_FORTRAN %{trigraphs}       %c %{O*:%{!O0:-D__OPTIMIZE__}} "
      "-traditional "
      "      %{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z       /dev/null "
      "/dev/null \n"
      "    fproper -fnull-version %(fproper)       %{!Q:-quiet} -dumpbase qsf-version.f %{d*} "
      "%{m*} "
      "%{a}       %{g*} %{O*} %{W*} %{w} %{pedantic*}       -version -fversion %{f*} %{I*} -o %g.s "
      "/dev/null \n"
      "    as %a %Y -o %g%O %g.s %A \n"
      "    ld %l %X -o %g %g%O %{A} %{d} %{e*} %{m} %{N} %{n}       %{r} %{s} %{t} %{u*} %{x} %{z} "
      "%{Z}       %{!A:%{!nostdlib:%{!nostartfiles:%S}}}       %{static:} %{L*} %D -lfrt -lm       "
      "%{!nostdlib:%{!nodefaultlibs:%G %L %G}}       %{!A:%{!nostdlib:%{!nostartfiles:%E}}}       "
      "%{T*} \n"
      "    %g \n",
      nullptr, nullptr, nullptr}},
    {".ads", {"@ada", nullptr, nullptr, nullptr}},
    {".adb", {"@ada", nullptr, nullptr, nullptr}},
    {".ada", {"@ada", nullptr, nullptr, nullptr}},
    {"@ada",
     {"%{!M:%{!MM:%{!E:adx1 %{^I*} %{k8:-adxk8} %{w:-adxws} %1 %{!Q:-quiet}\t\t"
      "-dumpbase %{.adb:%b.adb}%{.ads:%b.ads}\t\t"
      "%{!.adb:%{!.ads:%b.ada}}\t\t"
      "%{g*} %{O*} %{W*} %{w} %{p} %{pg:-p} %{m*}\t\t"
      "%{a} %{f*} %{d*} %{o*:%w%*-adxO} \t\t"
      "%{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t"
      "%i %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n"
      "\t\t"
      "%{!S:%{!adxc:%{!adxz:%{!adxs:as %a %Y\t\t\t\t\t"
      "      %{c:%W{o*}%{!o*:-o %w%b%O}}\t\t\t\t\t"
      "      %{!c:-o %d%w%u%O} %{!pipe:%g.s} %A\n"
      "}}}}}}} ",
      nullptr, nullptr, nullptr}},
};

// The division gives the row count because builtin_rules is a true array whose length comes from
// its initializer; on a pointer the same expression would give a meaningless number. Rows are
// counted, not distinct keys: twelve suffixes, ".cc" and ".f" among them, stand in the table
// twice, so 49 rows carry 37 different keys. Both rows of such a pair have to be counted, since a
// total that fell short would cut rows off the end, where the "@ada" spec and its three suffixes
// stand.
constexpr int32_t builtin_rule_count = sizeof builtin_rules / sizeof builtin_rules[0];
// Adding or dropping a row stops the build here until the number is changed too. That is the
// moment to update the other places that depend on it: the count in the header's comment, and the
// "row 28" named above the table, which shifts when a row is put in or taken out before the second
// ".cc". Only the total is checked. Swapping the two ".cc" rows would still give 49, yet the
// "#C++" marker would then win and "x.cc" would be refused as not installed.
static_assert(builtin_rule_count == 49);

}  // namespace

// Hands over the rows in the order they are written, which has to survive the copy because a later
// row beats an earlier one with the same key. The same rule lets a specs file replace a default:
// its ".c" row, appended after these, wins over the ".c" row here. So this call belongs before the
// specs files are read; made afterwards, it would set the table back to the built-in rows and lose
// what they appended. The array and its string literals have static storage, so pointers into them
// stay valid until the program ends, and nothing here needs freeing.
void copy_builtin_compiler_table() { set_compiler_rules(builtin_rules, builtin_rule_count); }

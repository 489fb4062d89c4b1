#include "interp/validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "driver/builtin_rules.h"
#include "driver/state.h"
#include "platform/os.h"
#include "specs/spec_chain.h"
#include "specs/specs_reader.h"

namespace fs = std::filesystem;

namespace {

// The switch table of one case: texts in command-line order.
struct Switches {
  std::vector<std::string> texts;
  std::vector<SwitchEntry> entries;

  explicit Switches(std::vector<std::string> given) : texts(std::move(given)) {
    for (const std::string &text : texts) {
      entries.push_back(SwitchEntry{text.c_str(), nullptr, 0, 0});
    }
    entries.push_back(SwitchEntry{nullptr, nullptr, 0, 0});
    switch_table = entries.data();
    switch_count = static_cast<int32_t>(texts.size());
  }
  ~Switches() {
    switch_table = nullptr;
    switch_count = 0;
  }

  // The switches the specs in force name.
  std::vector<std::string> marked_by_the_specs() {
    mark_valid_switches();
    return validated();
  }

  std::vector<std::string> validated() const {
    std::vector<std::string> marked;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (entries[i].validated) {
        marked.push_back(texts[i]);
      }
    }
    return marked;
  }
};

using Names = std::vector<std::string>;

// Each case starts with the specs, the compiler table and the link command
// as the process starts with them.
struct MarkValidSwitchesTest : ::testing::Test {
  CompilerRule rules[3] = {};

  void SetUp() override { reset_driver_state(); }
  void TearDown() override { reset_driver_state(); }
};

// A text written in a specs file in each of the three places the pass reads
// (the link command, a compiler rule, a named spec), the text ending exactly
// where the file ends. A named spec joins the standard entries, whose
// built-in texts name switches of their own.
struct TextPlace {
  const char *name;
  std::string (*specs)(const std::string &text);
};
const TextPlace text_places[] = {
    {"link command", [](const std::string &text) { return "*link_command:\n" + text; }},
    {"compiler rule",
     [](const std::string &text) { return "*link_command:\nld\n\n.x:\n" + text; }},
    {"named spec",
     [](const std::string &text) { return "*link_command:\nld\n\n*mine:\n" + text; }},
};

struct GroupsInSpecsFiles : MarkValidSwitchesTest {
  fs::path dir;
  void SetUp() override {
    MarkValidSwitchesTest::SetUp();
    static int counter = 0;
    dir = fs::temp_directory_path() /
          ("kiv-validation-" + std::to_string(os_process_id()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    MarkValidSwitchesTest::TearDown();
  }
  // The specs as the driver starts with them and then `text` read as the
  // main specs file.
  void read_specs(const std::string &text) {
    reset_driver_state();
    fs::path file = dir / "specs";
    std::ofstream(file, std::ios::binary) << text;
    load_specs_file(file.string().c_str(), true);
  }
};

TEST_F(GroupsInSpecsFiles, FilterMarkersAndWildcards) {
  struct Case {
    const char *group;  // the text after "%{"
    Names expected;
  };
  const Names all = {"c", "cc", "fanything", "f", "Zdll", "pipe", "adb", "Idir", "^Ix", "o", "oout"};
  const Case cases[] = {
      {"c:-x}", {"c"}},
      {"c}", {"c"}},
      {"f*}", {"fanything", "f"}},
      {"fany*:x}", {"fanything"}},
      {"!Zdll:x}", {"Zdll"}},
      {"|!pipe:%g.s}", {"pipe"}},
      {"|pipe:x}", {"pipe"}},
      {"!|pipe:x}", {}},
      {".adb:%b.adb}", {}},
      {"!.adb:x}", {}},
      {"^I*}", {"^Ix"}},
      {"I*}", {"Idir"}},
      {"*}", all},
      {"o*", {}},
      {"c", {}},
      {"", {}},
      {"nosuch:x}", {}},
      {":x}", {}},
  };
  for (const TextPlace &place : text_places) {
    // What the place marks with a text that names no switch.
    read_specs(place.specs("xx"));
    Names named_anyway = Switches(all).marked_by_the_specs();
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(place.name) + ": %{" + c.group);
      read_specs(place.specs(std::string("%{") + c.group));
      Switches switches(all);
      mark_valid_switches();
      Names expected;
      for (const std::string &text : all) {
        if (std::count(c.expected.begin(), c.expected.end(), text) ||
            std::count(named_anyway.begin(), named_anyway.end(), text)) {
          expected.push_back(text);
        }
      }
      EXPECT_EQ(switches.validated(), expected);
    }
  }
}

// A text that ends inside a filter, or just after "%{", "%<" or "%", names
// no switch: not the one its last bytes would begin, nor the empty one.
TEST_F(GroupsInSpecsFiles, NeverReadsPastTheEnd) {
  for (const TextPlace &place : text_places) {
    read_specs(place.specs("xx"));
    const Names texts = {"xy", "x", "xy:", "", "%"};
    Names named_anyway = Switches(texts).marked_by_the_specs();
    for (const char *text : {"%{xy", "%{", "x %", "x %<"}) {
      SCOPED_TRACE(std::string(place.name) + ": " + text);
      read_specs(place.specs(text));
      Switches switches(texts);
      mark_valid_switches();
      EXPECT_EQ(switches.validated(), named_anyway);
    }
  }
}

TEST_F(MarkValidSwitchesTest, BuiltInSpecsNameTheUsualSwitches) {
  copy_builtin_compiler_table();
  install_builtin_specs();
  Switches switches({"fanything", "Zexe", "qq", "fomit-frame-pointer", "Idir", "o", "c",
                     "Zmt", "mcpu=i486", "yy", "W", "^I", "nostartfiles", "Zdll"});
  mark_valid_switches();
  EXPECT_EQ(switches.validated(),
            (Names{"fanything", "Zexe", "fomit-frame-pointer", "Idir", "o", "c", "Zmt",
                   "mcpu=i486", "W", "^I", "nostartfiles", "Zdll"}));
}

TEST_F(MarkValidSwitchesTest, ScansRulesSpecsAndTheLinkCommand) {
  // Rules: pieces up to the first missing one, rows up to the first empty row.
  rules[0] = CompilerRule{".a", {"%{r1}", nullptr, "%{never1}", nullptr}};
  rules[1] = CompilerRule{".b", {"%{r2}", "%{r3} %W{never2} %x{never3}", "%{r4}", "%{r5*}"}};
  compiler_table = rules;
  compiler_count = 2;
  define_spec("mine", "%{s1:%{s2}} %%{s3}");  // a group inside a body, "%%{" as a group
  link_command = "%{l1} trailing %{";
  Switches switches({"r1", "never1", "r2", "r3", "never2", "never3", "r4", "r5x", "s1", "s2",
                     "s3", "l1", "asm", "yy"});
  mark_valid_switches();
  EXPECT_EQ(switches.validated(),
            (Names{"r1", "r2", "r3", "r4", "r5x", "s1", "s2", "s3", "l1"}));

  // A spec that a specs file extends makes its switch acceptable; marks stay.
  define_spec("asm", "+ %{yy}");
  mark_valid_switches();
  EXPECT_EQ(switches.validated(),
            (Names{"r1", "r2", "r3", "r4", "r5x", "s1", "s2", "s3", "l1", "yy"}));
}

// "%<S" names S (a name ending in "*": every switch beginning with the rest);
// the name ends at a blank, a tab, a line feed, a "}" or the end of the text.
TEST_F(MarkValidSwitchesTest, HandledNamesAreNamedBySpecs) {
  rules[0] = CompilerRule{".a", {"%<fPIC %{c:%<fpie}%<fno-*\t%<Zonly", nullptr, nullptr, nullptr}};
  compiler_table = rules;
  compiler_count = 1;
  define_spec("mine", "%<mine\n%<last");
  link_command = "%<%< %<";  // the name "%<", then an empty name at the end
  Switches switches({"fPIC", "fpie", "fpie}", "fno-common", "fno-x", "fwrapv", "Zonly", "Zonly\t",
                     "mine", "last", "%<", "%", "c"});
  mark_valid_switches();
  EXPECT_EQ(switches.validated(),
            (Names{"fPIC", "fpie", "fno-common", "fno-x", "Zonly", "mine", "last", "%<", "c"}));
}

TEST_F(MarkValidSwitchesTest, RepeatedSwitchesAreAllMarked) {
  rules[0] = CompilerRule{".a", {"%{D*} %{v}", nullptr, nullptr, nullptr}};
  compiler_table = rules;
  compiler_count = 1;
  link_command = "%{%}";
  Switches switches({"DA", "v", "DB", "v", "D", "vv", "%", "DA"});
  mark_valid_switches();
  EXPECT_EQ(switches.validated(), (Names{"DA", "v", "DB", "v", "D", "%", "DA"}));
}

}  // namespace

#include "interp_fixture.h"

namespace interp_test {
namespace {

using GroupsTest = InterpTest;

struct FatalCaseText {
  const char *text;
  const char *message;
};

struct GroupCase {
  std::initializer_list<SwitchText> switches;
  const char *input;
  const char *text;
  Words expected;
};

TEST_F(GroupsTest, GroupsTestSwitchesAndSuffixes) {
  const GroupCase cases[] = {
      {{{"c", {}}}, "foo.c", "%{c:x}", {"x"}},
      {{}, "foo.c", "%{c:x}", {}},
      {{{"c", {}}}, "foo.c", "%{!c:x}", {}},
      {{}, "foo.c", "%{!c:x}", {"x"}},
      {{{"cc", {}}}, "foo.c", "%{c:x}", {}},
      {{{"o", {"out"}}}, "foo.c", "%{o*}", {"-o", "out"}},
      {{{"oout", {}}}, "foo.c", "%{o*}", {"-oout"}},
      {{{"o", {"out"}}}, "foo.c", "%{o}", {"-o", "out"}},
      {{{"I", {"a"}}, {"Ib", {}}}, "foo.c", "%{^I*}", {"-Ia", "-Ib"}},
      {{{"I", {"a"}}, {"Ib", {}}}, "foo.c", "%{I*}", {"-I", "a", "-Ib"}},
      {{{"s", {}}}, "foo.c", "x%{^s}", {"x-s"}},
      {{{"O2", {}}, {"O0", {}}}, "foo.c", "%{O*}", {"-O2", "-O0"}},
      {{{"O2", {}}, {"O0", {}}}, "foo.c", "%{O2:yes}", {}},
      {{{"O2", {}}, {"O0", {}}}, "foo.c", "%{O0:yes}", {"yes"}},
      {{{"O2", {}}, {"O0", {}}}, "foo.c", "%{O*:%{!O0:-D__OPTIMIZE__}}", {}},
      {{{"O0", {}}, {"O2", {}}}, "foo.c", "%{O*:%{!O0:-D__OPTIMIZE__}}", {"-D__OPTIMIZE__"}},
      {{{"O", {}}}, "foo.c", "%{O*:%{!O0:-D__OPTIMIZE__}}", {"-D__OPTIMIZE__"}},
      {{{"fno-exceptions", {}}, {"fexceptions", {}}}, "foo.c",
       "%{!fno-exceptions:-D__EXCEPTIONS}", {"-D__EXCEPTIONS"}},
      {{{"fexceptions", {}}, {"fno-exceptions", {}}}, "foo.c",
       "%{!fno-exceptions:-D__EXCEPTIONS}", {}},
      {{{"Wx", {}}, {"Wno-x", {}}}, "foo.c", "%{Wx:a}%{Wno-x:b}", {"b"}},
      {{{"mno-x", {}}, {"mx", {}}}, "foo.c", "%{mx:a}%{mno-x:b}", {"a"}},
      {{{"mx", {}}, {"mx", {}}}, "foo.c", "%{mx:a}", {"a"}},
      {{{"gx", {}}, {"gno-x", {}}}, "foo.c", "%{gx:a}%{gno-x:b}", {"ab"}},
      {{{"Zcrtdll=c_dll", {}}}, "foo.c", "%{Zcrtdll=*:-lc_static -l%* -los2}",
       {"-lc_static", "-lc_dll", "-los2"}},
      {{{"Zmap=a", {}}, {"Zmap=b", {"arg"}}}, "foo.c", "%{Zmap=*:<%*>}",
       {"<a", ">", "<b", ">", "arg"}},
      {{{"Zcrtdll", {}}}, "foo.c", "%{!Zcrtdll*:x%*y}", {}},
      {{}, "foo.c", "%{!Zcrtdll*:x%*y}", {"x", "y"}},
      {{}, "foo.adb", "%{.adb:%b.adb}%{!.adb:x}", {"foo.adb"}},
      {{}, "foo.c", "%{.adb:%b.adb}%{!.adb:x}", {"x"}},
      {{}, "foo.cc", "%{.c:y}", {}},
      {{}, "foo", "%{.c:y}", {}},
      {{{"S", {}}}, "foo.c", "%{S*} %{!S*}", {"-S", "-S"}},
      {{{"Zdll", {}}}, "foo.c", "-o %b.%{Zdll:dll}%{!Zdll:exe}", {"-o", "foo.dll"}},
      {{}, "foo.c", "-o %b.%{Zdll:dll}%{!Zdll:exe}", {"-o", "foo.exe"}},
      {{}, "foo.c", "%{|c:x}", {"-"}},
      {{{"c", {}}}, "foo.c", "%{|c:x}", {"x"}},
      // A marker out of order is part of the filter.
      {{{"c", {}}, {"|c", {}}}, "foo.c", "%{|!c:x}%{!|c:y}", {"-"}},
      {{}, "foo.c", "%{!S}", {}},
      {{{"c", {}}, {"o", {"x"}}}, "foo.c", "%{c:a%{o*:b{c}}d}e", {"ab{c}de"}},
      // A backslash does not hide a brace from the count.
      {{{"c", {}}}, "foo.c", "%{c:\\}}", {"\\}"}},
  };
  for (const GroupCase &c : cases) {
    SCOPED_TRACE(c.text);
    set_switches(c.switches);
    set_inputs({c.input});
    select_input(0);
    reset_arg_buffer();
    EXPECT_EQ(expand_words(c.text), c.expected);
  }
}

TEST_F(GroupsTest, DashWhenPipeIsGiven) {
  Words w = expand_words("%{|!pipe:%g.s}");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].rfind(temp_dir().string(), 0), 0u);
  reset_arg_buffer();
  set_switches({{"pipe", {}}});
  EXPECT_EQ(expand_words("%{|!pipe:%g.s}"), (Words{"-"}));
}

TEST_F(GroupsTest, LivenessIsDecidedOnceAndSupersededSwitchesAreValidated) {
  set_switches({{"O2", {}}, {"fno-x", {}}, {"O0", {}}, {"fx", {}}, {"D", {"a"}}});
  EXPECT_EQ(switch_is_live(0, 1), 1);
  EXPECT_EQ(switch_table[0].live, 0);  // a short prefix decides nothing
  EXPECT_EQ(switch_is_live(0, -1), 0);
  EXPECT_EQ(switch_table[0].live, -1);
  EXPECT_EQ(switch_table[0].validated, 1);
  EXPECT_EQ(switch_is_live(1, 2), 0);
  EXPECT_EQ(switch_is_live(2, -1), 1);
  EXPECT_EQ(switch_is_live(3, -1), 1);
  EXPECT_EQ(switch_table[3].validated, 0);
  EXPECT_EQ(switch_is_live(4, -1), 1);
  // The decision stays even if the table changed behind it.
  switch_table[4].text = "O9";
  EXPECT_EQ(switch_is_live(2, -1), 1);
}

TEST_F(GroupsTest, EmitSwitchWithAndWithoutBlanks) {
  set_switches({{"Zmap", {"a", "b"}}});
  expand("x");
  emit_switch(0, false, true);
  emit_switch(0, false, false);
  emit_switch(0, true, true);
  EXPECT_EQ(words(), (Words{"x-Zmap", "a", "b", "-Zmapab", "a", "b"}));
  EXPECT_EQ(switch_table[0].validated, 1);
}

TEST_F(GroupsTest, AFailedBodyFailsTheGroupAndTheSpec) {
  set_switches({{"c", {}}, {"Zfoo", {}}});
  set_inputs({"foo.c"});
  select_input(0);
  runner_status = -1;
  const char *specs[] = {
      "%{c:x\n}after\n",
      "%{!o:x\n}after\n",
      "%{.c:x\n}after\n",
      "%{Z*:x\n}after\n",
      // A failed body that inserts the matched tail fails too.
      "%{Z*:%* x\n}after\n",
  };
  for (const char *spec : specs) {
    SCOPED_TRACE(spec);
    recorded_lines.clear();
    EXPECT_EQ(run_spec(spec), -1);
    EXPECT_EQ(recorded_lines.size(), 1u);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_spec("%{Z*:%e%* is bad}after\n"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kiv: %* is bad\n");
}

TEST_F(GroupsTest, MalformedGroupsStopTheDriver) {
  const FatalCaseText cases[] = {
      {"%{c:x", "spec group `%\\{c' has no closing `}'"},
      {"%{c:%{d:x}", "has no closing `}'"},
      {"%{c", "spec group `%\\{c' has no closing `}'"},
      {"%{", "has no closing `}'"},
      {"%{.c}", "suffix group `%\\{.c}' has no body"},
      {"%{|.c:x}", "spec group `%\\{|.' may not test a suffix"},
  };
  for (const FatalCaseText &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EXIT(run_spec(c.text), ::testing::ExitedWithCode(1), c.message);
  }
}

// "%<S" marks switches as handled: the forms that write switches pass them
// over, the conditions still see them, and the mark counts only from where it
// stands on.
TEST_F(GroupsTest, HandledSwitchesAreNotWrittenButStillCount) {
  struct Case {
    std::initializer_list<SwitchText> switches;
    const char *text;
    Words expected;
  };
  const std::initializer_list<SwitchText> pic = {{"fPIC", {}}, {"fwrapv", {}}, {"O2", {}}};
  const Case cases[] = {
      {pic, "%<fPIC %{f*}", {"-fwrapv"}},
      // A write before the mark is not undone.
      {pic, "%{f*} %<fPIC %{f*}", {"-fPIC", "-fwrapv", "-fwrapv"}},
      // Conditions: exact, negated, prefix without "%*".
      {pic, "%<fPIC %{fPIC:-pic} %{!fPIC:-nopic} %{fP*:-prefix}", {"-pic", "-prefix"}},
      // The exact form without a body writes nothing.
      {pic, "%<fPIC %{fPIC}%{fwrapv}", {"-fwrapv"}},
      // The per-switch body is not expanded for a handled switch.
      {pic, "%<fPIC %{f*:<%*>}", {"<wrapv", ">"}},
      {pic, "%<fPIC %{^f*}", {"-fwrapv"}},
      // The prefix form; a name without "*" is exact.
      {pic, "%<f* %{f*} %{O*}", {"-O2"}},
      {pic, "%<fP %<fPIC* %{f*}", {"-fwrapv"}},
      {pic, "%<fP %{f*}", {"-fPIC", "-fwrapv"}},
      {pic, "%<* %{f*}%{O*}%{O2}", {}},
      {{{"fPIC", {}}, {"fno-strict-aliasing", {}}, {"fno-common", {}}, {"fwrapv", {}}},
       "%{fno-strict-aliasing:-relaxed-aliasing}%<fno-strict-aliasing %<fno-c* %{f*}",
       {"-relaxed-aliasing", "-fPIC", "-fwrapv"}},
      // Every entry of a repeated switch; its values are left out with it.
      {{{"fPIC", {}}, {"MF", {"x.d"}}, {"fPIC", {}}, {"MT", {"x.o"}}}, "%<fPIC %<MF %{f*} %{M*}",
       {"-MT", "x.o"}},
      // A mark in a body that is expanded counts; the body's end ends the
      // name. A body not expanded marks nothing.
      {pic, "%{fPIC:-pic %<fPIC}%{f*}", {"-pic", "-fwrapv"}},
      {pic, "%{fnone:%<fPIC}%{f*}", {"-fPIC", "-fwrapv"}},
      // The mark writes nothing, not even into the word in progress.
      {pic, "-x%<fPIC\t-y%<fwrapv ", {"-x", "-y"}},
      // A mark goes by the text alone: the opposite switch is still written.
      {{{"fPIC", {}}, {"fno-PIC", {}}}, "%<fno-PIC %{f*}", {"-fPIC"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    set_switches(c.switches);
    reset_arg_buffer();
    EXPECT_EQ(expand_words(c.text), c.expected);
  }
}

// The marks last for one run of a spec (one input's compilation, or the link
// step), over all its lines.
TEST_F(GroupsTest, HandledMarksLastForOneRunOfASpec) {
  set_switches({{"fPIC", {}}, {"fwrapv", {}}});
  ASSERT_EQ(run_spec("cproper %<fPIC %{f*}\nas %{f*}\n"), 0);
  ASSERT_EQ(run_spec("ld %{f*}\n"), 0);
  EXPECT_EQ(recorded_lines, (Lines{{"cproper", "-fwrapv"}, {"as", "-fwrapv"}, {"ld", "-fPIC", "-fwrapv"}}));
  // A run stopped by a failed line leaves no mark behind either.
  runner_status = -1;
  EXPECT_EQ(run_spec("cproper %<fwrapv\n"), -1);
  runner_status = 0;
  recorded_lines.clear();
  ASSERT_EQ(run_spec("ld %{f*}\n"), 0);
  EXPECT_EQ(recorded_lines, (Lines{{"ld", "-fPIC", "-fwrapv"}}));
}

TEST_F(GroupsTest, HandledNameMustNotBeEmpty) {
  for (const char *text : {"%<", "x %< y", "%<\n", "%{c:%<}"}) {
    SCOPED_TRACE(text);
    set_switches({{"c", {}}});
    EXPECT_EXIT(run_spec(text), ::testing::ExitedWithCode(1),
                "^kiv: spec escape `%<' must be followed by a switch\n$");
  }
}

}  // namespace
}  // namespace interp_test

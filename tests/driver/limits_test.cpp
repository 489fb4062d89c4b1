// Size and depth limits across the driver: texts a user controls may be very
// long or very deeply nested, and every such text either works in time linear
// in its size or stops with a clear fatal error, without exhausting the stack.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cmdline/long_options.h"
#include "cmdline/scan.h"
#include "driver/arg_expansion.h"
#include "driver/state.h"
#include "in_process.h"
#include "interp/expand.h"
#include "interp/interp_internal.h"
#include "interp/validation.h"
#include "path_style.h"
#include "specs/spec_chain.h"
#include "specs/specs_reader.h"
#include "support/arena.h"
#include "support/diagnostics.h"

namespace {

// Oversized texts are fed to the spec interpreter, the command-line scanner, the response-file and
// environment readers and the specs reader. The fixture starts each test from a fresh in-process
// run, puts this stub in place of the command runner so that a spec starts no program and reports
// success, and gives the test a directory for its files. Results are checked through the driver's
// global tables or the returned argument vector, and growth is judged by timing the same work at
// two sizes.
int32_t no_run(void *) { return 0; }

class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_in_process_run();
    command_line_runner = {no_run};
    char pattern[] = "/tmp/kiv-limits-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and is
    // copied to `dir` only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    reset_driver_state();
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  // Returns the full path, ready for a command line. Writing the same name again replaces the
  // earlier file.
  std::string write_file(const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
  }

  std::string dir;
};

// Elapsed time, not CPU time, on a steady clock, so that a change of the system time during the
// work does not distort the result.
double seconds_for(const std::function<void()> &work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the work at size n and at 8n; quadratic work would take about 64 times
// as long at the larger size, linear work about 8 times.
void expect_linear(const char *what, const std::function<void(int)> &work, int n) {
  work(n);  // warm up
  double small = seconds_for([&] { work(n); });
  double large = seconds_for([&] { work(8 * n); });
  // The factor 24 lies between 8 and 64, and the 0.05 s absorbs noise. With 0.01 s at n the limit
  // is 0.29 s: linear work takes about 0.08 s, quadratic about 0.64 s. Quadratic work exceeds the
  // limit only if the run at n takes more than about 1.25 ms, so n must not be chosen too small.
  EXPECT_LT(large, 24 * small + 0.05) << what << ": " << small << " s at " << n << ", " << large
                                      << " s at " << 8 * n;
}

// Relies on a fatal error being thrown as FatalStop instead of ending the process. The exception
// is caught before the capture is read, so the capture ends on both paths; work that returns
// normally fails the expectation but still yields its text.
std::string fatal_message(const std::function<void()> &work) {
  testing::internal::CaptureStderr();
  bool stopped = false;
  try {
    work();
  } catch (const FatalStop &) {
    stopped = true;
  }
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stopped) << message;
  return message;
}

// Depth 2 with filter "a" gives "%{a:%{a:x}}".
std::string nested_groups(int depth, const char *filter) {
  std::string text;
  for (int i = 0; i < depth; ++i) {
    text += "%{";
    text += filter;
    text += ":";
  }
  text += "x";
  text.append(depth, '}');
  return text;
}

TEST_F(LimitsTest, DeeplyNestedGroupsStopAtTheNestingBoundQuickly) {
  SwitchEntry switches[] = {{"a", nullptr, 0, 0}, {nullptr, nullptr, 0, 0}};
  // The table is a local array closed by an entry with a null text; the count leaves that entry
  // out.
  switch_table = switches;
  switch_count = 1;
  std::string text = nested_groups(100000, "a");
  double taken = seconds_for([&] {
    EXPECT_EQ(fatal_message([&] { run_spec(text.c_str()); }),
              "kiv: spec nesting is deeper than 200 levels\n");
  });
  EXPECT_LT(taken, 2.0);

  // Groups whose switch is absent are skipped whole, however deep.
  std::string skipped = nested_groups(100000, "b");
  // No switch "b" is in the table, so the same depth that was fatal above must now give 0:
  // skipping a group may not count towards the nesting bound.
  EXPECT_EQ(run_spec(skipped.c_str()), 0);
  expect_linear("skipped nested groups",
                [](int n) { run_spec(nested_groups(n, "b").c_str()); }, 20000);
}

TEST_F(LimitsTest, SwitchValidationIsLinearInManyUnclosedGroups) {
  SwitchEntry switches[] = {{"a", nullptr, 0, 0}, {nullptr, nullptr, 0, 0}};
  switch_table = switches;
  switch_count = 1;
  expect_linear("validation of \"%{%{...\"",
                [](int n) {
                  std::string text;
                  // Only the innermost group gets a closing brace: n = 2 gives "%{%{a:x}". Looking
                  // for the end of each open group by reading on to the end of the text would make
                  // this quadratic.
                  for (int i = 0; i < n; ++i) text += "%{";
                  text += "a:x}";
                  const char *saved = link_command;
                  link_command = text.c_str();
                  mark_valid_switches();
                  // `text` dies with this call, so link_command must not be left pointing into it.
                  link_command = saved;
                },
                20000);
  // The one complete group still names "a", so the unclosed ones around it must not keep the
  // switch from being validated.
  EXPECT_EQ(switches[0].validated, 1);
}

TEST_F(LimitsTest, LongArgumentsPassThroughScanningWhole) {
  std::string value(100000, 'v');
  std::string define = "-D" + value;
  std::string long_define = "--define-macro=" + value;
  const char *argv[] = {"kiv", define.c_str(), long_define.c_str(), nullptr};
  scan_command_line(3, argv);
  ASSERT_EQ(switch_count, 2);
  // Both spellings are stored alike, as "D" and the value, without the leading dash.
  EXPECT_EQ(std::string(switch_table[0].text), "D" + value);
  EXPECT_EQ(std::string(switch_table[1].text), "D" + value);

  expect_linear("a long long option",
                [](int n) {
                  std::string word = "--define-macro=" + std::string(n, 'w');
                  const char *words[] = {"kiv", word.c_str(), nullptr};
                  // normalize_long_options takes both by address, so each call gets its own
                  // copies.
                  int argc = 2;
                  const char *const *list = words;
                  normalize_long_options(&argc, &list);
                },
                100000);
}

TEST_F(LimitsTest, TenThousandInputsAreScannedInLinearTime) {
  std::string source = write_file("a.c", "int a;\n");
  // The same existing file is named n times; repeated names must stay separate inputs.
  auto scan_inputs = [&](int n) {
    std::vector<const char *> argv{"kiv", "-c"};
    for (int i = 0; i < n; ++i) argv.push_back(source.c_str());
    argv.push_back(nullptr);
    scan_command_line(static_cast<int>(argv.size() - 1), argv.data());
  };
  scan_inputs(10000);
  ASSERT_EQ(input_count, 10000);
  EXPECT_EQ(std::string(input_list[9999].file_name), source);
  // The entry after the last input has a null file name, which ends the list.
  EXPECT_EQ(input_list[10000].file_name, nullptr);
  expect_linear("many inputs", scan_inputs, 2000);
}

TEST_F(LimitsTest, AHundredThousandLineResponseFileIsReadInLinearTime) {
  auto expand = [&](int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "-DN" + std::to_string(i) + "\n";
    // The line count is part of the file name, so runs of different sizes use different files.
    // Writing the file is timed too, but is itself linear.
    std::string at = "@" + write_file("r" + std::to_string(lines), text);
    const char *argv[] = {"kiv", at.c_str(), nullptr};
    ArgVector args = make_arg_vector(2, argv);
    expand_response_files(&args);
    return args;
  };
  ArgVector args = expand(100000);
  // The program name plus one word per line: line i lands at index i + 1, so -DN99999 is at 100000
  // and the closing null at 100001.
  ASSERT_EQ(args.argc, 100001);
  EXPECT_STREQ(args.argv[100000], "-DN99999");
  EXPECT_EQ(args.argv[100001], nullptr);
  expect_linear("response-file lines", [&](int n) { expand(n); }, 20000);

  // One line of 100,000 characters becomes pieces of 511 characters (in
  // posix one word of a file has no bound).
  std::string at = "@" + write_file("long", std::string(100000, 'x'));
  const char *argv[] = {"kiv", at.c_str(), nullptr};
  ArgVector long_args = make_arg_vector(2, argv);
  expand_response_files(&long_args);
  // The division rounds up: 195 pieces of 511 hold 99,645 characters and a 196th holds the other
  // 355, which with the program name makes 197 arguments. The second value is the posix count, the
  // program name and one whole word.
  EXPECT_EQ(long_args.argc, per_style(1 + (100000 + 510) / 511, 2));
}

TEST_F(LimitsTest, ALongKivoptValueIsSplitInLinearTime) {
  auto split = [](int words) {
    std::string value;
    for (int i = 0; i < words; ++i) value += "-DW" + std::to_string(i) + " ";
    // The quoted word comes last and must arrive as one argument without its quotes: 1 + 10,000 +
    // 1 = 10,002 arguments, this one at index 10,001.
    value += "\"" + std::string(100000, 'q') + "\"";
    setenv("KIV_LIMITS_OPT", value.c_str(), 1);
    const char *argv[] = {"kiv", nullptr};
    ArgVector args = make_arg_vector(1, argv);
    insert_env_options(&args, "KIV_LIMITS_OPT");
    return args;
  };
  ArgVector args = split(10000);
  ASSERT_EQ(args.argc, 10002);
  EXPECT_EQ(std::string(args.argv[10001]), std::string(100000, 'q'));
  expect_linear("KIVOPT words", [&](int n) { split(n); }, 5000);
  // The environment belongs to the whole process, so the variable would otherwise still be set for
  // later tests.
  unsetenv("KIV_LIMITS_OPT");
}

}  // namespace

// A specs file of many named entries: each new name is looked up once.
TEST_F(LimitsTest, ASpecsFileOfManyEntriesIsReadInLinearTime) {
  auto load = [&](int entries) {
    std::string text;
    for (int i = 0; i < entries; ++i) text += "*s" + std::to_string(i) + ":\n-DX" + std::to_string(i) + "\n\n";
    // Defines s0 a second time; the later text must replace "-DX0", not be lost behind it.
    text += "*s0:\n-Dlast\n\n";
    std::string path = write_file("many.specs", text);
    // Each load starts again from the built-in specs alone. Otherwise a timed run would find the
    // names of the run before it and measure replacing entries, not adding them.
    reset_spec_chain_state();
    install_builtin_specs();
    load_specs_file(path.c_str(), false);
  };
  load(1000);
  SpecEntry *first = find_spec("s0", 2);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(*first->value_ref, "-Dlast");
  ASSERT_NE(find_spec("s999", 4), nullptr);
  EXPECT_STREQ(*find_spec("s999", 4)->value_ref, "-DX999");
  // The names end at s999, so this one must be missing, while the built-in cpp_cpu must still be
  // found after the file is read.
  EXPECT_EQ(find_spec("s1000", 5), nullptr);
  ASSERT_NE(find_spec("cpp_cpu", 7), nullptr);
  expect_linear("specs entries", load, 4000);
}

// Where the answers come from the specs (the posix style): a main specs file
// beside the driver, as an installation carries it, and the answers that
// follow the spec entries naming the machine, the programs and the standard
// start-file prefixes. The driver is copied into a directory of its own so
// that the specs file can sit beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A kiv with a main specs file beside it, and a directory of programs for
// PATH.
struct InstalledKiv {
  ScratchDir place{"kiv-specs-answers"};
  std::string kiv = place.path("bin/kiv");
  std::string programs = place.path("programs");

  explicit InstalledKiv(const std::string &specs) {
    fs::create_directories(place.path("bin"));
    fs::create_directories(programs);
    fs::copy_file(kiv_binary, kiv);
    std::ofstream(place.path("bin/specs")) << specs;
    std::string linker = programs + "/ld.other";
    std::ofstream(linker) << "#!/bin/sh\nexit 0\n";
    chmod(linker.c_str(), 0755);
  }

  KivCase run(std::vector<std::string> args) const {
    KivCase c;
    c.binary = kiv;
    c.args = std::move(args);
    c.reach = ToolReach::none;
    c.env = {"PATH=" + programs};
    return c;
  }
};

const std::string installed_specs =
    "*machine:\n%{m32:i386-other-linux}%{!m32:x86_64-other-linux}\n\n"
    "*program_ld:\nld.other\n\n"
    "*startfile_prefixes:\n/lib/one /lib/two/\n\n"
    "*version:\nother-3.1\n\n"
    "*compiler_name:\nother compiler 3.1\n\n"
    ".c:\necho %i\n";

TEST(SpecsAnswers, FromTheMainSpecsFileBesideTheDriver) {
  if (!posix_style) GTEST_SKIP() << "the vyx style answers for its own target";
  InstalledKiv installed(installed_specs);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-dumpmachine"}, "x86_64-other-linux\n"},
      {{"-dumpmachine", "-m32"}, "i386-other-linux\n"},
      {{"--version"}, "kiv running other compiler 3.1 (kiv " KIV_RELEASE ", runtime 2.8.1)\nTarget: x86_64-other-linux\n"},
      // The program the specs run for "ld", found along PATH.
      {{"-print-prog-name=ld"}, installed.programs + "/ld.other\n"},
      // A name the specs say nothing of, found nowhere: the name itself.
      {{"-print-prog-name=as"}, "as\n"},
      {{"-print-file-name=libnothing.a"}, "libnothing.a\n"},
      {{"-print-search-dirs"},
       "install: " + installed.place.path("bin/") + "\nprograms: =" + installed.place.path("bin/") +
           "i386-unknown-vyx/2.8.1/:" + installed.place.path("bin/") +
           "\nlibraries: =/lib/one/i386-unknown-vyx/2.8.1/:/lib/one/:/lib/two/i386-unknown-vyx/2.8.1/:/lib/two/\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult result = run_kiv(installed.run(c.args));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
  }
  // The main specs file's rule is the one in force, and -specs= adds to it.
  RunResult dump = run_kiv(installed.run({"-dumpspecs"}));
  EXPECT_NE(dump.out.find("*program_ld:\nld.other\n"), std::string::npos);
  KivCase added = installed.run({"-specs=more.specs", "-dumpmachine"});
  added.files = {{"more.specs", "*machine:\nadded-machine\n\n"}};
  EXPECT_EQ(run_kiv(added).out, "added-machine\n");
}

}  // namespace
}  // namespace e2e

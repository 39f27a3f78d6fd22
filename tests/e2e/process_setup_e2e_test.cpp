// The process's set-up, seen through strace: the output signals are ignored once, whatever the
// program does, the break handlers are installed only for a run, and the preview's output goes
// out many lines in one write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/folder_test.h"
#include "e2e/pty_run.h"

namespace tovrin::e2e {
namespace {

namespace fs = std::filesystem;

// strace on this machine; empty when there is none.
std::string Strace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// How many lines of trace set signal's disposition (not merely ask for it), and how many of
// those give it a handler of the program's.
struct Settings {
  int set = 0;
  int handled = 0;
};
Settings SettingsOf(const std::string& trace, const std::string& signal) {
  Settings settings;
  const std::regex set("rt_sigaction\\(" + signal + ", \\{sa_handler=([^,]*),");
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), set);
       it != std::sregex_iterator(); ++it) {
    ++settings.set;
    const std::string handler = (*it)[1];
    if (handler != "SIG_IGN" && handler != "SIG_DFL") ++settings.handled;
  }
  return settings;
}

class ProcessSetUp : public FolderTest {
 protected:
  ProcessSetUp() : FolderTest("tovrin-setup-e2e") {}

  void SetUp() override {
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    if (Strace().empty()) GTEST_SKIP() << "no strace here (CI installs it)";
    Write("c/AREA/1.MSG");
    Write("c/BBS/TOVRIN.BBS", "C:\\AREA\r\n");
    options_.workDir = Path("c/BBS").string();
    options_.env = {{"TOVRIN_DRIVE_C", Path("c").string()}, {"TOVRIN_SPEAKER", "none"}};
  }

  // The trace of the program's calls of one kind (signal dispositions unless told otherwise)
  // when it runs with arguments; what it wrote, in output.
  std::string Trace(const std::vector<std::string>& arguments,
                    const std::string& calls = "rt_sigaction", std::string* output = nullptr) {
    RunOptions options = options_;
    options.args = {"-f",         "-qq", "-e", "trace=" + calls, "-o", Path("trace").string(),
                    TOVRIN_BINARY};
    options.args.insert(options.args.end(), arguments.begin(), arguments.end());
    const RunResult run = RunPiped(Strace(), options);
    EXPECT_TRUE(run.exited) << run.errorOutput;
    if (output != nullptr) *output = run.output;
    return Read("trace");
  }

  RunOptions options_;
};

TEST_F(ProcessSetUp, EachOutputSignalIsIgnoredOnceAndOnlyARunHandlesTheBreak) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool run;
  };
  for (const Case& c : {Case{"a run", {}, true}, Case{"the preview", {"-n"}, false},
                        Case{"the usage text", {"--help"}, false}}) {
    const std::string trace = Trace(c.arguments);
    ASSERT_NE(trace.find("rt_sigaction"), std::string::npos) << c.what << ": no trace";
    for (const char* signal : {"SIGPIPE", "SIGXFSZ"}) {
      const Settings settings = SettingsOf(trace, signal);
      EXPECT_EQ(settings.set, 1) << c.what << ", " << signal;
      EXPECT_EQ(settings.handled, 0) << c.what << ", " << signal;
    }
    // The usage text and the preview end at Ctrl+C as any program does.
    for (const char* signal : {"SIGINT", "SIGTERM", "SIGHUP", "SIGTSTP", "SIGQUIT"}) {
      EXPECT_EQ(SettingsOf(trace, signal).handled, c.run ? 1 : 0) << c.what << ", " << signal;
    }
  }
  EXPECT_FALSE(Exists("c/AREA/1.MSG")) << "the run ran";
}

// A preview is read when it has ended: a folder of many files is told in a few writes, not in
// one write a line, and every file is told.
TEST_F(ProcessSetUp, ThePreviewWritesManyLinesInOneWrite) {
  constexpr int kFiles = 2000;
  for (int i = 1; i <= kFiles; ++i) Write("c/MANY/" + std::to_string(i) + ".MSG");
  Write("c/BBS/TOVRIN.BBS", "C:\\MANY\r\n");
  std::string output;
  const std::string trace = Trace({"-n"}, "write", &output);
  const std::regex toOutput("(^|\n)[0-9]+ +write\\(1, ");
  const auto writes = std::distance(std::sregex_iterator(trace.begin(), trace.end(), toOutput),
                                    std::sregex_iterator());
  EXPECT_GE(writes, 1) << trace.substr(0, 2000);
  EXPECT_LE(writes, kFiles / 100) << trace.substr(0, 2000);
  int told = 0;
  for (std::size_t at = output.find(": would be deleted\n"); at != std::string::npos;
       at = output.find(": would be deleted\n", at + 1)) {
    ++told;
  }
  EXPECT_EQ(told, kFiles);
  EXPECT_TRUE(Exists("c/MANY/1.MSG")) << "the preview deleted";
}

}  // namespace
}  // namespace tovrin::e2e

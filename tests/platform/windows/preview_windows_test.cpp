// The preview over the Windows host against the run after it, on a real tree: a folder listed
// again in another case holds nothing the first line deleted, and a folder that matches *.MSG
// is named as passed over.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doubles/fake_keyboard.h"
#include "doubles/manual_clock.h"
#include "doubles/recording_speaker.h"
#include "driver/preview.h"
#include "driver/program.h"
#include "driver/run.h"
#include "platform/windows/dos_host.h"
#include "support/host_test_support.h"
#include "support/line_console.h"

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Both statuses start at -1, so a pass that never stored its result fails the checks against 0.
struct Night {
  std::vector<std::string> preview;
  int previewStatus = -1;
  std::vector<std::string> run;
  int runStatus = -1;
};

TEST(WindowsPreviewTest, AFolderListedAgainHoldsNothingTheFirstLineDeleted) {
  // The process id keeps test processes running side by side out of each other's tree.
  const fs::path root =
      fs::temp_directory_path() / ("tovrin-preview-" + std::to_string(GetCurrentProcessId()));
  std::error_code ignored;
  // Clears what an earlier process with the same id may have left; a missing folder is the normal
  // case.
  fs::remove_all(root, ignored);
  fs::create_directories(root / "bbs");
  // A folder whose name matches *.MSG, to be passed over both times the area is listed.
  fs::create_directories(root / "m" / "AREA" / "SUB.MSG");
  std::ofstream(root / "m" / "AREA" / "1.MSG", std::ios::binary) << "1";
  // Both lines lead to one folder on disk, since Windows ignores case. The temporary stream closes
  // at the end of the statement, so the list is complete before a pass reads it.
  std::ofstream(root / "bbs" / "TOVRIN.BBS", std::ios::binary) << "M:\\AREA\r\nm:\\area\r\n";
  const Env env{{"TOVRIN_DRIVE_M", (root / "m").string()}};
  Night night;
  // The preview must come first: it leaves 1.MSG in place for the run, which deletes it. Host and
  // doubles are built anew for each pass, so only the tree on disk carries over.
  for (const bool preview : {true, false}) {
    WindowsDosFiles files(Lookup(env), (root / "bbs").wstring());
    LineConsole console;
    FakeKeyboard keyboard;
    ManualClock clock;
    RecordingSpeaker speaker;
    Services sys{console, keyboard, clock, speaker, files};
    Program program{sys};
    if (preview) {
      night.previewStatus = RunPreview(program);
      night.preview = console.lines;
    } else {
      program.exitStatusWanted = true;
      night.runStatus = RunProgram(program, {});
      night.run = console.lines;
    }
  }
  std::vector<std::string> told;
  for (const std::string& line : night.preview) {
    if (line.starts_with("  ") && !line.starts_with("  folder: ")) told.push_back(line);
  }
  // Only the first listing's two entries are sorted, as their order on disk is not fixed. The
  // third stays put, so 1.MSG told under the second listing would still fail. The min keeps a
  // shorter result in range.
  std::sort(told.begin(), told.begin() + std::min<std::size_t>(2, told.size()));
  EXPECT_EQ(told, (std::vector<std::string>{"  1.MSG: would be deleted",
                                            "  SUB.MSG: passed over, a folder",
                                            "  SUB.MSG: passed over, a folder"}));
  // The second text is the preview's hard case: 1.MSG is still on disk when m:\area is listed.
  EXPECT_EQ(RunTexts(night.preview),
            (std::vector<std::string>{"Kropping *.MSG files in M:\\AREA",
                                      "No *.MSG files to Krop in m:\\area"}));
  EXPECT_EQ(RunTexts(night.preview), RunTexts(night.run));
  EXPECT_EQ(night.previewStatus, 0);
  EXPECT_EQ(night.runStatus, 0);
  EXPECT_FALSE(fs::exists(root / "m" / "AREA" / "1.MSG"));
  EXPECT_TRUE(fs::exists(root / "m" / "AREA" / "SUB.MSG"));
  fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace tovrin

// The preview against the run, over random trees and lists in memory: for every line it shows
// what the run then shows, with the same reasons, the same files deleted and the same status,
// also when a list names a folder twice, by another case or another path, and when a name
// resolves to another entry once an earlier line's deletion is gone.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "doubles/fake_keyboard.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_dos_files.h"
#include "doubles/recording_speaker.h"
#include "driver/exit_status.h"
#include "driver/preview.h"
#include "driver/program.h"
#include "driver/run.h"
#include "driver/run_log.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_path.h"
#include "support/line_console.h"

namespace tovrin {
namespace {

// The reasons of the failures a run's trap takes, as the preview words them.
class ReasonRecorder : public RunObserver {
 public:
  void FailureTaken(const Failure& failure) override { reasons.push_back(ReasonOf(failure)); }
  std::vector<Text> reasons;
};

// One random tree and list. Drive D holds the areas; C:\BBS is home.
struct Night {
  std::vector<Text> directories;
  struct File {
    Text path;
    std::uint32_t attributes;
    bool undeletable;
    bool immutable;
    bool appendOnly;
  };
  std::vector<File> files;
  std::vector<Text> writeDenied;
  std::vector<Text> appendOnly;  // folders
  std::vector<Text> immutable;   // folders
  std::vector<std::pair<Text, HostOther>> special;
  Text list;
};

Night RandomNight(std::mt19937& random) {
  const auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  const auto pick = [&random](const auto& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, std::size(from) - 1)(random)];
  };
  Night night;
  night.directories = {"D:\\A", "D:\\B", "D:\\X"};
  if (chance(50)) night.directories.push_back("D:\\A\\SUB");
  // A folder that matches *.MSG beside a file that differs from it only in case.
  const bool twins = chance(60);
  if (twins) night.directories.push_back("D:\\X\\a.msg");
  if (chance(30)) night.directories.push_back("D:\\B\\OLD.MSG");
  static constexpr const char* kNames[] = {"1.MSG", "2.msg", "Three.Msg", "NOTE.TXT",
                                           "b.MSG", "B.msg", "10.MSG"};
  for (const Text& directory : night.directories) {
    const int count = std::uniform_int_distribution<int>(0, 4)(random);
    std::set<Text> taken;
    for (int i = 0; i < count; ++i) {
      const Text name = pick(kNames);
      if (!taken.insert(name).second) continue;
      std::uint32_t attributes = 0;
      if (chance(10)) attributes |= DosAttributes::kHidden;
      if (chance(8)) attributes |= DosAttributes::kSystem;
      if (chance(12)) attributes |= DosAttributes::kReadOnly;
      night.files.push_back({directory + "\\" + name, attributes, chance(6), chance(6), chance(6)});
    }
  }
  if (twins) night.files.push_back({"D:\\X\\A.MSG", 0, false, false, false});
  if (chance(15)) night.writeDenied.push_back(pick(night.directories));
  if (chance(10)) night.appendOnly.push_back(pick(night.directories));
  if (chance(8)) night.immutable.push_back(pick(night.directories));
  if (chance(30)) night.special.emplace_back("D:\\B\\9999.msg", HostOther::kLink);
  if (chance(20)) night.special.emplace_back("D:\\A\\PIPE.MSG", HostOther::kFifo);
  static constexpr const char* kLines[] = {"D:\\A",
                                           "d:\\a",
                                           "D:\\A\\",
                                           "D:\\a\\SUB\\..",
                                           "D:\\B",
                                           "D:\\X",
                                           "D:\\X\\A.msg",
                                           "D:\\x\\A.MSG",
                                           "D:\\X\\a.msg",
                                           "D:\\GONE",
                                           "D:\\A\\1.MSG",
                                           "D:\\B\\OLD.MSG",
                                           "D:\\A OLD",
                                           "C:\\BBS",
                                           "AREA",
                                           ";D:\\A",
                                           "",
                                           "D:\\B\\b.MSG",
                                           "D:\\A\\SUB",
                                           "D:\\X\\a.msg\\"};
  const int lines = std::uniform_int_distribution<int>(1, 8)(random);
  for (int i = 0; i < lines; ++i) night.list += Text(pick(kLines)) + "\r\n";
  if (chance(5)) night.list += "   \r\nD:\\B\r\n";
  if (chance(5)) night.list = ";areas\n" + night.list;
  return night;
}

void Build(const Night& night, MemoryDosFiles& files) {
  files.AddDrive('D');
  files.AddDirectory("C:\\BBS");
  files.SetCurrent("C:\\BBS");
  for (const Text& directory : night.directories) files.AddDirectory(directory);
  for (const Night::File& file : night.files) {
    files.AddFile(file.path, "x", file.attributes);
    if (file.undeletable) files.SetUndeletable(file.path);
    if (file.immutable) files.SetImmutable(file.path);
    if (file.appendOnly) files.SetAppendOnly(file.path);
  }
  for (const auto& [path, kind] : night.special) files.AddSpecial(path, kind);
  for (const Text& directory : night.writeDenied) files.SetWriteDenied(directory);
  for (const Text& directory : night.appendOnly) files.SetAppendOnly(directory);
  for (const Text& directory : night.immutable) files.SetFolderImmutable(directory);
  files.AddFile("C:\\BBS\\TOVRIN.BBS", night.list);
}

// A refusal the preview foresees is worded by what it foresaw; the run learns only that the
// host refused ("permission denied", as the memory host refuses).
Text RunsWords(const Text& reason) {
  if (reason == "operation not permitted (the file is immutable)" ||
      reason == "operation not permitted (the file is append-only)" ||
      reason == "operation not permitted (the folder is immutable)" ||
      reason == "operation not permitted (the folder is append-only)" ||
      reason == "permission denied (the folder cannot be written)") {
    return "permission denied";
  }
  return reason;
}

TEST(PreviewAgreementTest, EveryLineShowsWhatTheRunThenDoes) {
  int repeated = 0;
  int twinsResolved = 0;
  for (unsigned seed = 1; seed <= 600; ++seed) {
    std::mt19937 random(seed);
    const Night night = RandomNight(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", list:\n" + night.list);

    MemoryDosFiles previewFiles;
    Build(night, previewFiles);
    LoggedConsole previewConsole;
    FakeKeyboard previewKeyboard;
    ManualClock previewClock;
    RecordingSpeaker previewSpeaker;
    Services previewSys{previewConsole, previewKeyboard, previewClock, previewSpeaker,
                        previewFiles};
    Program preview{previewSys};
    const int previewStatus = RunPreview(preview);

    MemoryDosFiles runFiles;
    Build(night, runFiles);
    LineConsole runConsole;
    FakeKeyboard runKeyboard;
    ManualClock runClock;
    RecordingSpeaker runSpeaker;
    Services runSys{runConsole, runKeyboard, runClock, runSpeaker, runFiles};
    Program run{runSys};
    ReasonRecorder reasons;
    run.observer = &reasons;
    run.exitStatusWanted = true;
    const int runStatus = RunProgram(run, {});

    // The same night once more, as a night runs it, with its log: its counts are the preview's.
    MemoryDosFiles loggedFiles;
    Build(night, loggedFiles);
    LoggedConsole loggedConsole;
    FakeKeyboard loggedKeyboard;
    ManualClock loggedClock;
    RecordingSpeaker loggedSpeaker;
    Services loggedSys{loggedConsole, loggedKeyboard, loggedClock, loggedSpeaker, loggedFiles};
    Program logged{loggedSys};
    RunProgram(logged, {});
    EXPECT_EQ(CountsOf(previewConsole.logged), InTheConditional(CountsOf(loggedConsole.logged)));

    EXPECT_EQ(previewStatus, runStatus);
    EXPECT_EQ(RunTexts(previewConsole.lines), RunTexts(runConsole.lines));
    std::vector<Text> previewReasons;
    std::set<Text> previewDeleted;
    Text folder;
    for (const std::string& line : previewConsole.lines) {
      if (line.starts_with("  reason: ")) previewReasons.push_back(RunsWords(line.substr(10)));
      if (line.starts_with("  folder: ")) folder = line.substr(10);
      for (const Text said : {": would be deleted", ": would be deleted unless the host refuses"}) {
        if (!line.starts_with("  ") || !line.ends_with(said)) continue;
        const Text name = line.substr(2, line.size() - 2 - said.size());
        EXPECT_TRUE(previewDeleted.insert(folder + "\\" + name).second)
            << "said twice to be deleted: " << folder << "\\" << name;
      }
    }
    EXPECT_EQ(previewReasons, reasons.reasons);
    std::set<Text> runDeleted;
    for (const MemoryDosHost::Entry& entry : runFiles.host().entries) {
      if (!entry.directory && entry.removed) {
        runDeleted.insert(FormatDosPath(entry.parent) + "\\" + entry.name);
      }
    }
    EXPECT_EQ(previewDeleted, runDeleted);
    for (const MemoryDosHost::Entry& entry : previewFiles.host().entries) {
      EXPECT_FALSE(entry.removed) << "the preview deleted " << entry.name;
    }
    if (HasFailure()) return;
    std::set<Text> kropped;
    for (const std::string& line : runConsole.lines) {
      if (line.starts_with("No *.MSG files to Krop in ") && kropped.count(line.substr(26))) {
        ++repeated;
      }
      if (line.starts_with("Kropping *.MSG files in ")) kropped.insert(line.substr(24));
      // A.MSG, the file, was deleted by an earlier line: the name now leads to the folder.
      for (const char* entered : {"D:\\X\\A.msg", "D:\\x\\A.MSG"}) {
        if (line == Text("Kropping *.MSG files in ") + entered ||
            line == Text("No *.MSG files to Krop in ") + entered) {
          ++twinsResolved;
        }
      }
    }
  }
  // The trees and lists hold the cases this is about, often enough.
  EXPECT_GT(repeated, 20);
  EXPECT_GT(twinsResolved, 5);
}

}  // namespace
}  // namespace tovrin

// The whole program over the doubles. The input chooses the bytes of TOVRIN.BBS, a small tree
// of directories and files around a fixed one (names, hidden, system, read-only, files that
// cannot be deleted or opened, attributes that cannot be read or decoded or whose read says the
// file is gone, a list whose length reads 0, a drive that is not ready or not there), the S switch,
// a break, and one failure at a chosen call: of the file system, or of a host primitive under the
// program's own file rules. Whatever it chooses: the run ends the one way; no file outside a listed
// directory is deleted, nor any hidden, system or read-only one, nor anything but an ordinary *.MSG
// file of known attributes; a list file that holds bytes is never deleted or changed; the home
// drive and directory are current again after every line whose way home did not fail; every failure
// is reported; every screen row fits 80 columns. A preview over the same tree, built alike, goes
// first: it changes nothing, never says a file is deleted twice, and unless a break or a failing
// host primitive sends the run another way, it shows the run's reports and status and says which
// files the run then deletes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "doubles/fake_keyboard.h"
#include "doubles/faulty_dos_files.h"
#include "doubles/faulty_dos_host.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_dos_files.h"
#include "doubles/recording_console.h"
#include "doubles/recording_speaker.h"
#include "driver/preview.h"
#include "driver/program.h"
#include "driver/run.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_pattern.h"
#include "platform/failure.h"

namespace tovrin {
namespace {

constexpr char kHome[] = "C:\\BBS";
constexpr char kList[] = "C:\\BBS\\TOVRIN.BBS";
const char* const kReport2 =
    "PrintText Please make sure your directories are properly named in your TOVRIN.BBS file.";

const FailureCode kCodes[] = {FailureCode::kFileNotFound, FailureCode::kPathNotFound,
                              FailureCode::kAccessDenied, FailureCode::kFileNotOpen,
                              FailureCode::kInvalidDrive, FailureCode::kDriveNotReady,
                              FailureCode::kReadFault,    FailureCode::kGeneralFailure,
                              FailureCode::kLineTooLong,  FailureCode::kBrokenInstallation};

const HostError kHostErrors[] = {
    HostError::kNotFound, HostError::kNotAFolder,     HostError::kLinkLoop, HostError::kNotAFile,
    HostError::kDenied,   HostError::kWriteProtected, HostError::kInUse,    HostError::kNotReady,
    HostError::kIo,       HostError::kOther};

const char* const kDirectoryNames[] = {"MAIL", "NET", "SUB", "OLD AREA", "X.MSG"};
const char* const kFileNames[] = {"1.MSG",      "two.msg", "Three.Msg", "NOTE.TXT",
                                  ".DOT.MSG",   "MSG",     "A.MSGX",    "B.MS",
                                  "TOVRIN.BBS", "a b.MSG", "\xe9.MSG",  "Z.MSG"};

struct FileInfo {
  Text contents;
  std::uint32_t attributes = 0;
  bool undeletable = false;
  bool attributesUnreadable = false;
  bool attributesSayGone = false;        // the attribute read says the file is not there
  std::optional<std::string> dosAttrib;  // the raw attribute value, when the file has one
};

FileInfo Plain(const Text& contents, std::uint32_t attributes = 0) {
  FileInfo info;
  info.contents = contents;
  info.attributes = attributes;
  return info;
}

struct Tree {
  std::vector<Text> directories;   // as created, "D:\MAIL\NET"
  std::map<Text, FileInfo> files;  // by full path as created
};

// A broken invariant: says which, then crashes, so that libFuzzer keeps the input.
[[noreturn]] void Broken(int line) {
  std::fprintf(stderr, "invariant broken: program_fuzz.cpp line %d\n", line);
  std::abort();
}
#define Fail() Broken(__LINE__)

Text Join(const Text& directory, const Text& name) {
  return directory.size() == 3 ? directory + name : directory + "\\" + name;
}

Text Upper(Text text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The directories the list names, by the list file's rules, written plainly: each is the first
// word of a directory line as a full path, or a drive root listed as "X:\". Upper-cased, as the
// tree has no two names that differ in case only.
std::vector<Text> ListedDirectories(const Text& list) {
  std::vector<Text> listed;
  const Text text = list.substr(0, list.find('\x1a'));
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\r', pos);
    if (end == Text::npos) end = text.size();
    Text line = text.substr(pos, end - pos);
    pos = end + 1;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    if (line.empty() || line[0] == ';') continue;
    const bool lostBackslash = line.back() == '\\';
    if (lostBackslash) line.pop_back();
    const std::size_t start = line.find_first_not_of(' ');
    if (start == Text::npos) continue;
    const Text word = line.substr(start, line.find(' ', start) - start);
    const bool hasDrive = word.size() >= 2 && DriveLetter(word[0]) != 0 && word[1] == ':';
    if (!hasDrive) continue;
    if (word.size() == 2) {
      if (lostBackslash && line.size() - start == 2) listed.push_back(Upper(word) + "\\");
      continue;
    }
    if (word[2] != '\\' && word[2] != '/') continue;
    try {
      listed.push_back(Upper(FormatDosPath(ResolveDosPath(word, 'C', CurrentDirectories{}))));
    } catch (const Failure&) {
    }
  }
  return listed;
}

Text DirectoryOf(const Text& path) {
  const std::size_t slash = path.rfind('\\');
  return slash == 2 ? path.substr(0, 3) : path.substr(0, slash);
}

Text NameOf(const Text& path) { return path.substr(path.rfind('\\') + 1); }

}  // namespace
}  // namespace tovrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tovrin;
  FuzzedDataProvider in(bytes, size);

  // The switches and the failure, from the end of the input (where FuzzedDataProvider takes
  // numbers from), so that an input is a list file followed by a few bytes of choices.
  const std::uint8_t choices = in.ConsumeIntegral<std::uint8_t>();
  const bool sound = (choices & 1) != 0;
  const bool driveDNotReady = (choices & 2) != 0;
  const bool listReadOnly = (choices & 4) != 0;
  const bool listUnopenable = (choices & 8) != 0;
  const bool noDriveD = (choices & 32) != 0;
  const bool failPrimitive = (choices & 64) != 0;            // the failure at a host primitive
  const bool listLengthReadsZero = (choices & 128) != 0;     // whatever the list holds
  const int failAt = in.ConsumeIntegralInRange<int>(0, 63);  // 0: no failure
  const int breakAfterPause = in.ConsumeIntegralInRange<int>(-8, 8);  // 0 or less: no break
  const std::size_t failKind = in.ConsumeIntegralInRange<std::size_t>(0, 9);
  const FailureCode failCode = kCodes[failKind];

  // The tree twice, built alike: one for the preview, one for the run after it.
  MemoryDosFiles memory;
  MemoryDosFiles previewMemory;
  const auto both = [&](const auto& build) {
    build(memory);
    build(previewMemory);
  };
  Tree tree;
  auto addDirectory = [&](const Text& path) {
    try {
      both([&](MemoryDosFiles& m) { m.AddDirectory(path); });
      tree.directories.push_back(path);
    } catch (const std::invalid_argument&) {
    }
  };
  auto addFile = [&](const Text& path, const FileInfo& info) {
    try {
      both([&](MemoryDosFiles& m) {
        m.AddFile(path, info.contents, info.attributes);
        if (info.undeletable) m.SetUndeletable(path);
        if (info.attributesUnreadable) m.SetAttributesUnreadable(path);
        if (info.attributesSayGone) m.SetAttributesSayGone(path);
        if (info.dosAttrib) m.SetDosAttribValue(path, *info.dosAttrib);
      });
      tree.files[path] = info;
    } catch (const std::invalid_argument&) {
    }
  };
  if (!noDriveD) both([](MemoryDosFiles& m) { m.AddDrive('D'); });
  for (const char* d :
       {"C:\\", "C:\\BBS", "C:\\AREA", "D:\\", "D:\\MAIL", "D:\\MAIL\\NET", "D:\\EMPTY"}) {
    if (Text(d).size() == 3) {
      tree.directories.push_back(d);
    } else {
      addDirectory(d);
    }
  }
  both([](MemoryDosFiles& m) { m.SetCurrent(kHome); });
  addFile("C:\\BBS\\HOME.MSG", Plain("home"));
  addFile("C:\\AREA\\1.MSG", Plain("a"));
  addFile("D:\\MAIL\\1.MSG", Plain("m"));
  addFile("D:\\MAIL\\NET\\2.MSG", Plain("n"));
  addFile("D:\\ROOT.MSG", Plain("r"));

  const int extra = in.ConsumeIntegralInRange<int>(0, 10);
  for (int i = 0; i < extra; ++i) {
    const Text parent =
        tree.directories[in.ConsumeIntegralInRange<std::size_t>(0, tree.directories.size() - 1)];
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
      addDirectory(Join(parent, kDirectoryNames[in.ConsumeIntegralInRange<std::size_t>(0, 4)]));
      continue;
    }
    const std::uint8_t how = in.ConsumeIntegral<std::uint8_t>();
    FileInfo info;
    info.attributes = how & (DosAttributes::kReadOnly | DosAttributes::kHidden |
                             DosAttributes::kSystem | DosAttributes::kArchive);
    info.contents = (how & 0x40) != 0 ? "bytes" : "";
    info.undeletable = (how & 0x80) != 0 && (how & 0x10) != 0;
    // Attributes that cannot be read, or a raw value that may or may not decode.
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 1:
        info.attributesUnreadable = true;
        break;
      case 3:
        info.attributesSayGone = true;
        break;
      case 2:
        info.dosAttrib = in.ConsumeRandomLengthString(24);
        break;
      default:
        break;
    }
    const Text name = kFileNames[in.ConsumeIntegralInRange<std::size_t>(0, 11)];
    if (Join(parent, name) == kList) continue;  // the list is the input's own
    addFile(Join(parent, name), info);
  }
  if (driveDNotReady) both([](MemoryDosFiles& m) { m.SetDriveNotReady('D'); });

  const Text list = in.ConsumeRemainingBytesAsString();
  const bool listGiven = !list.empty() || (choices & 16) != 0;
  if (listGiven) {
    addFile(kList, Plain(list, listReadOnly ? DosAttributes::kReadOnly : 0u));
    if (listUnopenable) both([](MemoryDosFiles& m) { m.SetUnopenable(kList); });
    if (listLengthReadsZero) both([](MemoryDosFiles& m) { m.SetLengthReadsZero(kList); });
  }

  // The preview first, with the same failure of the file system; a failure of a host primitive
  // is left out of it, as a preview asks the host other things at other calls.
  FaultyDosFiles previewFiles(previewMemory);
  if (failAt > 0 && !failPrimitive) previewFiles.FailCall(failAt, failCode);
  RecordingConsole previewConsole;
  FakeKeyboard previewKeyboard;
  ManualClock previewClock;
  RecordingSpeaker previewSpeaker;
  Services previewSys{previewConsole, previewKeyboard, previewClock, previewSpeaker, previewFiles};
  Program previewProgram{previewSys};
  const int previewStatus = RunPreview(previewProgram);
  // It changed nothing.
  if (previewMemory.FileIsOpen()) Fail();
  for (const auto& [path, info] : tree.files) {
    if (!previewMemory.Exists(path) || previewMemory.Contents(path) != info.contents) Fail();
  }
  if (!listGiven && previewMemory.Exists(kList)) Fail();
  for (const Text& directory : tree.directories) {
    std::vector<Text> names;
    try {
      names = previewMemory.FileNames(directory);
    } catch (const std::invalid_argument&) {
      continue;  // a root of drive D, when there is no drive D
    }
    for (const Text& name : names) {
      if (!tree.files.count(Join(directory, name))) Fail();
    }
  }
  // What it says a run deletes, by full path.
  std::set<Text> previewed;
  {
    Text folder;
    bool linesBegun = false;
    const Text deleted = ": would be deleted";
    const Text unlessRefused = ": would be deleted unless the host refuses";
    for (const std::string& entry : previewConsole.log) {
      if (entry.rfind("PrintText ", 0) != 0) continue;
      const Text text = entry.substr(10);
      if (text.rfind("Line ", 0) == 0) linesBegun = true;
      if (text.rfind("  folder: ", 0) == 0) folder = text.substr(10);
      if (text.rfind("  ", 0) != 0) continue;
      for (const Text& said : {deleted, unlessRefused}) {
        if (text.size() <= said.size() + 2 || !text.ends_with(said)) continue;
        const Text name = text.substr(2, text.size() - said.size() - 2);
        // What an earlier line would delete is gone for every later one: never said twice.
        if (!previewed
                 .insert(!linesBegun && name == "TOVRIN.BBS is empty" ? Text(kList)
                                                                      : Join(folder, name))
                 .second) {
          Fail();
        }
      }
    }
  }

  FaultyDosHost host(memory.host());
  memory.RouteThrough(host);
  FaultyDosFiles files(memory);
  if (failAt > 0 && failPrimitive) host.FailCall(failAt, kHostErrors[failKind]);
  if (failAt > 0 && !failPrimitive) files.FailCall(failAt, failCode);

  // The home drive and directory are current again whenever the end of the list is tested
  // after a line, unless the way home of a line failed and no later way home succeeded since.
  bool reading = false;
  bool homeLost = false;
  files.afterCall = [&](const FaultyDosFiles::Call& call) {
    const bool wayHome = call.text == "SelectDrive(C)" || call.text == "ChangeDirectory(C:\\BBS)";
    if (call.operation == "OpenTextFile" && call.outcome == FaultyDosFiles::Outcome::kDone) {
      reading = true;
    }
    if (wayHome && call.outcome != FaultyDosFiles::Outcome::kDone) homeLost = true;
    if (call.text == "ChangeDirectory(C:\\BBS)" && call.outcome == FaultyDosFiles::Outcome::kDone &&
        memory.CurrentDrive() == 'C') {
      homeLost = false;
    }
    if (reading && call.operation == "AtEndOfText" && !homeLost) {
      if (memory.CurrentDrive() != 'C' || memory.CurrentDirectoryOf('C') != kHome) Fail();
    }
  };

  RecordingConsole console;
  FakeKeyboard keyboard;
  ManualClock clock;
  RecordingSpeaker speaker;
  Services sys{console, keyboard, clock, speaker, files};
  Program program{sys};
  program.exitStatusWanted = true;
  clock.sinceMidnight = std::chrono::seconds(choices) * 331;
  clock.onSleep = [&] {
    if (static_cast<int>(clock.pausesInTicks.size()) == breakAfterPause) {
      keyboard.breakRequested = true;
    }
  };
  const int status = RunProgram(program, sound ? std::vector<Text>{"/S"} : std::vector<Text>{});

  // The run ended the one way: everything closed once, the last text one of the three ends.
  if (!console.closed || console.closeCount != 1 || !speaker.closed || speaker.sounding) Fail();
  if (memory.FileIsOpen()) Fail();
  std::string lastText;
  int reports = 0;
  for (const std::string& entry : console.log) {
    if (entry.rfind("PrintText ", 0) == 0) lastText = entry.substr(10);
    if (entry == kReport2) ++reports;
  }
  const bool farewell = lastText == "Deletes message files in listed areas";
  const bool listFault = lastText == "Please correct this problem and try again.";
  const bool errorLine = lastText.rfind("Error ", 0) == 0;
  const bool broken = keyboard.breakRequested;
  if (keyboard.discards > (broken ? 1 : 0)) Fail();  // a break ends the run at the next text
  if (!farewell && !listFault && !errorLine && !broken) Fail();
  // Only a failed Start shows an error line.
  const bool startFailed = !files.calls.empty() && files.calls.front().operation == "Start" &&
                           files.calls.front().outcome != FaultyDosFiles::Outcome::kDone;
  if (errorLine && !(startFailed && console.log.size() == 4)) Fail();

  // The status says what the run showed: a night that showed a report or a fault of the list
  // never passes for a good one, the Error line is 2, and only a break is 3.
  if (status < 0 || status > 3) Fail();
  if ((status == 2) != errorLine) Fail();
  if (status == 3 && !broken) Fail();
  if (status == 0 && (reports > 0 || listFault)) Fail();

  // Every failure of the file system after the start is reported at least once; no line gives
  // more than one report of its own besides them.
  int failed = 0;
  int linesRead = 0;
  for (const FaultyDosFiles::Call& call : files.calls) {
    if (call.operation == "ReadTextLine" && call.outcome == FaultyDosFiles::Outcome::kDone) {
      ++linesRead;
    }
    if (call.operation != "Start" && call.outcome != FaultyDosFiles::Outcome::kDone) ++failed;
  }
  // A break may cut short the report of the last failure.
  if (reports + (broken ? 1 : 0) < failed || reports > failed + linesRead) Fail();

  // The preview showed what this run did: the same reports and status, the same deletions,
  // unless a break or a failing host primitive made the run go another way.
  int previewReports = 0;
  for (const std::string& entry : previewConsole.log) {
    if (entry == kReport2) ++previewReports;
  }
  if (!broken && !(failAt > 0 && failPrimitive)) {
    if (previewReports != reports) Fail();
    if (previewStatus != status) Fail();
    std::set<Text> gone;
    for (const auto& [path, info] : tree.files) {
      if (!memory.Exists(path)) gone.insert(path);
    }
    if (gone != previewed) Fail();
  }

  // Every row fits the screen.
  for (int row = 1; row <= Console::kRows; ++row) {
    if (console.Row(row).size() > static_cast<std::size_t>(Console::kColumns)) Fail();
  }

  // What is gone was an ordinary, deletable *.MSG file of a listed directory; what stays is
  // unchanged.
  const std::vector<Text> listed = ListedDirectories(list);
  for (const auto& [path, info] : tree.files) {
    if (memory.Exists(path)) {
      if (memory.Contents(path) != info.contents) Fail();
      continue;
    }
    if (path == kList) {
      if (!info.contents.empty()) Fail();
      continue;
    }
    // A file whose attributes cannot be read or decoded is never deleted.
    if (info.attributesUnreadable || info.attributesSayGone) Fail();
    std::optional<DosAttributes> decoded = DosAttributes{info.attributes};
    if (info.dosAttrib) decoded = DecodeDosAttrib(*info.dosAttrib);
    if (!decoded) Fail();
    const DosAttributes attributes = *decoded;
    if (attributes.hidden() || attributes.system() || attributes.readOnly()) Fail();
    if (info.undeletable || NameOf(path)[0] == '.') Fail();
    if (!MatchesDosPattern("*.MSG", NameOf(path))) Fail();
    bool inListed = false;
    for (const Text& directory : listed)
      inListed = inListed || directory == Upper(DirectoryOf(path));
    if (!inListed) Fail();
  }
  return 0;
}

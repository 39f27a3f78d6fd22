// Deleting message files, measured beside find. Five parts, each over several rounds in which
// the sides take their turn (the first side changes from round to round); every deletion works
// on a tree made fresh for it outside the timing:
//
//   deletion  LinuxDosFiles::DeleteMatchingFiles on a directory of 100,000 empty *.MSG files and
//             1,000 others, beside `find DIR -maxdepth 1 -type f -iname '*.msg' -delete` and the
//             same with `-perm -u=w` (the nearest command that also spares read-only files);
//             and the system calls per file of each.
//   memory    the peak memory of the deletion, of the whole program, of its preview and of
//             find, for 1,000 and for 100,000 files.
//   program   the whole program on a list of one line naming the 100,000-file directory, its
//             designed pauses subtracted, beside both find commands.
//   lines     a list of many lines, each naming an empty folder three levels below the drive
//             root, from a home folder three levels deep: system calls and time per listed
//             line beside find over the same directories.
//   preview   tovrin --dry-run beside the run's classification (the run's own file work with
//             its deletions withheld) and beside find's own preview (`-print` in place of
//             `-delete`), in two layouts: one folder of 100,000 files and 1,000 folders of 100;
//             and the system calls per file of each. All three leave the tree as it is, so it
//             is made once for all their rounds.
//   run       the run beside `find -perm -u=w -delete`, in the same two layouts: the program's
//             own run in a process of its own whose clock does not wait, so that 1,000 lines
//             do not take 1,000 pauses; and the system calls per file and per line.
//
// Every process is timed whole, from fork to reaping. The deleting process of the first two
// parts is this program started again (--delete DIR); it reads its own peak memory (VmHWM) when
// it is done, since ru_maxrss would show the larger of it and the harness that started it. The
// peak memory of the program and of find is read as each exits, in a run of its own that is not
// timed.
//
//   tovrin_bench [--dir BASE] [--rounds R] [--files N] [--others M] [--lines L]
//                [--folders F] [--per-folder P] [--program PATH] [--only PART,PART...]
//
// BASE is where a new folder is made for all trees ($TMPDIR or /tmp by default); it is removed
// at the end. Nothing outside it is written or deleted.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "doubles/forwarding_dos_host.h"
#include "driver/exit_status.h"
#include "driver/program.h"
#include "driver/run.h"
#include "measure.h"
#include "platform/clock.h"
#include "platform/dos/portable_dos_files.h"
#include "platform/failure.h"
#include "platform/host.h"
#include "platform/linux/dos_host.h"
#include "platform/services.h"

extern char** environ;

namespace tovrin::bench {
namespace {

// The PC timer: every pause of the program is a whole number of its ticks.
constexpr double kTickSeconds = 65536.0 / 1193180.0;
long PauseTicks(double seconds) { return std::lround(seconds / kTickSeconds); }
// The program's designed pauses: a second after the title, a second after the closing lines,
// 0.2 seconds after each progress line.
double DesignedPauseSeconds(long progressLines) {
  return static_cast<double>(2 * PauseTicks(1.0) + progressLines * PauseTicks(0.2)) * kTickSeconds;
}

volatile sig_atomic_t interrupted = 0;
void OnSignal(int) { interrupted = 1; }

struct Options {
  std::string base;
  int rounds = 7;
  long files = 100000;
  long others = 1000;
  long lines = 200;
  long folders = 1000;   // the layout of many folders: so many,
  long perFolder = 100;  // each with so many *.MSG files and one other
  std::string program = TOVRIN_BINARY;
  std::set<std::string> parts{"deletion", "memory", "program", "lines", "preview", "run"};
};

std::string self;    // this program, for the deleting processes
std::string folder;  // everything the benchmark makes is in here
bool allTrue = true;

void CheckInterrupted() {
  if (interrupted == 0) return;
  std::filesystem::remove_all(folder);
  std::fprintf(stderr, "tovrin_bench: interrupted; %s removed\n", folder.c_str());
  std::exit(130);
}

void Wrong(const std::string& what) {
  std::printf("  !! %s\n", what.c_str());
  std::fflush(stdout);
  allTrue = false;
}

// ---- Printing ----

void Heading(const std::string& title, const std::string& unit) {
  std::printf("\n%s\n  %-46s %9s %9s %9s   %s\n", title.c_str(), unit.c_str(), "min", "median",
              "max", "each round");
}

void Row(const std::string& label, const std::vector<double>& values, int decimals) {
  const Summary s = Summarize(values);
  std::printf("  %-46s %9.*f %9.*f %9.*f  ", label.c_str(), decimals, s.min, decimals, s.median,
              decimals, s.max);
  for (const double v : values) std::printf(" %.*f", decimals, v);
  std::printf("\n");
  std::fflush(stdout);
}

// 100000 as 100,000.
std::string Number(long n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// The calls of `with` beyond those of `without`, divided by count, largest first.
void PrintCalls(const std::string& who, const CallCounts& with, const CallCounts& without,
                double count, const std::string& per) {
  if (with.empty()) {
    Wrong(who + ": strace failed");
    return;
  }
  std::vector<std::pair<double, std::string>> calls;
  for (const auto& [name, n] : with) {
    const auto base = without.find(name);
    const double extra = (n - (base == without.end() ? 0 : base->second)) / count;
    if (name != "total" && std::fabs(extra) >= 0.005) calls.emplace_back(extra, name);
  }
  std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  const auto base = without.find("total");
  const double total = (with.at("total") - (base == without.end() ? 0 : base->second)) / count;
  std::printf("  %-46s %6.2f:", (who + ", calls " + per).c_str(), total);
  for (const auto& [n, name] : calls) std::printf(" %s %.2f", name.c_str(), n);
  std::printf("\n");
  std::fflush(stdout);
}

// ---- The commands ----

Command DeleteWithLinuxDosFiles(const std::string& dir) {
  return {{self, "--delete", dir}, {}, {}};
}

Command FindDelete(const std::vector<std::string>& dirs, bool sparesReadOnly) {
  Command command;
  command.argv = {"find"};
  command.argv.insert(command.argv.end(), dirs.begin(), dirs.end());
  for (const char* word : {"-maxdepth", "1", "-type", "f", "-iname", "*.msg"}) {
    command.argv.emplace_back(word);
  }
  if (sparesReadOnly) {
    command.argv.emplace_back("-perm");
    command.argv.emplace_back("-u=w");
  }
  command.argv.emplace_back("-delete");
  return command;
}

// The program's environment: this one's, without any drive of its own, every drive it is given
// inside the benchmark's folder, and no sound.
std::vector<std::string> ProgramEnvironment(const std::string& driveC, const std::string& driveD) {
  std::vector<std::string> env;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "TOVRIN_", 7) != 0) env.emplace_back(*variable);
  }
  env.push_back("TOVRIN_SPEAKER=none");
  env.push_back("TOVRIN_DRIVE_C=" + driveC);
  env.push_back("TOVRIN_DRIVE_D=" + driveD);
  return env;
}

long Occurrences(const std::string& text, const std::string& piece) {
  long count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

// One sample: a fresh tree, the measurement, the tree checked and removed.
template <typename Measure>
auto OnFreshTree(const std::string& dir, long files, long others, const std::string& who,
                 Measure measure) {
  CheckInterrupted();
  MakeTree(dir, files, others);
  const auto result = measure();
  std::string what;
  if (!OnlyOthersLeft(dir, others, what)) Wrong(who + ": " + what);
  std::filesystem::remove_all(dir);
  return result;
}

Outcome Sample(const std::string& dir, long files, long others, const Command& command,
               const std::string& who) {
  return OnFreshTree(dir, files, others, who, [&] {
    Outcome outcome = Run(command);
    if (!outcome.exitedZero) Wrong(who + " failed");
    return outcome;
  });
}

long PeakSample(const std::string& dir, long files, long others, const Command& command,
                const std::string& who) {
  return OnFreshTree(dir, files, others, who, [&] {
    bool exitedZero = false;
    const long peak = PeakOf(command, exitedZero);
    if (!exitedZero || peak < 0) Wrong(who + " failed");
    return peak;
  });
}

// The whole program's set-up: drive D holds the message directory MAIL and the home BBS, whose
// list names D:\MAIL; drive C is an empty folder.
struct ProgramSetup {
  std::string dir;
  Command command;
};

ProgramSetup MakeProgramSetup(const Options& o, const std::string& root) {
  const std::string driveD = root + "/d";
  const std::string home = driveD + "/BBS";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(root + "/c");
  std::ofstream(home + "/TOVRIN.BBS", std::ios::binary) << "D:\\MAIL\r\n";
  return {driveD + "/MAIL", Command{{o.program}, ProgramEnvironment(root + "/c", driveD), home}};
}

// ---- deletion ----

void MeasureDeletion(const Options& o) {
  const std::string dir = folder + "/deletion";
  const std::vector<std::string> names = {"DeleteMatchingFiles", "find -iname -delete",
                                          "find -iname -perm -u=w -delete"};
  const std::vector<Command> commands = {DeleteWithLinuxDosFiles(dir), FindDelete({dir}, false),
                                         FindDelete({dir}, true)};
  std::vector<std::vector<double>> wall(3);
  std::vector<double> inside;
  for (int round = 0; round < o.rounds; ++round) {
    for (int turn = 0; turn < 3; ++turn) {
      const std::size_t side = static_cast<std::size_t>((round + turn) % 3);
      const Outcome outcome = Sample(dir, o.files, o.others, commands[side], names[side]);
      wall[side].push_back(outcome.wallSeconds);
      if (side == 0) inside.push_back(std::atof(outcome.out.c_str()));
    }
  }
  Heading("Deleting " + Number(o.files) + " *.MSG files beside " + Number(o.others) +
              " others in one directory, " + std::to_string(o.rounds) + " rounds",
          "seconds, whole process");
  for (std::size_t side = 0; side < 3; ++side) Row(names[side], wall[side], 3);
  Row("DeleteMatchingFiles, the call alone", inside, 3);
  Heading("  ratios, pair by pair", "");
  Row("DeleteMatchingFiles / find -iname", Ratios(wall[0], wall[1]), 3);
  Row("DeleteMatchingFiles / find -perm", Ratios(wall[0], wall[2]), 3);
  Row("find -perm / find -iname", Ratios(wall[2], wall[1]), 3);

  if (!HaveStrace()) {
    std::printf("  (strace not found: no system call counts)\n");
    return;
  }
  std::printf("\n  System calls per file (counted in a trace of strace -f, one run each):\n");
  for (std::size_t side = 0; side < 3; ++side) {
    CheckInterrupted();
    MakeTree(dir, o.files, o.others);
    const CallCounts counts = CountCalls(commands[side], folder + "/strace.txt");
    std::string what;
    if (!OnlyOthersLeft(dir, o.others, what)) Wrong(names[side] + " under strace: " + what);
    std::filesystem::remove_all(dir);
    PrintCalls(names[side], counts, {}, static_cast<double>(o.files), "per file");
  }
}

// ---- memory ----

void MeasureMemory(const Options& o) {
  const std::string dir = folder + "/memory";
  const ProgramSetup program = MakeProgramSetup(o, folder + "/memory-program");
  const long small = std::min(1000L, o.files);
  std::vector<double> ours[2], find[2], whole[2], previews[2];
  for (int round = 0; round < o.rounds; ++round) {
    for (int size = 0; size < 2; ++size) {
      const long files = size == 0 ? small : o.files;
      const Outcome mine =
          Sample(dir, files, o.others, DeleteWithLinuxDosFiles(dir), "DeleteMatchingFiles");
      double seconds = 0, peak = 0;
      std::istringstream(mine.out) >> seconds >> peak;
      ours[size].push_back(peak);
      find[size].push_back(static_cast<double>(
          PeakSample(dir, files, o.others, FindDelete({dir}, false), "find -iname")));
      whole[size].push_back(
          static_cast<double>(PeakSample(program.dir, files, o.others, program.command, "tovrin")));
      // The preview leaves its tree as it is.
      CheckInterrupted();
      MakeTree(program.dir, files, o.others);
      bool exitedZero = false;
      Command preview = program.command;
      preview.argv.emplace_back("--dry-run");
      const long previewPeak = PeakOf(preview, exitedZero);
      if (!exitedZero || previewPeak < 0) Wrong("tovrin --dry-run failed");
      previews[size].push_back(static_cast<double>(previewPeak));
      std::filesystem::remove_all(program.dir);
    }
  }
  Heading("Peak memory (VmHWM), " + std::to_string(o.rounds) + " rounds", "KiB");
  const std::string few = Number(small) + " files";
  const std::string many = Number(o.files) + " files";
  Row("DeleteMatchingFiles, " + few, ours[0], 0);
  Row("DeleteMatchingFiles, " + many, ours[1], 0);
  Row("tovrin, " + few, whole[0], 0);
  Row("tovrin, " + many, whole[1], 0);
  Row("tovrin --dry-run, " + few, previews[0], 0);
  Row("tovrin --dry-run, " + many, previews[1], 0);
  Row("find -iname -delete, " + few, find[0], 0);
  Row("find -iname -delete, " + many, find[1], 0);
  Heading("  ratios " + many + " / " + few + ", pair by pair", "");
  Row("DeleteMatchingFiles", Ratios(ours[1], ours[0]), 3);
  Row("tovrin", Ratios(whole[1], whole[0]), 3);
  Row("tovrin --dry-run", Ratios(previews[1], previews[0]), 3);
  Row("find -iname -delete", Ratios(find[1], find[0]), 3);
  std::printf(
      "  (DeleteMatchingFiles reads its own when done; tovrin's and find's are read as they\n"
      "   exit, each stopped once on its way out)\n");
}

// ---- program ----

void MeasureProgram(const Options& o) {
  const ProgramSetup setup = MakeProgramSetup(o, folder + "/program");
  const std::string& dir = setup.dir;
  const Command& program = setup.command;
  const double pauses = DesignedPauseSeconds(1);
  const std::vector<std::string> names = {"tovrin, pauses subtracted", "find -iname -delete",
                                          "find -iname -perm -u=w -delete"};
  const std::vector<Command> commands = {program, FindDelete({dir}, false),
                                         FindDelete({dir}, true)};
  std::vector<std::vector<double>> wall(3);
  std::vector<double> whole;
  for (int round = 0; round < o.rounds; ++round) {
    for (int turn = 0; turn < 3; ++turn) {
      const std::size_t side = static_cast<std::size_t>((round + turn) % 3);
      const Outcome outcome = Sample(dir, o.files, o.others, commands[side], names[side]);
      if (side == 0) {
        if (Occurrences(outcome.out, "Kropping *.MSG files in D:\\MAIL\n") != 1 ||
            outcome.out.find("doesn't appear") != std::string::npos) {
          Wrong("the program did not report the purge: " + outcome.out);
        }
        whole.push_back(outcome.wallSeconds);
        wall[side].push_back(outcome.wallSeconds - pauses);
      } else {
        wall[side].push_back(outcome.wallSeconds);
      }
    }
  }
  char title[200];
  std::snprintf(
      title, sizeof title,
      "The whole program on one line of %s files (%ld ticks of pauses, %.3f s), %d rounds",
      Number(o.files).c_str(), 2 * PauseTicks(1.0) + PauseTicks(0.2), pauses, o.rounds);
  Heading(title, "seconds, whole process");
  Row("tovrin", whole, 3);
  for (std::size_t side = 0; side < 3; ++side) Row(names[side], wall[side], 3);
  Heading("  ratios, pair by pair", "");
  Row("tovrin / find -iname", Ratios(wall[0], wall[1]), 3);
  Row("tovrin / find -perm", Ratios(wall[0], wall[2]), 3);
}

// ---- The two layouts of the preview and run parts ----

// Drive D holds the home BBS, whose list names each message folder of the layout, and the
// folders; drive C is an empty folder. A second home, NONE, lists nothing: what a process does
// for no line at all, to be taken off.
struct Layout {
  std::string title;   // "one folder of 100,000 *.MSG files"
  std::string root;    // everything of the layout is below it
  std::string driveC;  // the host folders of drives C and D
  std::string driveD;
  std::string home;                  // the home folder, whose list names every folder
  std::string none;                  // a home folder whose list names none
  std::vector<std::string> dirs;     // the message folders on the host
  std::vector<std::string> dosDirs;  // and as the list names them
  long perFolder = 0;                // *.MSG files in each
  long others = 0;                   // other files in each
  long Files() const { return perFolder * static_cast<long>(dirs.size()); }
};

Layout MakeLayout(const std::string& root, long folders, long perFolder, long others) {
  Layout layout;
  layout.title = perFolder == 0 ? Number(folders) + " folders without a *.MSG file"
                 : folders == 1
                     ? "one folder of " + Number(perFolder) + " *.MSG files"
                     : Number(folders) + " folders of " + Number(perFolder) + " *.MSG files";
  layout.root = root;
  layout.driveC = root + "/c";
  layout.driveD = root + "/d";
  layout.home = layout.driveD + "/BBS";
  layout.none = layout.driveD + "/NONE";
  layout.perFolder = perFolder;
  layout.others = others;
  std::filesystem::create_directories(layout.home);
  std::filesystem::create_directories(layout.none);
  std::filesystem::create_directories(layout.driveC);
  std::string list;
  const int width = std::max(4, static_cast<int>(std::to_string(folders).size()));
  for (long i = 1; i <= folders; ++i) {
    const std::string number = std::to_string(i);
    const std::string name =
        folders == 1
            ? std::string("MAIL")
            : "F" + std::string(static_cast<std::size_t>(width) - number.size(), '0') + number;
    layout.dirs.push_back(layout.driveD + "/" + name);
    layout.dosDirs.push_back("D:\\" + name);
    list += layout.dosDirs.back() + "\r\n";
  }
  std::ofstream(layout.home + "/TOVRIN.BBS", std::ios::binary) << list;
  std::ofstream(layout.none + "/TOVRIN.BBS", std::ios::binary) << "; no areas\r\n";
  return layout;
}

void MakeLayoutTrees(const Layout& layout) {
  CheckInterrupted();
  for (const std::string& dir : layout.dirs) MakeTree(dir, layout.perFolder, layout.others);
}

bool LayoutLeftOthers(const Layout& layout, std::string& what) {
  for (const std::string& dir : layout.dirs) {
    if (!OnlyOthersLeft(dir, layout.others, what)) {
      what = dir + ": " + what;
      return false;
    }
  }
  return true;
}

// True when every folder still holds all it was made with.
bool LayoutIntact(const Layout& layout) {
  for (const std::string& dir : layout.dirs) {
    long count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      count += entry.is_regular_file() ? 1 : 0;
    if (count != layout.perFolder + layout.others) return false;
  }
  return true;
}

void RemoveLayoutTrees(const Layout& layout) {
  for (const std::string& dir : layout.dirs) std::filesystem::remove_all(dir);
}

// The two layouts: one folder of --files, and --folders folders of --per-folder, each with its
// others (--others in the one folder, one in each of the many).
std::vector<Layout> MakeLayouts(const Options& o, const std::string& name) {
  return {MakeLayout(folder + "/" + name + "-one", 1, o.files, o.others),
          MakeLayout(folder + "/" + name + "-many", o.folders, o.perFolder, 1)};
}

Command PreviewCommand(const Options& o, const Layout& layout, const std::string& home) {
  return Command{{o.program, "--dry-run"}, ProgramEnvironment(layout.driveC, layout.driveD), home};
}

// This program again, on the layout's drives from home: --classify, or --run with the
// program's environment.
Command SelfCommand(const std::string& mode, const Layout& layout, const std::string& home) {
  if (mode == "--run") {
    return Command{{self, mode}, ProgramEnvironment(layout.driveC, layout.driveD), home};
  }
  return Command{{self, mode, layout.driveC, layout.driveD, home}, {}, {}};
}

Command FindOver(const Layout& layout, bool sparesReadOnly, bool print) {
  Command command = FindDelete(layout.dirs, sparesReadOnly);
  if (print) command.argv.back() = "-print";
  return command;
}

// find's own work for no folder: one empty folder.
Command FindOverNothing(const Layout& layout, bool sparesReadOnly, bool print) {
  Command command = FindDelete({layout.root + "/c"}, sparesReadOnly);
  if (print) command.argv.back() = "-print";
  return command;
}

// Rounds over the sides, which take their turn; measure(side) gives one sample.
std::vector<std::vector<double>> InTurn(int rounds, std::size_t sides,
                                        const std::function<double(std::size_t)>& measure) {
  std::vector<std::vector<double>> samples(sides);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < sides; ++turn) {
      CheckInterrupted();
      const std::size_t side = (static_cast<std::size_t>(round) + turn) % sides;
      samples[side].push_back(measure(side));
    }
  }
  return samples;
}

// ---- preview ----

void MeasurePreviewLayout(const Options& o, const Layout& layout) {
  const long files = layout.Files();
  const std::vector<std::string> names = {"tovrin --dry-run", "the run's classification",
                                          "find -iname -print"};
  const std::vector<Command> commands = {PreviewCommand(o, layout, layout.home),
                                         SelfCommand("--classify", layout, layout.home),
                                         FindOver(layout, false, true)};
  MakeLayoutTrees(layout);
  const auto check = [&](std::size_t side, const Outcome& outcome) {
    if (!outcome.exitedZero) Wrong(names[side] + " failed: " + outcome.out.substr(0, 200));
    const long said = side == 0   ? Occurrences(outcome.out, ": would be deleted\n")
                      : side == 1 ? std::atol(outcome.out.c_str())
                                  : Occurrences(outcome.out, "\n");
    if (said != files) Wrong(names[side] + " named " + std::to_string(said) + " files");
  };
  std::vector<double> firstShare;  // the preview's first output, as a share of its time
  const auto wall = InTurn(o.rounds, 3, [&](std::size_t side) {
    const Outcome outcome = Run(commands[side], side == 0 ? ": would be deleted\n" : "");
    check(side, outcome);
    if (side == 0) firstShare.push_back(100 * outcome.awaitedSeconds / outcome.wallSeconds);
    return outcome.wallSeconds;
  });
  Heading("The preview, " + layout.title + " (" + Number(layout.others) + " other" +
              (layout.others == 1 ? "" : "s") + " in each), " + std::to_string(o.rounds) +
              " rounds",
          "seconds, whole process");
  for (std::size_t side = 0; side < 3; ++side) Row(names[side], wall[side], 3);
  Heading("  ratios, pair by pair", "");
  Row("tovrin --dry-run / the run's classification", Ratios(wall[0], wall[1]), 3);
  Row("tovrin --dry-run / find -iname -print", Ratios(wall[0], wall[2]), 3);
  Row("the run's classification / find -iname -print", Ratios(wall[1], wall[2]), 3);
  Row("tovrin --dry-run: its first verdict, % of its time", firstShare, 1);

  if (HaveStrace()) {
    std::printf(
        "\n  System calls per file (strace -f, one run each, less a run over no folder):\n");
    const std::string scratch = folder + "/strace.txt";
    const std::vector<Command> without = {PreviewCommand(o, layout, layout.none),
                                          SelfCommand("--classify", layout, layout.none),
                                          FindOverNothing(layout, false, true)};
    for (std::size_t side = 0; side < 3; ++side) {
      CheckInterrupted();
      PrintCalls(names[side], CountCalls(commands[side], scratch),
                 CountCalls(without[side], scratch), static_cast<double>(files), "per file");
    }
  } else {
    std::printf("  (strace not found: no system call counts)\n");
  }
  if (!LayoutIntact(layout)) Wrong("a preview changed the tree");
  RemoveLayoutTrees(layout);
}

void MeasurePreview(const Options& o) {
  for (const Layout& layout : MakeLayouts(o, "preview")) MeasurePreviewLayout(o, layout);
}

// ---- run ----

void MeasureRunLayout(const Options& o, const Layout& layout) {
  const long files = layout.Files();
  const long lines = static_cast<long>(layout.dirs.size());
  const std::vector<std::string> names = {"the run, its pauses not waited",
                                          "find -iname -perm -u=w -delete"};
  const std::vector<Command> commands = {SelfCommand("--run", layout, layout.home),
                                         FindOver(layout, true, false)};
  const auto wall = InTurn(o.rounds, 2, [&](std::size_t side) {
    MakeLayoutTrees(layout);
    const Outcome outcome = Run(commands[side]);
    if (!outcome.exitedZero) Wrong(names[side] + " failed: " + outcome.out.substr(0, 200));
    const char* progress =
        layout.perFolder == 0 ? "No *.MSG files to Krop in D:\\" : "Kropping *.MSG files in D:\\";
    if (side == 0 && (Occurrences(outcome.out, progress) != lines ||
                      outcome.out.find("doesn't appear") != std::string::npos)) {
      Wrong("the run did not report every line: " + outcome.out.substr(0, 400));
    }
    std::string what;
    if (!LayoutLeftOthers(layout, what)) Wrong(names[side] + ": " + what);
    RemoveLayoutTrees(layout);
    return outcome.wallSeconds;
  });
  Heading("The run, " + layout.title + " (" + Number(layout.others) + " other" +
              (layout.others == 1 ? "" : "s") + " in each), " + std::to_string(o.rounds) +
              " rounds",
          "seconds, whole process");
  for (std::size_t side = 0; side < 2; ++side) Row(names[side], wall[side], 3);
  Heading("  ratios, pair by pair", "");
  Row("the run / find -perm", Ratios(wall[0], wall[1]), 3);
  std::vector<double> perLine;
  for (std::size_t i = 0; i < wall[0].size(); ++i) {
    perLine.push_back((wall[0][i] - wall[1][i]) / static_cast<double>(lines) * 1e6);
  }
  Row("the run less find -perm, us a line", perLine, 1);

  if (!HaveStrace()) {
    std::printf("  (strace not found: no system call counts)\n");
    return;
  }
  std::printf("\n  System calls (strace -f, one run each, less a run over no folder):\n");
  const std::string scratch = folder + "/strace.txt";
  const std::vector<Command> without = {SelfCommand("--run", layout, layout.none),
                                        FindOverNothing(layout, true, false)};
  for (std::size_t side = 0; side < 2; ++side) {
    CheckInterrupted();
    MakeLayoutTrees(layout);
    const CallCounts with = CountCalls(commands[side], scratch);
    const CallCounts none = CountCalls(without[side], scratch);
    RemoveLayoutTrees(layout);
    if (files > 0) {
      PrintCalls(names[side], with, none, static_cast<double>(files), "per file");
    } else {
      PrintCalls(names[side], with, none, static_cast<double>(lines), "per line");
    }
    if (side == 0 && files > 0 && !with.empty() && !none.empty()) {
      // What a line costs besides its files' three calls each (inspect, attributes, delete).
      const double callsPerLine =
          (with.at("total") - none.at("total") - 3.0 * static_cast<double>(files)) /
          static_cast<double>(lines);
      std::printf("  %-46s %6.2f (a real run adds its pause, clock_nanosleep, to each)\n",
                  "the run, calls a line besides 3 a file", callsPerLine);
    }
    if (side == 1 && files > 0 && !with.empty() && !none.empty()) {
      const double perFolder =
          (with.at("total") - none.at("total") - 2.0 * static_cast<double>(files)) /
          static_cast<double>(lines);
      std::printf("  %-46s %6.2f\n", "find, calls a folder besides 2 a file", perFolder);
    }
  }
}

void MeasureRun(const Options& o) {
  for (const Layout& layout : MakeLayouts(o, "run")) MeasureRunLayout(o, layout);
  // What a line costs by itself: as many folders, with no message file in them.
  MeasureRunLayout(o, MakeLayout(folder + "/run-lines", o.folders, 0, 1));
}

// ---- lines ----

// How late a pause of the program's length ends on this machine, in seconds: the program's
// pauses wait for a deadline on the monotonic clock, as this does.
double PauseLateness(int samples) {
  const auto sleep = std::chrono::nanoseconds(
      std::llround(static_cast<double>(PauseTicks(0.2)) * kTickSeconds * 1e9));
  std::vector<double> late;
  for (int i = 0; i < samples; ++i) {
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    timespec deadline = start;
    const long long total = static_cast<long long>(start.tv_nsec) + sleep.count();
    deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000);
    deadline.tv_nsec = static_cast<long>(total % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    late.push_back(static_cast<double>(now.tv_sec - deadline.tv_sec) +
                   static_cast<double>(now.tv_nsec - deadline.tv_nsec) / 1e9);
  }
  return Summarize(late).median;
}

double CpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The walk to a listed directory and its listing, the core of what the program does for a line:
// its cpu time in microseconds, and its system calls in calls.
double WalkCpu(const std::string& root, const std::vector<std::string>& names, int& calls) {
  const double start = CpuMicroseconds();
  int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  calls = 1;
  for (const std::string& name : names) {
    struct stat status {};
    ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
    const int next = ::openat(directory, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(directory);
    directory = next;
    calls += 3;
  }
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  char entries[32768];
  while (::syscall(SYS_getdents64, listing, entries, sizeof entries) > 0) ++calls;
  ::close(listing);
  ::close(directory);
  calls += 4;
  return CpuMicroseconds() - start;
}

// The same work costs more right after a pause than in a loop: the caches are cold then.
void PrintPauseAfterEffect(const std::string& root, const std::vector<std::string>& names) {
  const auto pause = std::chrono::nanoseconds(
      std::llround(static_cast<double>(PauseTicks(0.2)) * kTickSeconds * 1e9));
  std::vector<double> hot, cold;
  int calls = 0;
  for (int i = 0; i < 10; ++i) {
    CheckInterrupted();
    for (int j = 0; j < 10; ++j) hot.push_back(WalkCpu(root, names, calls));
    std::this_thread::sleep_for(pause);
    cold.push_back(WalkCpu(root, names, calls));
  }
  std::printf(
      "  (the walk to one listed folder and its listing, %d calls, takes %.1f us of cpu in a\n"
      "   loop and %.1f us right after a pause of %ld ticks here: medians of %zu and %zu)\n",
      calls, Summarize(hot).median, Summarize(cold).median, PauseTicks(0.2), hot.size(),
      cold.size());
}

void MeasureLines(const Options& o) {
  const long n = std::max(2L, o.lines);
  const std::string root = folder + "/lines";
  const std::string driveD = root + "/d";
  const std::string full = driveD + "/BBS/HOME/FULL";
  const std::string none = driveD + "/BBS/HOME/NONE";
  std::filesystem::create_directories(full);
  std::filesystem::create_directories(none);
  std::filesystem::create_directories(root + "/c");
  std::string list;
  std::vector<std::string> dirs;
  const int width = std::max(3, static_cast<int>(std::to_string(n).size()));
  for (long i = 1; i <= n; ++i) {
    std::string number = std::to_string(i);
    const std::string area =
        "AREA" + std::string(static_cast<std::size_t>(width) - number.size(), '0') + number;
    dirs.push_back(driveD + "/" + area + "/MAIL/NET");
    std::filesystem::create_directories(dirs.back());
    list += std::string("D:\\") + area + "\\MAIL\\NET\r\n";
  }
  std::ofstream(full + "/TOVRIN.BBS", std::ios::binary) << list;
  std::ofstream(none + "/TOVRIN.BBS", std::ios::binary) << "; no areas\r\n";

  const std::vector<std::string> env = ProgramEnvironment(root + "/c", driveD);
  const Command many{{o.program}, env, full};
  const Command zero{{o.program}, env, none};
  const Command findMany = {FindDelete(dirs, false).argv, {}, full};
  const Command findOne = {FindDelete({dirs.front()}, false).argv, {}, full};

  const auto check = [&](const Outcome& outcome, long listed) {
    if (!outcome.exitedZero) Wrong("a run failed");
    if (Occurrences(outcome.out, "No *.MSG files to Krop in D:\\AREA") != listed ||
        outcome.out.find("doesn't appear") != std::string::npos ||
        outcome.out.find("Thank you for using") == std::string::npos) {
      Wrong("the program did not report every line: " + outcome.out.substr(0, 400));
    }
  };

  const double late = PauseLateness(10);

  const double perLinePause = DesignedPauseSeconds(n) - DesignedPauseSeconds(0);
  std::vector<double> wall, cpu, findWall, findCpu;
  for (int round = 0; round < o.rounds; ++round) {
    Outcome runs[4];
    for (int turn = 0; turn < 4; ++turn) {
      CheckInterrupted();
      const int which = (round + turn) % 4;
      const Command& command = which == 0   ? many
                               : which == 1 ? zero
                               : which == 2 ? findMany
                                            : findOne;
      runs[which] = Run(command);
      if (which < 2) check(runs[which], which == 0 ? n : 0);
      if (which >= 2 && !runs[which].exitedZero) Wrong("find failed");
    }
    const double lines = static_cast<double>(n);
    wall.push_back((runs[0].wallSeconds - runs[1].wallSeconds - perLinePause) / lines * 1e6);
    cpu.push_back((runs[0].cpuSeconds - runs[1].cpuSeconds) / lines * 1e6);
    findWall.push_back((runs[2].wallSeconds - runs[3].wallSeconds) / (lines - 1) * 1e6);
    findCpu.push_back((runs[2].cpuSeconds - runs[3].cpuSeconds) / (lines - 1) * 1e6);
  }
  Heading("Per listed line: " + Number(n) +
              " lines, each an empty folder three levels down, home three levels deep, " +
              std::to_string(o.rounds) + " rounds",
          "microseconds per line or directory");
  Row("tovrin, wall, pauses subtracted", wall, 1);
  Row("tovrin, cpu (user + system)", cpu, 1);
  Row("find over the same directories, wall", findWall, 1);
  Row("find over the same directories, cpu", findCpu, 1);
  Heading("  ratios, pair by pair", "");
  Row("tovrin / find, wall", Ratios(wall, findWall), 2);
  Row("tovrin / find, cpu", Ratios(cpu, findCpu), 2);
  std::printf(
      "  (tovrin: %s lines less a list of none; find: %s directories less one. A pause of %ld\n"
      "   ticks ends %.0f us late here (median of 10); the wall figure holds that once a line.)\n",
      Number(n).c_str(), Number(n).c_str(), PauseTicks(0.2), late * 1e6);
  const std::string first = dirs.front().substr(driveD.size() + 1);
  PrintPauseAfterEffect(driveD, {first.substr(0, first.find('/')), "MAIL", "NET"});

  if (!HaveStrace()) {
    std::printf("  (strace not found: no system call counts)\n");
    return;
  }
  CheckInterrupted();
  std::printf("\n  System calls (counted in a trace of strace -f, one run each):\n");
  const std::string scratch = folder + "/strace.txt";
  const CallCounts withLines = CountCalls(many, scratch);
  const CallCounts withoutLines = CountCalls(zero, scratch);
  PrintCalls("tovrin", withLines, withoutLines, static_cast<double>(n), "per line");
  const CallCounts findAll = CountCalls(findMany, scratch);
  const CallCounts findFirst = CountCalls(findOne, scratch);
  PrintCalls("find", findAll, findFirst, static_cast<double>(n - 1), "per directory");
}

// ---- The processes this program starts of itself ----

// The deleting process: drive D is dir, and it is the current directory. Prints the seconds of
// the deletion and its own peak memory in KiB.
int DeleteIn(const std::string& dir) {
  tovrin::LinuxDosFiles files(
      [&dir](const std::string& name) -> std::optional<std::string> {
        if (name == "TOVRIN_DRIVE_D") return dir;
        return std::nullopt;
      },
      dir);
  try {
    files.Start();
    const auto start = std::chrono::steady_clock::now();
    files.DeleteMatchingFiles("*.MSG");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %ld\n", seconds, OwnPeakKiB());
  } catch (const tovrin::Failure& failure) {
    std::fprintf(stderr, "failure %d: %s\n", failure.Number(), failure.where.c_str());
    return 1;
  }
  return 0;
}

// The drives of a process of this program's own: C and D mapped, nothing else.
std::function<std::optional<std::string>(const std::string&)> Drives(const std::string& driveC,
                                                                     const std::string& driveD) {
  return [driveC, driveD](const std::string& name) -> std::optional<std::string> {
    if (name == "TOVRIN_DRIVE_C") return driveC;
    if (name == "TOVRIN_DRIVE_D") return driveD;
    return std::nullopt;
  };
}

// The Linux host with its deletions withheld: what is left of the run's file work is its
// classification of every file.
class WithheldDeletions : public ForwardingDosHost {
 public:
  explicit WithheldDeletions(LinuxDosHost& host) : ForwardingDosHost(host) {}
  long withheld = 0;

  HostError DeleteInspected() override {
    ++withheld;
    return HostError::kNone;
  }
};

// The run's classification: for each folder the home's list names, what the run asks of the
// file layer (enter it, look for a first message, delete the messages, return home), with every
// deletion withheld. Prints how many files it would have deleted.
int ClassifyIn(const std::string& driveC, const std::string& driveD, const std::string& home) {
  LinuxDosHost linuxHost(Drives(driveC, driveD), home);
  WithheldDeletions host(linuxHost);
  PortableDosFiles files(host);
  try {
    files.Start();
    const Text homeDir = files.CurrentDirectory();
    files.OpenTextFile(kListFileName);
    std::vector<Text> dirs;
    while (!files.AtEndOfText()) {
      Text line = files.ReadTextLine();
      if (!line.empty() && line.front() != ';') dirs.push_back(std::move(line));
    }
    files.CloseFile();
    for (const Text& dir : dirs) {
      try {
        files.ChangeDirectory(dir);
        if (!files.FirstMatchingFile("*.MSG").empty()) files.DeleteMatchingFiles("*.MSG");
      } catch (const tovrin::Failure& failure) {
        std::fprintf(stderr, "%s: failure %d: %s\n", dir.c_str(), failure.Number(),
                     failure.where.c_str());
      }
      files.ChangeDirectory(homeDir);
    }
  } catch (const tovrin::Failure& failure) {
    std::fprintf(stderr, "failure %d: %s\n", failure.Number(), failure.where.c_str());
    return 1;
  }
  std::printf("%ld\n", host.withheld);
  return 0;
}

// A clock that never waits.
class NoWaitClock : public Clock {
 public:
  void Sleep(Duration) override {}
  Duration Now() override { return Duration::zero(); }
  Duration SinceMidnight() override { return Duration::zero(); }
};

// The program's own run as its main starts it, from the current directory with the settings of
// the environment, but with a clock that does not wait.
int RunHere() {
  // As main opens it without TOVRIN_EXIT_STATUS: a break ends the run with status 0.
  const std::unique_ptr<Host> host = OpenHost(kStatusClean);
  Services& own = host->services();
  NoWaitClock clock;
  Services sys{own.console, own.keyboard, clock, own.speaker, own.files};
  Program p{sys};
  const int status = RunProgram(p, {});
  std::fflush(nullptr);
  return status;
}

int Usage(const char* name) {
  std::fprintf(stderr,
               "usage: %s [--dir BASE] [--rounds R] [--files N] [--others M] [--lines L]\n"
               "          [--folders F] [--per-folder P] [--program PATH]\n"
               "          [--only deletion,memory,program,lines,preview,run]\n",
               name);
  return 2;
}

}  // namespace
}  // namespace tovrin::bench

int main(int argc, char** argv) {
  using namespace tovrin::bench;
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--delete" && hasValue) return DeleteIn(argv[i + 1]);
    if (arg == "--classify" && i + 3 < argc)
      return ClassifyIn(argv[i + 1], argv[i + 2], argv[i + 3]);
    if (arg == "--run") return RunHere();
    if (!hasValue) return Usage(argv[0]);
    const std::string value = argv[++i];
    if (arg == "--dir") {
      o.base = value;
    } else if (arg == "--rounds") {
      o.rounds = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--files") {
      o.files = std::max(1L, std::atol(value.c_str()));
    } else if (arg == "--others") {
      o.others = std::max(0L, std::atol(value.c_str()));
    } else if (arg == "--lines") {
      o.lines = std::max(2L, std::atol(value.c_str()));
    } else if (arg == "--folders") {
      o.folders = std::max(1L, std::atol(value.c_str()));
    } else if (arg == "--per-folder") {
      o.perFolder = std::max(1L, std::atol(value.c_str()));
    } else if (arg == "--program") {
      o.program = value;
    } else if (arg == "--only") {
      o.parts.clear();
      std::stringstream words(value);
      for (std::string part; std::getline(words, part, ',');) o.parts.insert(part);
    } else {
      return Usage(argv[0]);
    }
  }

  std::error_code error;
  self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) Die("cannot find this program");
  const char* tmp = std::getenv("TMPDIR");
  folder =
      (o.base.empty() ? std::string(tmp && *tmp ? tmp : "/tmp") : o.base) + "/tovrin-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) Die("cannot make a folder for the test");
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);

  std::printf("Machine: %s processors, %s, %s (%s); %s; %s\n", ProcessorCount().c_str(),
              KernelName().c_str(), folder.c_str(), FileSystemType(folder).c_str(),
              VersionOf("find").c_str(), HaveStrace() ? VersionOf("strace").c_str() : "no strace");
  std::printf("Program: %s\n", o.program.c_str());
  std::fflush(stdout);

  if (o.parts.count("deletion")) MeasureDeletion(o);
  if (o.parts.count("memory")) MeasureMemory(o);
  if (o.parts.count("program")) MeasureProgram(o);
  if (o.parts.count("lines")) MeasureLines(o);
  if (o.parts.count("preview")) MeasurePreview(o);
  if (o.parts.count("run")) MeasureRun(o);
  std::filesystem::remove_all(folder);
  if (!allTrue) std::printf("\nSome results above are not what they should be (see !!).\n");
  return allTrue ? 0 : 1;
}

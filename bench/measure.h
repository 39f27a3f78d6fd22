// The measuring pieces of the deletion benchmark: child processes timed from outside, figures
// over several rounds, system call counts from strace, and the trees the deletions work on.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tovrin::bench {

// One child process, measured from fork to reaping.
struct Outcome {
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user and system time of the child
  long maxRssKiB = 0;     // the child's ru_maxrss: never below what its parent held at exec
  bool exitedZero = false;
  std::string out;             // what it wrote on its standard output
  double awaitedSeconds = -1;  // from the start until the awaited text arrived; -1: never
};

struct Command {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH
  std::vector<std::string> env;   // the whole environment; empty: this process's own
  std::string cwd;                // where it starts; empty: here
};

// Runs the command with standard input from /dev/null and standard output read into out; when
// awaited is not empty, times the arrival of its first occurrence in the output.
Outcome Run(const Command& command, const std::string& awaited = {});

// Runs the command as Run does, and reads its peak resident memory (VmHWM) as it ends, before
// its memory is given back: traced, it stops once on its way out. In KiB, or -1.
long PeakOf(const Command& command, bool& exitedZero);

// This process's own peak resident memory (VmHWM of /proc/self/status), in KiB.
long OwnPeakKiB();

// min, median and max of a series.
struct Summary {
  double min = 0;
  double median = 0;
  double max = 0;
};
Summary Summarize(std::vector<double> values);

// a[i] / b[i], pair by pair.
std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b);

// System calls by name, and "total".
using CallCounts = std::map<std::string, double>;
// Runs the command under strace -f and counts the calls of its trace; empty when that failed.
CallCounts CountCalls(const Command& command, const std::string& scratchFile);
bool HaveStrace();

// A directory made for one sample: `messages` empty files named 1.MSG, 2.MSG, … and `others`
// empty files 1.TXT, 2.TXT, …, created in that order and then synced to disk, so that the
// deletion does not compete with the writing back of the tree.
void MakeTree(const std::string& dir, long messages, long others);
// True when dir holds exactly the `others` files and nothing else; says what is wrong otherwise.
bool OnlyOthersLeft(const std::string& dir, long others, std::string& what);

// The machine: processors, kernel, the file system that holds path.
std::string ProcessorCount();
std::string KernelName();
std::string FileSystemType(const std::string& path);
// The first line a command prints with --version, or "" when it cannot be run.
std::string VersionOf(const std::string& program);

[[noreturn]] void Die(const std::string& what);

}  // namespace tovrin::bench

/*
 * Runs commands as child processes and measures them, and prepares and checks the file trees that
 * deletions work on. Run is the base: it forks, drains the child's output until the pipe closes,
 * then reaps it for time and memory figures, and CountCalls and VersionOf are built on it. PeakOf
 * forks on its own because it must steer the child through ptrace stops. Failed system calls at
 * the heart of a measurement end the program through Die, while the descriptive helpers answer
 * with a fallback such as "unknown". A sample goes from MakeTree through the deletion to
 * OnlyOthersLeft.
 */
#include "measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tovrin::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The result borrows the strings' own buffers, so the strings must outlive it and stay unchanged.
// The closing null is how exec finds the end of the list.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The message takes its reason from errno, so call this straight after the failing call, before
// another call can overwrite it.
void Die(const std::string& what) {
  std::fprintf(stderr, "tovrin_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

Outcome Run(const Command& command, const std::string& awaited) {
  std::vector<char*> argv = Pointers(command.argv);
  std::vector<char*> env = Pointers(command.env);
  int pipeFds[2];
  // Close-on-exec keeps both original ends out of the command. dup2 clears that flag on its copy,
  // so the command holds the pipe only as its standard output.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) Die("pipe");

  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) Die("fork");
  // The child leaves through _exit, not exit, so that stdio buffers copied from the parent are not
  // flushed a second time.
  if (child == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(pipeFds[1], STDOUT_FILENO) < 0) {
      ::_exit(126);
    }
    if (!command.cwd.empty() && ::chdir(command.cwd.c_str()) != 0) {
      std::perror(command.cwd.c_str());
      ::_exit(126);
    }
    ::execvpe(argv[0], argv.data(), command.env.empty() ? environ : env.data());
    std::perror(argv[0]);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  Outcome outcome;
  char buffer[4096];
  ssize_t got;
  // Zero means that the last writer has closed the pipe, which can only happen because the parent
  // gave up its own write end first. Reading comes before waiting: a child that fills the pipe
  // would otherwise block and never end.
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const std::size_t had = outcome.out.size();
    outcome.out.append(buffer, static_cast<std::size_t>(got));
    // The text may arrive split over two reads, so the search steps back by one character less
    // than its length. With 10 bytes held and 5 awaited it starts at 6: four old bytes and at
    // least one new one.
    if (outcome.awaitedSeconds < 0 && !awaited.empty() &&
        outcome.out.find(awaited, had < awaited.size() ? 0 : had - awaited.size() + 1) !=
            std::string::npos) {
      outcome.awaitedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this child, not the sum over all children so far, so earlier runs
  // do not leak into the figures.
  while (::wait4(child, &status, 0, &usage) != child) {
    if (errno != EINTR) Die("wait4");
  }
  const Clock::time_point end = Clock::now();

  outcome.wallSeconds = std::chrono::duration<double>(end - start).count();
  outcome.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  outcome.maxRssKiB = usage.ru_maxrss;
  // Death by a signal counts as failure, as do the codes 126 and 127 that the child gives when its
  // set-up or exec fails.
  outcome.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

namespace {

// atol skips the blanks and stops at the unit: "VmHWM:   5120 kB" gives 5120. Without such a line,
// or without the process, the answer is -1.
long PeakKiBOf(const std::string& process) {
  std::ifstream status("/proc/" + process + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

long OwnPeakKiB() { return PeakKiBOf("self"); }

long PeakOf(const Command& command, bool& exitedZero) {
  std::vector<char*> argv = Pointers(command.argv);
  std::vector<char*> env = Pointers(command.env);
  exitedZero = false;
  const pid_t child = ::fork();
  if (child < 0) Die("fork");
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_RDWR);
    if (quiet < 0 || ::dup2(quiet, STDIN_FILENO) < 0 || ::dup2(quiet, STDOUT_FILENO) < 0) {
      ::_exit(126);
    }
    if (!command.cwd.empty() && ::chdir(command.cwd.c_str()) != 0) ::_exit(126);
    // Asked for last, so that the first expected stop is the SIGTRAP of a successful exec. If exec
    // fails, the child exits without that stop and the peak stays -1.
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::execvpe(argv[0], argv.data(), command.env.empty() ? environ : env.data());
    ::_exit(127);
  }
  long peak = -1;
  int status = 0;
  bool first = true;
  for (;;) {
    if (::waitpid(child, &status, 0) != child) {
      if (errno == EINTR) continue;
      Die("waitpid");
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    // A signal meant for the child is handed on when it continues; the stops that tracing itself
    // causes are replaced by 0, or the child would receive a SIGTRAP it never earned.
    int signal = WSTOPSIG(status);
    if (first && signal == SIGTRAP) {
      // Stopped after exec: from now on, stop only on the way out.
      first = false;
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      signal = 0;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      // The child is halted here and not yet reaped, so its entry in /proc still exists and still
      // shows its memory.
      peak = PeakKiBOf(std::to_string(child));
      signal = 0;
    }
    ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return peak;
}

Summary Summarize(std::vector<double> values) {
  Summary summary;
  if (values.empty()) return summary;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  summary.min = values.front();
  summary.max = values.back();
  // An even count averages the middle two: 1, 2, 4, 10 gives (2 + 4) / 2 = 3.
  summary.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return summary;
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return ratios;
}

bool HaveStrace() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((folder + "/strace").c_str(), X_OK) == 0) return true;
  }
  return false;
}

CallCounts CountCalls(const Command& command, const std::string& scratchFile) {
  // The whole trace, counted here: the summary of strace -c leaves out the calls that strace
  // has no name for, and getxattrat is newer than some strace versions.
  Command traced = command;
  // The trace goes to a file, apart from the command's own output, and "--" keeps the command's
  // options from being read as strace's.
  traced.argv = {"strace", "-f", "-qq", "-o", scratchFile, "--"};
  traced.argv.insert(traced.argv.end(), command.argv.begin(), command.argv.end());
  const Outcome outcome = Run(traced);
  CallCounts counts;
  if (!outcome.exitedZero) return counts;
  std::ifstream trace(scratchFile);
  std::string line;
  while (std::getline(trace, line)) {
    // [pid ]name(arguments) = result; a call cut in two ends its first half in "<unfinished
    // ...>" and resumes in a line of its own that begins with "<...".
    std::size_t at = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
    while (at < line.size() && line[at] == ' ') ++at;
    // In "4711 openat(AT_FDCWD" the name starts at 5 and the bracket is at 11, which leaves
    // "openat".
    const std::size_t open = line.find('(', at);
    if (open == std::string::npos || open == at) continue;
    std::string name = line.substr(at, open - at);
    // A resumed half starts with "<", so it fails this test and a split call is counted once, by
    // its first half.
    if (!std::all_of(name.begin(), name.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        })) {
      continue;
    }
    if (name == "syscall_0x1d0") name = "getxattrat";
    counts[name] += 1;
    counts["total"] += 1;
  }
  ::unlink(scratchFile.c_str());
  return counts;
}

void MakeTree(const std::string& dir, long messages, long others) {
  if (::mkdir(dir.c_str(), 0755) != 0) Die("cannot make " + dir);
  const int directory = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) Die("cannot open " + dir);
  char name[32];
  // Names are relative to the open directory, and O_EXCL makes a file that already exists an error
  // rather than part of the sample.
  const auto make = [&](long count, const char* format) {
    for (long i = 1; i <= count; ++i) {
      std::snprintf(name, sizeof name, format, i);
      const int fd = ::openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) Die("cannot create " + dir + "/" + name);
      ::close(fd);
    }
  };
  make(messages, "%ld.MSG");
  make(others, "%ld.TXT");
  if (::syncfs(directory) != 0) Die("cannot sync " + dir);
  ::close(directory);
}

bool OnlyOthersLeft(const std::string& dir, long others, std::string& what) {
  DIR* entries = ::opendir(dir.c_str());
  if (entries == nullptr) {
    what = "cannot be read";
    return false;
  }
  long kept = 0;
  long wrong = 0;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (EndsWith(name, ".TXT")) {
      ++kept;
    } else {
      // Anything without the .TXT ending lands here, whatever its name.
      ++wrong;
    }
  }
  ::closedir(entries);
  if (kept == others && wrong == 0) return true;
  what = std::to_string(wrong) + " message files left, " + std::to_string(kept) + " of " +
         std::to_string(others) + " other files";
  return false;
}

std::string ProcessorCount() { return std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)); }

std::string KernelName() {
  struct utsname name {};
  if (::uname(&name) != 0) return "unknown";
  return std::string(name.sysname) + " " + name.release;
}

std::string FileSystemType(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "unknown";
  const std::string where(resolved);
  std::free(resolved);
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  std::string best;
  std::string type = "unknown";
  while (std::getline(mounts, line)) {
    std::istringstream row(line);
    std::string device, point, kind;
    if (!(row >> device >> point >> kind)) continue;
    // The added slash makes /data hold /data/x but not /database. The root needs its own case,
    // since "//" would match nothing.
    const bool holds = point == "/" || where == point || where.rfind(point + "/", 0) == 0;
    // The longest mount point wins; on equal length the later line does, because a later mount
    // covers an earlier one at the same place.
    if (holds && point.size() >= best.size()) {
      best = point;
      type = kind;
    }
  }
  return type;
}

std::string VersionOf(const std::string& program) {
  const Outcome outcome = Run(Command{{program, "--version"}, {}, {}});
  if (!outcome.exitedZero) return "";
  // Without a newline, find gives npos and substr keeps the whole output.
  return outcome.out.substr(0, outcome.out.find('\n'));
}

}  // namespace tovrin::bench

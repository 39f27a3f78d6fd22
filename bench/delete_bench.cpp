// Deleting many message files in one directory: HostDosFiles::DeleteMatchingFiles beside
// `find DIR -maxdepth 1 -type f -iname '*.msg' -delete` on the same number of files, and the
// peak memory of the deletion for 1,000 and for 100,000 files.
//
// Each deletion runs in a process of its own (this program started again with --delete DIR), so
// that its wall time and its peak resident memory (getrusage of the child) are its own.
//
//   tovrin_bench [--dir BASE] [--files N]
//
// BASE is where the test directories are made (a new folder under $TMPDIR or /tmp by default);
// N is the number of files of the large run (100,000 by default).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/linux/host_dos_files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
  double wallSeconds = 0;    // from start to end of the child process
  double deleteSeconds = 0;  // inside the child, the deletion alone (HostDosFiles only)
  long peakKiB = 0;          // the child's peak resident memory
  bool ok = false;
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "tovrin_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void MakeFiles(const std::string& dir, long count) {
  if (::mkdir(dir.c_str(), 0755) != 0) Die("cannot make " + dir);
  char name[64];
  for (long i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%s/m%07ld.msg", dir.c_str(), i);
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Die(std::string("cannot create ") + name);
    ::close(fd);
  }
}

long CountEntries(const std::string& dir) {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

// Runs argv as a child process and measures it; the child's standard output is returned in out.
Outcome RunChild(const std::vector<std::string>& args, std::string& out) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) Die("pipe");

  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) Die("fork");
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execvp(argv[0], argv.data());
    std::perror(argv[0]);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char buffer[256];
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  struct rusage usage;
  if (::wait4(child, &status, 0, &usage) != child) Die("wait4");
  const Clock::time_point end = Clock::now();

  Outcome outcome;
  outcome.wallSeconds = std::chrono::duration<double>(end - start).count();
  outcome.peakKiB = usage.ru_maxrss;
  outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

Outcome DeleteWithHostDosFiles(const std::string& dir) {
  std::string out;
  Outcome outcome = RunChild({"/proc/self/exe", "--delete", dir}, out);
  outcome.deleteSeconds = std::atof(out.c_str());
  return outcome;
}

Outcome DeleteWithFind(const std::string& dir) {
  std::string out;
  return RunChild({"find", dir, "-maxdepth", "1", "-type", "f", "-iname", "*.msg", "-delete"}, out);
}

// The child: drive D is dir, and it is the current directory.
int DeleteIn(const std::string& dir) {
  tovrin::HostDosFiles files(
      [&dir](const std::string& name) -> std::optional<std::string> {
        if (name == "TOVRIN_DRIVE_D") return dir;
        return std::nullopt;
      },
      dir);
  try {
    files.Start();
    const Clock::time_point start = Clock::now();
    files.DeleteMatchingFiles("*.MSG");
    std::printf("%.6f\n", std::chrono::duration<double>(Clock::now() - start).count());
  } catch (const tovrin::Failure& failure) {
    std::fprintf(stderr, "failure %d: %s\n", failure.Number(), failure.where.c_str());
    return 1;
  }
  return 0;
}

std::string FileSystemName(const std::string& path) {
  struct statfs info;
  if (::statfs(path.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:
      return "ext2/3/4";
    case 0x01021994:
      return "tmpfs";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x794C7630:
      return "overlayfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(info.f_type));
      return hex;
    }
  }
}

void Report(const char* who, long files, const Outcome& outcome) {
  if (outcome.deleteSeconds > 0) {
    std::printf("  %-22s %9ld %10.3f %10.3f %10ld\n", who, files, outcome.wallSeconds,
                outcome.deleteSeconds, outcome.peakKiB);
  } else {
    std::printf("  %-22s %9ld %10.3f %10s %10ld\n", who, files, outcome.wallSeconds, "-",
                outcome.peakKiB);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string base;
  long largeCount = 100000;
  constexpr long kSmallCount = 1000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--delete" && i + 1 < argc) return DeleteIn(argv[i + 1]);
    if (arg == "--dir" && i + 1 < argc) {
      base = argv[++i];
    } else if (arg == "--files" && i + 1 < argc) {
      largeCount = std::atol(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--dir BASE] [--files N]\n", argv[0]);
      return 2;
    }
  }
  if (largeCount < kSmallCount) largeCount = kSmallCount;

  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      (base.empty() ? std::string(tmp && *tmp ? tmp : "/tmp") : base) + "/tovrin-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) Die("cannot make a folder for the test");

  std::printf("Deleting *.MSG files in one directory, on %s (%s)\n", folder.c_str(),
              FileSystemName(folder).c_str());
  std::printf("  %-22s %9s %10s %10s %10s\n", "", "files", "process s", "delete s", "peak KiB");

  bool allGone = true;
  const auto run = [&](const char* who, long count, Outcome (*remove)(const std::string&)) {
    const std::string dir = folder + "/" + who[0] + std::to_string(count);
    MakeFiles(dir, count);
    const Outcome outcome = remove(dir);
    Report(who, count, outcome);
    const long left = CountEntries(dir);
    if (!outcome.ok || left != 0) {
      std::printf("  !! %s left %ld of %ld files (exit %s)\n", who, left, count,
                  outcome.ok ? "ok" : "failed");
      allGone = false;
    }
    std::filesystem::remove_all(dir);
    return outcome;
  };

  const Outcome small = run("HostDosFiles", kSmallCount, DeleteWithHostDosFiles);
  const Outcome findLarge = run("find -delete", largeCount, DeleteWithFind);
  const Outcome large = run("HostDosFiles", largeCount, DeleteWithHostDosFiles);
  std::filesystem::remove_all(folder);

  std::printf(
      "\nTime for %ld files, HostDosFiles / find (whole processes): %.2f (target: at "
      "most 1.20)\n",
      largeCount, large.wallSeconds / findLarge.wallSeconds);
  std::printf("Peak memory, %ld files / %ld files: %.3f (target: at most 1.10)\n", largeCount,
              kSmallCount, static_cast<double>(large.peakKiB) / static_cast<double>(small.peakKiB));
  return allGone ? 0 : 1;
}

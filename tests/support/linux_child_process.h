#pragma once

// Running part of a Linux test in a child process of its own: for what changes the process for
// good (its user, its limits), so that the test process stays as it was.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

namespace tovrin {

// Runs body in a child process and gives what it returned, or "an exception escaped"; a child
// that did not end by itself adds " (the child process crashed)". "cannot: no pipe" when no
// child could be started.
inline std::string InChildProcess(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "cannot: no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string result;
    try {
      result = body();
    } catch (...) {
      result = "an exception escaped";
    }
    const char* data = result.data();
    std::size_t left = result.size();
    while (left > 0) {
      const ssize_t wrote = ::write(fds[1], data, left);
      if (wrote <= 0) break;
      data += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    result.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) result += " (the child process crashed)";
  return result;
}

// The unprivileged user the tests become, as root, for what an ordinary user may and may not do.
constexpr uid_t kNobody = 65534;

// Runs body as the user nobody (no supplementary groups) in a child process; "cannot: …" when
// the child cannot become nobody (the tests do not run as root).
inline std::string AsNobody(const std::function<std::string()>& body) {
  return InChildProcess([&body] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      return std::string("cannot: cannot become the unprivileged user nobody");
    }
    return body();
  });
}

}  // namespace tovrin

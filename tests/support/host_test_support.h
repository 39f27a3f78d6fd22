#pragma once

// What the tests of every host's file system share: settings given as a table, and the failure
// a step raised.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/environment.h"
#include "platform/failure.h"

namespace tovrin {

using Env = std::map<std::string, std::string>;

// Settings looked up in env instead of the process environment.
inline EnvironmentLookup Lookup(Env env) {
  return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// The failure step raised, or nothing when it completed.
template <typename Step>
std::optional<Failure> FailureOf(Step&& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

// The number of the failure step raised, or nothing when it completed.
template <typename Step>
std::optional<FailureCode> CodeOf(Step&& step) {
  const std::optional<Failure> failure = FailureOf(std::forward<Step>(step));
  if (!failure) return std::nullopt;
  return failure->code;
}

// A list file as every host must read it from disk: its bytes, and the lines they hold.
struct HostTextCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

inline const std::vector<HostTextCase>& HostTextCases() {
  static const std::vector<HostTextCase> cases = {
      {"carriage return and line feed", "D:\\ONE\r\nD:\\TWO\r\n", {"D:\\ONE", "D:\\TWO"}},
      {"carriage returns alone, no last line end", "ONE\rTWO", {"ONE", "TWO"}},
      {"line feeds alone make one line", "ONE\nTWO\n", {"ONE\nTWO\n"}},
      {"a Ctrl-Z ends the file", "ONE\r\nTW\x1aO\r\nTHREE\r\n", {"ONE", "TW"}},
      {"an empty file", "", {}},
      {"a line of 32750 characters", std::string(32750, 'L') + "\r\n", {std::string(32750, 'L')}},
      {"a line end across a buffer boundary",
       std::string(4095, 'a') + "\r\nb",
       {std::string(4095, 'a'), "b"}},
  };
  return cases;
}

// Every line of the open text file, up to its end.
inline std::vector<std::string> ReadAllLines(DosFileSystem& files) {
  std::vector<std::string> lines;
  while (!files.AtEndOfText()) lines.push_back(files.ReadTextLine());
  return lines;
}

}  // namespace tovrin

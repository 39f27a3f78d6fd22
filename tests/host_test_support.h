#pragma once

// What the tests of every host's file system share: settings given as a table, and the failure
// a step raised.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "platform/host_environment.h"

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

}  // namespace tovrin

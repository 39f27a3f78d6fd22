#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tovrin {

// Looks up a setting by name; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;

// The process environment.
std::optional<std::string> HostEnvironment(const std::string& name);

}  // namespace tovrin

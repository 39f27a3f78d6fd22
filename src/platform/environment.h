#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tovrin {

// Looks up a setting by name; nothing when it is not set. Each host gives one that reads its
// process environment; tests give their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;

}  // namespace tovrin

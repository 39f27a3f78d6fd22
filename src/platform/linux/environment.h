#pragma once

#include <optional>
#include <string>

namespace tovrin {

// The process environment's value of name; nothing when it is not set.
std::optional<std::string> LinuxEnvironment(const std::string& name);

}  // namespace tovrin

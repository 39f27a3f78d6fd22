#include "platform/linux/environment.h"

#include <cstdlib>

namespace tovrin {

std::optional<std::string> LinuxEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace tovrin

#pragma once

#include <optional>
#include <string>

namespace tovrin {

// The process environment as Windows keeps it (UTF-16), each value given in UTF-8; nothing when
// the variable is not set.
std::optional<std::string> WindowsEnvironment(const std::string& name);

// UTF-8 to UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

}  // namespace tovrin

#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tovrin {

// A setting the program reads from its environment, as the usage text shows it: the name, what
// is written after it ("=auto|none"), and what it does, in lines separated by "\n".
struct SettingHelp {
  std::string_view name;
  std::string_view value;
  std::string_view does;
};

// What the usage text says that depends on the host: the settings the host reads, the column
// at which their descriptions begin, and the last line, where the host's manual is.
struct HostUsage {
  std::span<const SettingHelp> settings;
  std::size_t column = 0;
  std::string_view manual;
};

// The settings every host reads.
inline constexpr char kDriveSettingPrefix[] = "TOVRIN_DRIVE_";  // then the drive's letter
inline constexpr char kSpeakerSetting[] = "TOVRIN_SPEAKER";
inline constexpr char kNoColourSetting[] = "NO_COLOR";
// "1": each line of a log begins with its priority, as syslog reads it (logger --prio-prefix).
inline constexpr char kLogPrioritiesSetting[] = "TOVRIN_LOG_PRIORITIES";

}  // namespace tovrin

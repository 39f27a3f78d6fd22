#pragma once

#include "platform/settings.h"

namespace tovrin {

// Every setting this host reads, as the usage text names them.
inline constexpr SettingHelp kWindowsSettings[] = {
    {kDriveSettingPrefix, "<letter>=D:\\dir",
     "the folder of a DOS drive, in place of the\ndrive Windows has with that letter"},
    {kSpeakerSetting, "=auto|wave|beep|none", "what sounds the beep and notes"},
    {kLogPrioritiesSetting, "=1",
     "a log's lines begin with their priorities,\nas syslog reads them"},
    {kNoColourSetting, "=1", "no colours"},
};

inline constexpr HostUsage kWindowsUsage{kWindowsSettings, 32,
                                         "More in tovrin.html, beside tovrin.exe.\n"};

}  // namespace tovrin

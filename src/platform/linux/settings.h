/*
 * Gathers the environment settings of the Linux host into one table for the usage text, each row
 * pairing a name with the form of its value and a help text.
 */
#pragma once

#include "platform/settings.h"

namespace tovrin {

// The table below uses these constants, so changing a string here changes the usage text with it.
inline constexpr char kSambaMapSetting[] = "TOVRIN_SAMBA_MAP";
inline constexpr char kPcSpeakerDeviceSetting[] = "TOVRIN_PCSPKR_DEVICE";
// TERM is the standard variable for the terminal type, so it carries no TOVRIN_ prefix.
inline constexpr char kTerminalSetting[] = "TERM";

// Every setting this host reads, as the usage text names them.
inline constexpr SettingHelp kLinuxSettings[] = {
    {kDriveSettingPrefix, "<letter>=/dir",
     "the host directory of a DOS drive; C is /\nunless TOVRIN_DRIVE_C says otherwise"},
    {kSpeakerSetting, "=auto|alsa|pcspkr|bell|none", "what sounds the beep and notes"},
    {kSambaMapSetting, "=hidden,system",
     "hidden and system also from the execute\nbits, as Samba's map hidden and map system"},
    {kPcSpeakerDeviceSetting, "=/dev/input/...", "the PC speaker's input device"},
    {kLogPrioritiesSetting, "=1",
     "a log's lines begin with their priorities,\nas logger --prio-prefix reads them"},
    {kNoColourSetting, "=1", "no colours, no escape sequences"},
    {kTerminalSetting, "=dumb", "no escape sequences"},
};

inline constexpr HostUsage kLinuxUsage{kLinuxSettings, 30, "More in man tovrin.\n"};

}  // namespace tovrin

#pragma once

#include "platform/text.h"

namespace tovrin {

// Matches a whole file name against a DOS pattern: "*" is any run of characters (none too),
// "?" any one character, every other character itself without regard to ASCII case.
// "*.MSG" matches a.msg and NET.Msg, not a.msgx and not MSG.
bool MatchesDosPattern(const Text& pattern, const Text& name);

// True when pattern holds "*" or "?".
bool HasWildcard(const Text& pattern);

}  // namespace tovrin

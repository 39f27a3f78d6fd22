#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace tovrin {

// True when journalStream, the value systemd gives JOURNAL_STREAM ("device:inode", both
// decimal), names the stream whose device and inode are given: that stream is the journal.
// A value that is missing or not of that form names no stream.
bool IsJournalStream(const std::optional<std::string>& journalStream, std::uint64_t device,
                     std::uint64_t inode);

// True when JOURNAL_STREAM (looked up through getenv) names the stream behind fd.
bool IsJournal(int fd, const EnvironmentLookup& getenv);

}  // namespace tovrin

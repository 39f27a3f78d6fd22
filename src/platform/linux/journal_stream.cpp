/*
 * Decides whether a descriptor is the stream that JOURNAL_STREAM names, by splitting the value at
 * its first colon and comparing both numbers with the device and inode fstat reports.
 */
#include "platform/linux/journal_stream.h"

#include <sys/stat.h>

#include <charconv>
#include <string_view>

namespace tovrin {
namespace {

// A decimal number that is the whole of text.
std::optional<std::uint64_t> Decimal(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits sets error, and "12x" stops before the end; both give nothing,
  // not a partial value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool IsJournalStream(const std::optional<std::string>& journalStream, std::uint64_t device,
                     std::uint64_t inode) {
  if (!journalStream) return false;
  const std::string_view value = *journalStream;
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return false;
  const std::optional<std::uint64_t> namedDevice = Decimal(value.substr(0, colon));
  const std::optional<std::uint64_t> namedInode = Decimal(value.substr(colon + 1));
  // An empty optional equals no number, so a half that failed to parse gives false, as in "8:" or
  // "8:12:3".
  return namedDevice == device && namedInode == inode;
}

bool IsJournal(int fd, const EnvironmentLookup& getenv) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return IsJournalStream(getenv("JOURNAL_STREAM"), st.st_dev, st.st_ino);
}

}  // namespace tovrin

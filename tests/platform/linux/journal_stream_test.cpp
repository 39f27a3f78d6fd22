/*
 * Checks the match between a "device:inode" text and a stream, first on plain numbers, then on a
 * real pipe whose own fstat numbers are served through a fake JOURNAL_STREAM lookup.
 */
#include "platform/linux/journal_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace tovrin {
namespace {

TEST(JournalStreamTest, OnlyTheDeviceAndInodeOfTheStreamNameIt) {
  struct Case {
    std::optional<std::string> value;
    bool journal;
  };
  // The match is by number, not by text: 08 equals 8, yet a sign, a space, a 0x prefix or a third
  // field makes the value no match.
  for (const Case& c :
       {Case{"8:1234", true}, Case{"08:1234", true}, Case{std::nullopt, false}, Case{"", false},
        Case{"8", false}, Case{"8:", false}, Case{":1234", false}, Case{"8:1235", false},
        Case{"9:1234", false}, Case{"8:1234 ", false}, Case{" 8:1234", false},
        Case{"8:+1234", false}, Case{"8:-1234", false}, Case{"8:1234:5", false},
        Case{"0x8:1234", false}, Case{"8:99999999999999999999999", false}}) {
    EXPECT_EQ(IsJournalStream(c.value, 8, 1234), c.journal) << c.value.value_or("(not set)");
  }
  // The largest 64-bit inode still has to match, while the longer run of nines above overflows and
  // must not.
  EXPECT_TRUE(IsJournalStream("0:18446744073709551615", 0, 18446744073709551615u));
}

TEST(JournalStreamTest, NamesThePipeBehindADescriptor) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  struct stat st {};
  ASSERT_EQ(fstat(ends[1], &st), 0);
  std::optional<std::string> journalStream =
      std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  // Captured by reference, so the reset further down changes what this same lookup returns.
  const EnvironmentLookup getenv = [&journalStream](const std::string& name) {
    return name == "JOURNAL_STREAM" ? journalStream : std::nullopt;
  };
  EXPECT_TRUE(IsJournal(ends[1], getenv));
  const int other = open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(IsJournal(other, getenv));
  close(other);
  // No open file has descriptor -1, so there is no device or inode to compare.
  EXPECT_FALSE(IsJournal(-1, getenv));
  // With the variable unset, even the pipe that matched before is no journal.
  journalStream.reset();
  EXPECT_FALSE(IsJournal(ends[1], getenv));
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace tovrin

#pragma once

#include <linux/input.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovrin {

// The SND_TONE values in a stream of input events, as the PC speaker's device receives them.
inline std::vector<int> ToneValues(const std::string& bytes) {
  EXPECT_EQ(bytes.size() % sizeof(input_event), 0u);
  std::vector<int> values;
  for (size_t at = 0; at + sizeof(input_event) <= bytes.size(); at += sizeof(input_event)) {
    input_event event;
    std::memcpy(&event, bytes.data() + at, sizeof event);
    if (event.type == EV_SND && event.code == SND_TONE) values.push_back(event.value);
  }
  return values;
}

}  // namespace tovrin

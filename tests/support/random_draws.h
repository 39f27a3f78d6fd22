#pragma once

#include <cmath>
#include <utility>

#include "platform/clock.h"
#include "platform/random.h"

namespace tovrin {

// The colour (1 to 15) and the note (1 to 84) a run draws for the n-th folder with messages
// (from 0), from the seed it takes at the time of day sinceMidnight.
inline std::pair<int, int> DrawsAt(Duration sinceMidnight, int n) {
  Random random;
  random.Seed(std::floor(DurationToTicks(sinceMidnight)) * 65536.0 / 1193180.0);
  double colour = 0;
  double note = 0;
  for (int i = 0; i <= n; ++i) {
    colour = random.Fraction();
    note = random.Fraction();
  }
  return {1 + static_cast<int>(std::floor(15 * colour)),
          1 + static_cast<int>(std::floor(84 * note))};
}

}  // namespace tovrin

#include "platform/clock.h"

#include <cmath>

namespace tovrin {

Duration TicksToDuration(double ticks) {
  return Duration(std::llround(ticks / kTicksPerSecond * 1e9));
}

double DurationToTicks(Duration d) {
  return static_cast<double>(d.count()) / 1e9 * kTicksPerSecond;
}

}  // namespace tovrin

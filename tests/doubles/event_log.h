#pragma once

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/random.h"

namespace tovrin {

// One sequence of what a run did through the doubles that share it: console, clock, speaker
// and file-system operations in the order they happened, with the draws of the program's
// random generator made between them ("Random", or "SeedRandom" for a new seed).
class EventLog {
 public:
  // Watches the generator from its present state on.
  void WatchRandom(const Random& random) {
    random_ = &random;
    seen_ = random.state();
  }

  void Add(std::string entry) {
    CatchUp();
    entries_.push_back(std::move(entry));
  }

  // Everything so far, draws made since the last entry included.
  const std::vector<std::string>& Entries() {
    CatchUp();
    return entries_;
  }

  // Ticks to a thousandth, written without trailing zeros: "36", "4.5", "7.965".
  static std::string Ticks(double ticks) {
    std::ostringstream out;
    out << std::round(ticks * 1000) / 1000;
    return out.str();
  }

 private:
  // The generator's state moves only by draws and seeds: a state a few draws on from the last
  // one seen is that many draws; any other is a new seed.
  void CatchUp() {
    if (random_ == nullptr || random_->state() == seen_) return;
    std::uint32_t state = seen_;
    int draws = 0;
    while (draws < 64 && state != random_->state()) {
      state = state * 134775813u + 1u;
      ++draws;
    }
    if (state == random_->state()) {
      for (int i = 0; i < draws; ++i) entries_.emplace_back("Random");
    } else {
      entries_.emplace_back("SeedRandom");
    }
    seen_ = random_->state();
  }

  std::vector<std::string> entries_;
  const Random* random_ = nullptr;
  std::uint32_t seen_ = 0;
};

}  // namespace tovrin

// A small linear congruential generator, so that random test texts are the
// same on every machine and every run.
#pragma once

#include <cstddef>
#include <cstdint>

struct Lcg {
  uint32_t State;
  // A number below n, n > 0.
  uint32_t Below(size_t n) {
    State = State * 1103515245u + 12345u;
    return (State >> 8) % static_cast<uint32_t>(n);
  }
};

/*
 * Builds the table of 256 rows, row b holding byte b in every lane.
 */
#include "scanner/repeated.h"

namespace {

constexpr std::array<Repeated, 256> MakeRepeated() {
  std::array<Repeated, 256> all{};
  // An int, since a uint8_t would wrap before 256 and loop forever.
  for (int b = 0; b < 256; ++b) {
    for (uint8_t& lane : all[b].Lanes) lane = static_cast<uint8_t>(b);
  }
  return all;
}

}  // namespace

const std::array<Repeated, 256> kRepeated = MakeRepeated();

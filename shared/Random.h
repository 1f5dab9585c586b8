// A pseudo-random generator for each thread. It is the library's own, because seeding the C
// runtime's would disturb the host's. Not for keys.

#pragma once

#include <cstdint>

void SeedRandom(std::uint32_t seed);

/// From 0 to 32767.
std::uint32_t DrawRandom();

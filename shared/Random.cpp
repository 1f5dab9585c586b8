#include "shared/Random.h"

namespace
{

// A linear congruential generator with the full period of 2^32.
constexpr std::uint32_t MULTIPLIER = 1664525;
constexpr std::uint32_t INCREMENT = 1013904223;

thread_local std::uint32_t g_RandomState = 1;

} // namespace

void SeedRandom(std::uint32_t seed)
{
    g_RandomState = seed;
}

std::uint32_t DrawRandom()
{
    g_RandomState = g_RandomState * MULTIPLIER + INCREMENT;
    // The top 15 bits; the low ones repeat after a few draws.
    return g_RandomState >> 17;
}

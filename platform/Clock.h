#pragma once

#include <cstdint>
#include <ctime>

namespace platform
{

/// The high-resolution counter. It never goes back and is unrelated to the calendar.
std::int64_t ReadCounter();
std::int64_t CounterTicksPerSecond();

/// The calendar time in the local time zone.
std::tm LocalTime();

} // namespace platform

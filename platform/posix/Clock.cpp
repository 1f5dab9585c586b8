#include "platform/Clock.h"

#include <time.h>

namespace platform
{

std::int64_t ReadCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * CounterTicksPerSecond() + now.tv_nsec;
}

std::int64_t CounterTicksPerSecond()
{
    return 1'000'000'000;
}

std::tm LocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace platform

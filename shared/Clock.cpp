#include "shared/Clock.h"

#include "platform/Clock.h"

double GetTime()
{
    static const std::int64_t frequency = platform::CounterTicksPerSecond();
    static const std::int64_t start = platform::ReadCounter();
    return static_cast<double>(platform::ReadCounter() - start) / static_cast<double>(frequency);
}

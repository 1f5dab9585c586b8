#include "platform/Console.h"

#include <cstdio>

namespace platform
{

void PrintLine(std::string_view text, Flush flush)
{
    // One call of the system's own fprintf, which holds the stream's lock throughout. MinGW's
    // fprintf and _lock_file guess that lock's number, and under Wine they guess wrong.
    __ms_fprintf(stdout, "%.*s\n", static_cast<int>(text.size()), text.data());
    if (flush == Flush::Yes)
        std::fflush(stdout);
}

} // namespace platform

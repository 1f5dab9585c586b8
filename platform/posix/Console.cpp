#include "platform/Console.h"

#include "platform/posix/Stream.h"

namespace platform
{

void PrintLine(std::string_view text, Flush flush)
{
    WriteToStream(stdout, {text, "\n"}, flush);
}

} // namespace platform

#pragma once

#include <string_view>

namespace platform
{

enum class Flush
{
    No,
    Yes
};

/// Writes the text and a line end to standard output. No other thread's output lands inside the
/// line, and a reader that has gone away does not end the process.
void PrintLine(std::string_view text, Flush flush = Flush::Yes);

} // namespace platform

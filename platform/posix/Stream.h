#pragma once

#include "platform/Console.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace platform
{

/// Writes the pieces as one unit, without raising SIGPIPE in the host.
void WriteToStream(std::FILE* stream, std::initializer_list<std::string_view> pieces, Flush flush);

} // namespace platform

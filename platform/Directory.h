#pragma once

namespace platform
{

/// Changes the whole process's current directory. False leaves it as it was.
bool ChangeDirectory(const char* path);

} // namespace platform

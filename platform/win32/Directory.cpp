#include "platform/Directory.h"

#include <direct.h>

namespace platform
{

bool ChangeDirectory(const char* path)
{
    return _chdir(path) == 0;
}

} // namespace platform

#include "platform/Directory.h"

#include <unistd.h>

namespace platform
{

bool ChangeDirectory(const char* path)
{
    return chdir(path) == 0;
}

} // namespace platform

#include "shared/Owner.h"
#include "shared/Report.h"

#include <array>

std::ofstream g_ErrorLog;
std::ofstream g_WarningLog;

extern "C" [[gnu::visibility("default")]] void NewAndDelete64Bytes()
{
    using Block = std::array<char, 64>;
    Block* volatile block = NewOwned<Block>("NewAndDelete64Bytes");
    DeleteOwned<Block>("NewAndDelete64Bytes", block);
}

#include "platform/posix/Stream.h"

#include <signal.h>

namespace platform
{

void WriteToStream(std::FILE* stream, std::initializer_list<std::string_view> pieces, Flush flush)
{
    sigset_t brokenPipe;
    sigset_t hostMask;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &hostMask);

    flockfile(stream);
    for (const std::string_view piece : pieces)
        std::fwrite(piece.data(), 1, piece.size(), stream);
    if (flush == Flush::Yes)
        std::fflush(stream);
    const bool failed = std::ferror(stream) != 0;
    funlockfile(stream);

    // Collect the signal that a failed write left pending, before it is unblocked.
    if (failed && sigismember(&hostMask, SIGPIPE) == 0)
    {
        const timespec noWait{};
        sigtimedwait(&brokenPipe, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &hostMask, nullptr);
}

} // namespace platform

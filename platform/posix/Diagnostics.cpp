#include "platform/Diagnostics.h"

#include "platform/posix/Stream.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform
{
namespace
{

bool IsDebuggerAttached()
{
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char buffer[1024];
    const ssize_t length = read(file, buffer, sizeof buffer);
    close(file);
    if (length <= 0)
        return false;

    const std::string_view status(buffer, static_cast<std::size_t>(length));
    return status.find("\nTracerPid:\t") != std::string_view::npos &&
           status.find("\nTracerPid:\t0\n") == std::string_view::npos;
}

} // namespace

void WriteDebuggerOutput(const char* text)
{
    if (IsDebuggerAttached())
        WriteToStream(stderr, {text}, Flush::Yes);
}

void BreakIfDebugged()
{
    if (!IsDebuggerAttached())
        return;

    // A debugger stops even at an ignored signal. A mere tracer passes the signal on, and it must
    // not end the host then.
    struct sigaction ignore = {};
    struct sigaction hostAction = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTRAP, &ignore, &hostAction);
    raise(SIGTRAP);
    sigaction(SIGTRAP, &hostAction, nullptr);
}

void ShowErrorBox(const char* caption, const char* text)
{
    WriteToStream(stderr, {caption, "\n", text, "\n"}, Flush::Yes);
}

AssertionAnswer ShowAssertionBox(const char* caption, const char* text)
{
    ShowErrorBox(caption, text);
    return AssertionAnswer::Abort;
}

} // namespace platform

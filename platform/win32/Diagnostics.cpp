#include "platform/Diagnostics.h"

#include "platform/win32/System.h"

namespace platform
{
namespace
{

int ShowBox(const char* caption, const char* text, UINT buttons)
{
    return MessageBoxA(GetForegroundWindow(), text, caption,
                       buttons | MB_ICONERROR | MB_SYSTEMMODAL);
}

} // namespace

void WriteDebuggerOutput(const char* text)
{
    OutputDebugStringA(text);
}

void BreakIfDebugged()
{
    if (IsDebuggerPresent())
        DebugBreak();
}

void ShowErrorBox(const char* caption, const char* text)
{
    ShowBox(caption, text, MB_OK);
}

AssertionAnswer ShowAssertionBox(const char* caption, const char* text)
{
    switch (ShowBox(caption, text, MB_ABORTRETRYIGNORE))
    {
    case IDIGNORE:
        return AssertionAnswer::Ignore;
    case IDRETRY:
        return AssertionAnswer::Retry;
    default:
        return AssertionAnswer::Abort;
    }
}

} // namespace platform

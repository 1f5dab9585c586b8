#pragma once

namespace platform
{

enum class AssertionAnswer
{
    Abort, ///< Also when no box could be shown.
    Retry,
    Ignore
};

void WriteDebuggerOutput(const char* text);

/// Stops in the debugger if one is attached and does nothing otherwise. Never allocates.
void BreakIfDebugged();

/// Where there is a desktop the boxes are system-modal and wait for the user. Elsewhere their
/// caption and text go to standard error and nobody is asked.
void ShowErrorBox(const char* caption, const char* text);
AssertionAnswer ShowAssertionBox(const char* caption, const char* text);

} // namespace platform

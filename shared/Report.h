#pragma once

#include "platform/Diagnostics.h"

#include <cstdint>
#include <fstream>
#include <string>

/// Defined with the other global objects, in load order.
extern std::ofstream g_ErrorLog;
extern std::ofstream g_WarningLog;

/// Creates or empties both logs in the current directory. A log that fails to open, is opened
/// twice, is closed while not open or fails a write stays silent until the library is unloaded.
void OpenLogs(const std::string& prefix);
void CloseLogs();

/// A failure that the user must see: debugger output, a message box, then the error log. The box
/// may wait for the user, so hold no lock. No report gets a line end added.
[[gnu::format(printf, 1, 2)]] void Error(const char* format, ...);
void ReportError(const std::string& text);

/// A note for the debugger output and the warning log.
[[gnu::format(printf, 1, 2)]] void Warning(const char* format, ...);

/// Reports a failed check and asks the user. True to break into the debugger, false to go on; any
/// other answer, or none, ends the process.
bool AssertFailed(const char* file, const char* expression, std::int32_t line, const char* function,
                  const std::string& message);

/// "CClass::Function", out of the compiler's signature of that function.
std::string QualifiedName(const char* signature);

/// A consistency check, in every build. Unless the process is ended, the next statement runs.
#define ASSERT(condition)                                                                          \
    do                                                                                             \
    {                                                                                              \
        if (!(condition) && AssertFailed(__FILE__, #condition, __LINE__,                           \
                                         QualifiedName(__PRETTY_FUNCTION__).c_str(), {}))          \
            platform::BreakIfDebugged();                                                           \
    } while (false)

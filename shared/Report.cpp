#include "shared/Report.h"

#include "platform/Lock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string_view>

namespace
{

/// Guards the buffers and the two logs. Never held while a box is open.
constinit platform::CStaticLock g_ReportLock;
char g_ErrorBuffer[4096];
char g_WarningBuffer[4096];
char g_AssertionBuffer[2048];

[[gnu::format(printf, 2, 0)]] std::string FormatList(std::span<char> buffer, const char* format,
                                                     std::va_list values)
{
    const std::lock_guard lock(g_ReportLock);
    if (std::vsnprintf(buffer.data(), buffer.size(), format, values) < 0)
        return {};
    return buffer.data();
}

[[gnu::format(printf, 2, 3)]] std::string Format(std::span<char> buffer, const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::string text = FormatList(buffer, format, values);
    va_end(values);
    return text;
}

void OpenLog(std::ofstream& log, const std::string& name)
{
    // A successful open clears the stream's state, but a failure is meant to last.
    const std::ios::iostate earlier = log.rdstate();
    log.open(name);
    log.setstate(earlier);
}

void AppendToLog(std::ofstream& log, const std::string& text)
{
    const std::lock_guard lock(g_ReportLock);
    if (log.is_open())
        log << text;
}

} // namespace

void OpenLogs(const std::string& prefix)
{
    const std::lock_guard lock(g_ReportLock);
    OpenLog(g_ErrorLog, prefix + "Errorlog.txt");
    OpenLog(g_WarningLog, prefix + "Warninglog.txt");
}

void CloseLogs()
{
    const std::lock_guard lock(g_ReportLock);
    g_ErrorLog.close();
    g_WarningLog.close();
}

void Error(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    const std::string text = FormatList(g_ErrorBuffer, format, values);
    va_end(values);
    ReportError(text);
}

void ReportError(const std::string& text)
{
    platform::WriteDebuggerOutput(text.c_str());
    platform::ShowErrorBox("Error !", text.c_str());
    AppendToLog(g_ErrorLog, text);
}

void Warning(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    const std::string text = FormatList(g_WarningBuffer, format, values);
    va_end(values);
    platform::WriteDebuggerOutput(text.c_str());
    AppendToLog(g_WarningLog, text);
}

bool AssertFailed(const char* file, const char* expression, std::int32_t line, const char* function,
                  const std::string& message)
{
    const std::string text =
        Format(g_AssertionBuffer,
               "Assertion failed : %s %c %s \n\nFunction : %s\nFile : \"%s\" Line : %i.\n\n"
               "Please contact the application's support team for more informations.\n"
               "Press retry to debug the application.",
               expression, message.empty() ? ' ' : ':', message.c_str(), function, file, line);
    Warning("Assert Error : %s %s\n   Function : %s\n   File : \"%s\", Line : %i\n", expression,
            message.c_str(), function, file, line);
    platform::WriteDebuggerOutput(text.c_str());

    const auto answer = platform::ShowAssertionBox("Assert Error !", text.c_str());
    if (answer == platform::AssertionAnswer::Abort)
        std::abort();
    return answer == platform::AssertionAnswer::Retry;
}

std::string QualifiedName(const char* signature)
{
    std::string_view name = signature;
    name = name.substr(0, name.find('('));
    return std::string(name.substr(name.find_last_of(" *&") + 1));
}

#pragma once

#include <fstream>
#include <string>

#include <sys/types.h>

/// A setting that CTest passes in the environment. Throws when it is missing.
std::string TestSetting(const char* name);

/// Whether the host is the Windows one, under Wine.
bool IsWindowsHost();

/// A running test_host, started in the current directory. Its standard output goes to "host.out"
/// there. Whatever goes wrong with the process, a crash or a hang, throws.
class CHostProcess
{
public:
    CHostProcess();
    ~CHostProcess();
    CHostProcess(const CHostProcess&) = delete;

    /// Sends a command and gives its reply.
    std::string Ask(const std::string& command);

    /// Lets the host return from main, and checks that it ends well.
    void Exit();

private:
    void Send(const std::string& command) const;
    bool HasEnded();
    [[noreturn]] void Fail(const std::string& command) const;

    pid_t process = 0;
    int input = -1;
    std::ifstream output;
    std::string unfinishedLine;
    bool ended = false;
    int status = 0;
};

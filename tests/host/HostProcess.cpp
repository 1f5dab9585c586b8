#include "tests/host/HostProcess.h"

#include "tests/support/Helpers.h"

#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

std::string TestSetting(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        throw std::runtime_error(std::string(name) + " is not set; run these tests through ctest");
    return value;
}

bool IsWindowsHost()
{
    return TestSetting("VESSARIL_TEST_HOST").ends_with(".exe");
}

CHostProcess::CHostProcess()
{
    std::string wine = "wine";
    std::string host = TestSetting("VESSARIL_TEST_HOST");
    std::string library = TestSetting("VESSARIL_TEST_LIBRARY");
    char* withWine[] = {wine.data(), host.data(), library.data(), nullptr};
    char** arguments = IsWindowsHost() ? withWine : withWine + 1;

    // A handler, unlike SIG_IGN, is not passed on: SIGPIPE stays fatal for the host.
    signal(SIGPIPE, [](int) {});
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    input = ends[1];

    // Files, so that the host never blocks on output that nobody has read yet.
    WriteWhole("host.out", "");
    output.open("host.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "host.out", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "host.err",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = posix_spawnp(&process, arguments[0], &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (error != 0)
        throw std::runtime_error(std::string("cannot start ") + arguments[0]);
}

CHostProcess::~CHostProcess()
{
    if (!HasEnded())
    {
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
    }
    close(input);
}

std::string CHostProcess::Ask(const std::string& command)
{
    Send(command);
    std::string line;
    const auto hasReplied = [&] {
        output.clear();
        for (char next = 0; !line.starts_with('@') && output.get(next);)
        {
            if (next == '\n')
                line = std::exchange(unfinishedLine, {});
            else if (next != '\r')
                unfinishedLine += next;
        }
        return line.starts_with('@');
    };
    if (!WaitUntil([&] { return hasReplied() || HasEnded(); }) || ended)
        Fail(command);
    return line.substr(1);
}

void CHostProcess::Exit()
{
    Send("exit");
    if (!WaitUntil([&] { return HasEnded(); }))
        Fail("exit");
    // Wine may give 1 for no reason (see scripts/with-wine). No crash or abort gives that code.
    const bool wineQuirk = IsWindowsHost() && WIFEXITED(status) && WEXITSTATUS(status) == 1;
    if (status != 0 && !wineQuirk)
        Fail("exit");
}

void CHostProcess::Send(const std::string& command) const
{
    const std::string line = command + '\n';
    if (write(input, line.data(), line.size()) != std::ssize(line))
        Fail(command);
}

bool CHostProcess::HasEnded()
{
    ended = ended || waitpid(process, &status, WNOHANG) == process;
    return ended;
}

void CHostProcess::Fail(const std::string& command) const
{
    const std::string how = ended ? "ended with status " + std::to_string(status) : "hung";
    const std::string printed = ReadWhole("host.out");
    throw std::runtime_error(
        "the host " + how + " at \"" + command + "\", after printing:\n" +
        printed.substr(printed.size() - std::min<std::size_t>(printed.size(), 1000)) +
        ReadWhole("host.err"));
}

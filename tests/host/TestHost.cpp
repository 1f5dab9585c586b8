// test_host LIBRARY
//
// A host that loads the library at run time and does as its standard input says, one command a
// line. Each reply is a line that begins with '@', among the library's own lines. The same source
// makes the Linux host and the Windows host.

#include <vessaril/vessaril_server.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "tests/host/System.h"

namespace
{

const char* g_LibraryPath = nullptr;
void* g_pLibrary = nullptr;

#define CALL(function) reinterpret_cast<decltype(&(function))>(FindSymbol(g_pLibrary, #function))

IVessarilServer* Server()
{
    return static_cast<IVessarilServer*>(CALL(CreateInterface)("VessarilServer001", nullptr));
}

struct Listener_t final : CVessarilCallbackBase
{
    void Run(void* data) override
    {
        const auto* answer = static_cast<const ServerAuthentication_t*>(data);
        heard += "result " + std::to_string(answer->result) + " value " +
                 std::to_string(answer->value) +
                 (Server()->IsAuthenticated() ? " authenticated;" : ";");
        // The return address and the saved frame pointer lie between the frame and the caller's
        // stack.
        if ((reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + 2 * sizeof(void*)) %
                16 !=
            0)
            heard += "misaligned stack;";
        if (once)
            CALL(VessarilAPI_UnregisterCallback)(this, CALLBACK_SERVER_AUTHENTICATION);
    }

    bool once = false;
    static inline std::string heard;
};

Listener_t g_Listener;
Listener_t g_OneTimeListener;

std::string YesOrNo(bool value)
{
    return value ? "yes" : "no";
}

std::string Pump()
{
    CallLikeAForeignHost(CALL(VessarilAPI_RunCallbacks));
    return std::exchange(Listener_t::heard, {});
}

void Load()
{
    g_pLibrary = OpenLibrary(g_LibraryPath);
    if (g_pLibrary == nullptr)
        std::abort();
}

void Unload()
{
    CloseLibrary(std::exchange(g_pLibrary, nullptr));
    if (IsLibraryLoaded(g_LibraryPath))
        std::abort();
}

void CallEverything()
{
    Server()->OnUserConnected("late");
    Server()->AuthenticateServer();
    CALL(VessarilAPI_RunCallbacks)();
    CALL(VessarilAPI_UnregisterCallback)(&g_Listener, CALLBACK_SERVER_AUTHENTICATION);
    CALL(VessarilAPI_Shutdown)();
    if (Server()->IsAuthenticated())
        std::abort();
}

void Listen(Listener_t& listener, bool once)
{
    listener.once = once;
    CALL(VessarilAPI_RegisterCallback)(&listener, CALLBACK_SERVER_AUTHENTICATION);
}

std::string Execute(const std::string& command, const std::string& argument)
{
    const char* text = argument == "null" ? nullptr : argument.c_str();
    const std::map<std::string, std::function<std::string()>> questions = {
        {"init", [&] { return YesOrNo(CALL(VessarilAPI_Init)(text)); }},
        {"authenticate", [] { return YesOrNo(Server()->AuthenticateServer()); }},
        {"authenticated", [] { return YesOrNo(Server()->IsAuthenticated()); }},
        {"pump", Pump},
        {"threads", [] { return std::to_string(CountThreads()); }},
        {"free-slot", [] { return std::to_string(FirstFreeThreadLocalSlot()); }},
        {"fork-and-exit", [] { return YesOrNo(ForkedChildExitsCleanly()); }},
    };
    const std::map<std::string, std::function<void()>> orders = {
        {"load", Load},
        {"unload", Unload},
        {"reload-many",
         [&] {
             for (int i = std::stoi(argument); i > 0; --i)
             {
                 Load();
                 Unload();
             }
         }},
        {"listen", [] { Listen(g_Listener, false); }},
        {"listen-once", [] { Listen(g_OneTimeListener, true); }},
        {"join", [&] { Server()->OnUserConnected(text); }},
        {"leave", [&] { Server()->OnUserDisconnected(text); }},
        {"join-many",
         [&] {
             for (int i = 0; i < std::stoi(argument); ++i)
                 Server()->OnUserConnected(("user" + std::to_string(i)).c_str());
         }},
        {"shutdown",
         [] {
             CALL(VessarilAPI_Shutdown)
             ();
         }},
        {"call-everything-at-exit", [] { std::atexit(CallEverything); }},
    };

    if (const auto question = questions.find(command); question != questions.end())
        return question->second();
    orders.at(command)();
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    g_LibraryPath = argv[1];
    for (std::string line; std::getline(std::cin, line) && line != "exit";)
    {
        const std::size_t blank = line.find(' ');
        const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
        std::fputs(('@' + Execute(line.substr(0, blank), argument) + '\n').c_str(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

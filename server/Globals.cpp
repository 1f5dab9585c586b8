// Every long-lived object of the library. They are built in this order at load and destroyed in the
// reverse order at unload, which only holds because they stand in one file.

#include "api/ServerCommands.h"
#include "api/VessarilCallbacks.h"
#include "api/VessarilConnectionManager.h"
#include "api/vessarilrequestmanager.h"
#include "server/HostCall.h"
#include "server/VessarilServer.h"
#include "shared/CryptoUtils.h"
#include "shared/EventManager.h"
#include "shared/InterfaceRegistry.h"
#include "shared/MemoryReport.h"
#include "shared/Report.h"

static void* CreateServerInterface()
{
    return static_cast<IVessarilServer*>(&g_Server);
}

/// At unload the server object is emptied but not destroyed. The host holds a pointer to it, and
/// its own exit handlers may run after ours and still call it.
union ServerStorage_t
{
    constexpr ServerStorage_t() : server() {}
    ~ServerStorage_t() { server.ReleaseUsers(); }

    CVessarilServer server;
};

std::ofstream g_ErrorLog;
std::ofstream g_WarningLog;
CMemoryTrackerLifetime g_MemoryTrackerLifetime;
CEventManager g_EventManager;
CVessarilCallbackManager g_CallbackManager;
CVessarilConnectionManager g_ConnectionManager;
CVessarilRequestManager g_RequestManager;
constinit ServerStorage_t g_ServerStorage;
constinit CVessarilServer& g_Server = g_ServerStorage.server;
CInterfaceRegistration g_ServerRegistration(CreateServerInterface, VESSARIL_SERVER_INTERFACE);

/// Destroyed first. Without a shut-down the worker is still running then, and it hands packets to
/// objects that go before its own.
struct UnloadGuard_t
{
    UnloadGuard_t() { PrepareCryptography(); }

    ~UnloadGuard_t()
    {
        g_bUnloading = true;
        g_ConnectionManager.StopAndWait();
    }
} g_UnloadGuard;

void HandleServerCommand(const CPacket& packet)
{
    g_Server.OnPacket(packet);
}

// Five of the six exported functions; CreateInterface is with the interface registry. Steps that
// must run whatever the others did are served one by one.

#include "api/VessarilCallbacks.h"
#include "api/VessarilConnectionManager.h"
#include "api/vessarilrequestmanager.h"
#include "platform/Directory.h"
#include "server/HostCall.h"
#include "server/VessarilServer.h"
#include "shared/NetAddress.h"
#include "shared/Random.h"
#include "shared/Report.h"

#include <ctime>

bool VessarilAPI_Init(const char* directory)
{
    return ServeHost([&] {
        if (directory == nullptr)
            return false;
        OpenLogs("vessarilServer");
        // If this fails, the files are looked for where the process already is.
        platform::ChangeDirectory(directory);
        if (!NetStartup() || !IVessarilConnectionManager::GetInstance()->Init())
            return false;
        CVessarilRequestManager::GetInstance()->StayConnected();
        if (!g_Server.Init())
            return false;
        SeedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
        return true;
    });
}

void VessarilAPI_Shutdown()
{
    ServeHost([] { g_Server.Disconnect(); });
    ServeHost([] {
        IVessarilConnectionManager::GetInstance()->Shutdown();
        NetShutdown();
        CloseLogs();
    });
}

void VessarilAPI_RunCallbacks()
{
    ServeHost([] { g_CallbackManager.RunCallbacks(); });
    ServeHost([] { CVessarilRequestManager::GetInstance()->ManageRequests(false); });
    ServeHost([] { IEventManager::GetInstance()->DispatchEvents(); });
}

void VessarilAPI_RegisterCallback(CVessarilCallbackBase* callback, int id)
{
    ServeHost([&] { g_CallbackManager.RegisterCallback(callback, id); });
}

void VessarilAPI_UnregisterCallback(CVessarilCallbackBase* callback, int id)
{
    ServeHost([&] { g_CallbackManager.UnregisterCallback(callback, id); });
}

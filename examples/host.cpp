// A whole host: it authenticates, reports a few users and shuts down.
//
//     example_host DIRECTORY
//
// DIRECTORY holds "Vessaril.conf" and "server.vessarilcertificate".

#include <vessaril/vessaril_server.h>

#include <chrono>
#include <cstdio>
#include <thread>

class CAuthenticationListener : public CVessarilCallbackBase
{
public:
    void Run(void* data) override
    {
        const auto* answer = static_cast<const ServerAuthentication_t*>(data);
        std::printf("host: the daemon %s this server (result %d, value %d)\n",
                    answer->result == AUTHENTICATION_REFUSED ? "refused" : "accepted",
                    answer->result, answer->value);
        answered = true;
    }

    bool answered = false;
};

// A real server calls the pump once in each round of its main loop.
static void Tick()
{
    VessarilAPI_RunCallbacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

int main(int argc, char** argv)
{
    if (argc != 2 || !VessarilAPI_Init(argv[1]))
    {
        std::fprintf(stderr, "usage: example_host DIRECTORY\n");
        return 2;
    }
    auto* server =
        static_cast<IVessarilServer*>(CreateInterface(VESSARIL_SERVER_INTERFACE, nullptr));

    CAuthenticationListener listener;
    VessarilAPI_RegisterCallback(&listener, CALLBACK_SERVER_AUTHENTICATION);
    if (server->AuthenticateServer())
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!listener.answered && std::chrono::steady_clock::now() < deadline)
            Tick();
    }

    const bool accepted = server->IsAuthenticated();
    if (accepted)
    {
        std::printf("host: Ada and Brook join\n");
        server->OnUserConnected("Ada");
        server->OnUserConnected("Brook");
        Tick();

        std::printf("host: Ada leaves, Chidi joins\n");
        server->OnUserDisconnected("Ada");
        server->OnUserConnected("Chidi");
        Tick();
    }

    std::printf("host: shutting down%s\n", accepted ? "" : ", not authenticated");
    VessarilAPI_Shutdown();
    // One last pump delivers, and frees, what the shut-down left waiting.
    VessarilAPI_RunCallbacks();
    VessarilAPI_UnregisterCallback(&listener, CALLBACK_SERVER_AUTHENTICATION);
    return accepted ? 0 : 1;
}

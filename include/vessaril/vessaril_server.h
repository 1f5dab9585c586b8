// The Vessaril server library: attaches a server application (the host) to a Vessaril daemon.
//
// Call everything from one thread, the one that pumps, unless a comment says otherwise.
//
// Hosts built with other compilers rely on the layout of what is declared here. Keep the order of
// the virtual functions, and add no virtual destructor, no overload and no standard-library type.

#ifndef VESSARIL_SERVER_H
#define VESSARIL_SERVER_H

#if !defined(_WIN32)
#define VESSARIL_API extern "C" __attribute__((visibility("default")))
#define VESSARIL_CALL
#elif defined(VESSARIL_BUILDING_LIBRARY)
#define VESSARIL_API extern "C" __declspec(dllexport)
#define VESSARIL_CALL __cdecl
#else
#define VESSARIL_API extern "C" __declspec(dllimport)
#define VESSARIL_CALL __cdecl
#endif

/// The name under which CreateInterface hands out IVessarilServer.
constexpr const char* VESSARIL_SERVER_INTERFACE = "VessarilServer001";

/// The return codes of CreateInterface.
constexpr int INTERFACE_FOUND = 0;
constexpr int INTERFACE_NOT_FOUND = 1;

/// The callback with the daemon's answer to an authentication. Its data: ServerAuthentication_t.
constexpr int CALLBACK_SERVER_AUTHENTICATION = 201;

/// The one `result` that means no.
constexpr int AUTHENTICATION_REFUSED = -2;

/// Two signed 32-bit numbers, both as the daemon sent them.
struct ServerAuthentication_t
{
    int value;
    int result;
};

/// Derive from this to receive callbacks. The host owns its objects and keeps them alive while they
/// are registered.
class CVessarilCallbackBase
{
public:
    /// Called inside VessarilAPI_RunCallbacks. `data` is valid until it returns. It may call the
    /// library, but must neither throw nor unload it.
    virtual void Run(void* data) = 0;

protected:
    ~CVessarilCallbackBase() = default;
};

/// The library's one server object. Its requests are queued, and go out at a later pump.
class IVessarilServer
{
public:
    /// Reads "server.vessarilcertificate" and queues the authentication; the answer comes as
    /// CALLBACK_SERVER_AUTHENTICATION. False when the file is missing, short or of another version.
    virtual bool AuthenticateServer() = 0;

    /// True from the daemon's acceptance until it orders the server to leave or demands a new
    /// connection; a later acceptance sets it again. A lost link or a refusal does not clear it.
    /// Always false once VessarilAPI_Shutdown has returned, even in the callback for an acceptance.
    virtual bool IsAuthenticated() = 0;

    /// Report a user. Reports go out in the order made, also after an outage. Double quotes and
    /// line feeds are dropped from the name; a null name is ignored.
    virtual void OnUserConnected(const char* name) = 0;
    virtual void OnUserDisconnected(const char* name) = 0;

protected:
    ~IVessarilServer() = default;
};

/// Opens the logs, makes `directory` the whole process's current directory and reads
/// "Vessaril.conf" there. Call it once per load. False when `directory` is null, when the network
/// cannot be started, and after VessarilAPI_Shutdown.
VESSARIL_API bool VESSARIL_CALL VessarilAPI_Init(const char* directory);

/// Sends what is queued, takes leave of the daemon and closes the link for good. Waits about two
/// seconds for a daemon that is away, and up to one more for it to read the last of it.
VESSARIL_API void VESSARIL_CALL VessarilAPI_Shutdown();

/// The pump: runs waiting callbacks, connects when needed and sends what is queued. Call it
/// regularly.
VESSARIL_API void VESSARIL_CALL VessarilAPI_RunCallbacks();

/// Objects are called in the order of their registration, once for each registration. Both
/// functions may be called at any time, from any thread and from inside Run. Unregistering does not
/// wait for a Run that the pump's thread is in or about to enter.
VESSARIL_API void VESSARIL_CALL VessarilAPI_RegisterCallback(CVessarilCallbackBase* callback,
                                                             int id);
VESSARIL_API void VESSARIL_CALL VessarilAPI_UnregisterCallback(CVessarilCallbackBase* callback,
                                                               int id);

/// The object registered under `name`, or null. The library owns it. `returnCode` may be null.
/// May be called at any time and from any thread.
VESSARIL_API void* VESSARIL_CALL CreateInterface(const char* name, int* returnCode);

#endif

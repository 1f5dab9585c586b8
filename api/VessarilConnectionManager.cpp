#include "api/VessarilConnectionManager.h"

#include "api/vessarilrequestmanager.h"
#include "platform/Console.h"
#include "shared/Clock.h"
#include "shared/EventManager.h"
#include "shared/File.h"
#include "shared/NetAddress.h"
#include "shared/NumberText.h"
#include "shared/Report.h"

#include <cryptopp/cryptlib.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{

constexpr const char* CONFIGURATION_FILE = "Vessaril.conf";
constexpr const char* DEFAULT_ADDRESS = "localhost:22051";

constexpr std::chrono::milliseconds IDLE_PAUSE{30};
constexpr int CONNECT_ATTEMPTS = 3;
constexpr std::chrono::milliseconds CONNECT_RETRY_PAUSE{33};
constexpr std::chrono::milliseconds CONNECT_POLL_INTERVAL{5};
constexpr float RECONNECT_WINDOW_SECONDS = 20.0F;

/// The protocol has no framing: a silence of this length ends a packet.
constexpr std::chrono::milliseconds BURST_GAP{20};
constexpr std::size_t READ_BYTES = 1500;
constexpr std::int32_t MAX_BURST_BYTES = 1 << 20;

constexpr double SEND_TIMEOUT_SECONDS = 2.0;
constexpr std::chrono::milliseconds SEND_POLL_INTERVAL{20};
constexpr double LINGER_SECONDS = 1.0;

void PostLinkEvent(const char* name, int priority,
                   std::initializer_list<std::pair<const char*, bool>> parameters)
{
    try
    {
        std::unique_ptr<IEvent> event(CreateEvent(name));
        for (const auto& [parameter, value] : parameters)
            event->SetBool(parameter, value);
        IEventManager::GetInstance()->PostEvent(event.release(), priority);
    }
    catch (const std::bad_alloc&)
    {
        // The link has changed either way, and the tracker has logged the shortage.
    }
}

} // namespace

CVessarilConnectionManager::CVessarilConnectionManager() : CThread(true)
{
    FinishConstruction();
}

CVessarilConnectionManager::~CVessarilConnectionManager()
{
    StopAndWait();
    CloseSocket();
}

bool CVessarilConnectionManager::Init()
{
    // The worker may be at work already, if the host pumped a request before this.
    const CMutexLock lock(&mutex);
    if (!IsRunning())
        return false;
    if (initialized)
        return true;

    address = ReadFileText(CONFIGURATION_FILE).value_or(DEFAULT_ADDRESS);
    // The first look-up of a name loads the resolver's modules. Left to the worker, that would
    // deadlock with an unload, which holds the loader's lock while it waits for the worker.
    const CNetAddress firstLookUp(address);
    try
    {
        clientId = keySource.emplace().DrawClientId();
    }
    catch (const CryptoPP::Exception& exception)
    {
        platform::PrintLine(exception.what());
        return false;
    }
    initialized = true;
    platform::PrintLine("- Connection manager initialized.");
    return true;
}

void CVessarilConnectionManager::Shutdown()
{
    const CMutexLock lock(&mutex);
    if (IsReady())
        LetDaemonFinishReading();
    Disconnect(true);
    SetRunning(false);
    // A socket that is still connecting has to go too, before the network is stopped under it.
    CloseSocket();
}

// A byte from the daemon that meets a closed socket resets the connection, and what the system has
// not delivered of our last batch is then thrown away. So wait for the daemon to close first.
void CVessarilConnectionManager::LetDaemonFinishReading()
{
    platform::FinishSending(socket);
    for (const double deadline = GetTime() + LINGER_SECONDS; GetTime() < deadline;)
    {
        CPacket ignored(false);
        if (ReadInto(ignored) == ReadResult::LinkLost)
            return;
    }
}

bool CVessarilConnectionManager::IsConnected()
{
    const CMutexLock lock(&mutex);
    return initialized && socket != platform::NO_SOCKET &&
           (state == CONNECTION_STATE_CONNECTED || state == CONNECTION_STATE_READY);
}

bool CVessarilConnectionManager::IsReady()
{
    const CMutexLock lock(&mutex);
    return IsConnected() && state == CONNECTION_STATE_READY;
}

bool CVessarilConnectionManager::Connect()
{
    const CMutexLock lock(&mutex);
    if (!IsConnected())
        state = CONNECTION_STATE_CONNECTING;
    return true;
}

void CVessarilConnectionManager::Disconnect(bool full)
{
    const CMutexLock lock(&mutex);
    if (!IsConnected())
        return;
    CloseSocket();
    if (full)
        sessionKey = ivMaterial = {};
    shortReconnect = !full;
    state = CONNECTION_STATE_DISCONNECTED;
    PostLinkEvent(EVENT_DISCONNECT, EVENT_PRIORITY_DISCONNECT, {{EVENT_PARAMETER_FULL, full}});
}

bool CVessarilConnectionManager::TransmitPacket(CPacket* packet)
{
    const CMutexLock lock(&mutex);
    if (!IsReady())
        return false;
    // The system would accept a send to a daemon that has just closed, and the data would be lost.
    // Closing is left to the worker, which may still have the daemon's last words to handle.
    if (platform::IsAtEndOfStream(socket))
        return false;

    packet->CompressData();
    if (!packet->Encrypt(sessionKey.data(), ivMaterial.data()))
        return false;
    std::vector<std::uint8_t> shifted(packet->Bytes().size());
    ConvertByte(packet->data, shifted.data(), packet->size);
    if (Send(shifted) == packet->size)
        return true;

    // After part of a packet, nothing more on this connection could be understood.
    Disconnect(false);
    return false;
}

void CVessarilConnectionManager::ResetDeadline()
{
    const CMutexLock lock(&mutex);
    reconnectDeadline = static_cast<float>(GetTime()) + RECONNECT_WINDOW_SECONDS;
}

void CVessarilConnectionManager::Run()
{
    while (IsRunning())
    {
        bool goOnAtOnce = false;
        try
        {
            goOnAtOnce = RunTurn();
        }
        catch (const std::exception& exception)
        {
            // Out of memory, most likely. Escaping from here would end the host.
            platform::PrintLine(exception.what());
            Disconnect(false);
        }
        if (!goOnAtOnce && IsRunning())
            platform::SleepFor(IDLE_PAUSE);
    }
}

ConnectionState CVessarilConnectionManager::GetState()
{
    const CMutexLock lock(&mutex);
    return state;
}

bool CVessarilConnectionManager::RunTurn()
{
    switch (GetState())
    {
    case CONNECTION_STATE_CONNECTED:
    case CONNECTION_STATE_READY:
        return ReadBurst();
    case CONNECTION_STATE_CONNECTING:
        if (!OpenSocket())
            return false;
        SendConnectionPacket();
        return true;
    default:
        return false;
    }
}

// The mutex is dropped between reads, so that a caller never sits out more than one wait. But the
// read that finds the link lost also closes it, so that nobody sends in between.
bool CVessarilConnectionManager::ReadBurst()
{
    CPacket burst(false);
    for (;;)
    {
        const CMutexLock lock(&mutex);
        if (!IsRunning())
            return false;

        const ReadResult result = ReadInto(burst);
        if (burst.size > MAX_BURST_BYTES)
        {
            Disconnect(false);
            return false;
        }
        if (result == ReadResult::MoreMayFollow)
            continue;

        if (burst.size > 0)
            ReceivePacket(&burst);
        if (result == ReadResult::LinkLost)
            Disconnect(false);
        return result == ReadResult::BurstComplete;
    }
}

std::int32_t CVessarilConnectionManager::WaitForData()
{
    return IsConnected() ? platform::WaitReadable(socket, BURST_GAP) : -1;
}

CVessarilConnectionManager::ReadResult CVessarilConnectionManager::ReadInto(CPacket& burst)
{
    const std::int32_t ready = WaitForData();
    if (ready <= 0)
        return ready == 0 ? ReadResult::BurstComplete : ReadResult::LinkLost;

    std::uint8_t buffer[READ_BYTES];
    const platform::Transfer received = platform::Receive(socket, buffer);
    if (!received)
        return ReadResult::LinkLost;
    burst.AddData(buffer, static_cast<std::int32_t>(*received));
    return ReadResult::MoreMayFollow;
}

void CVessarilConnectionManager::ReceivePacket(CPacket* packet)
{
    const CMutexLock lock(&mutex);
    packet->readPosition = 0;
    switch (packet->ReadLong())
    {
    case DAEMON_CODE_RECONNECT:
        Disconnect(true);
        Connect();
        connectionRepaired = true;
        break;
    case DAEMON_CODE_ACCEPTED:
        // The host's thread may have closed the link while this burst was being read.
        if (!IsConnected())
            break;
        state = CONNECTION_STATE_READY;
        CVessarilRequestManager::GetInstance()->WorkNow();
        break;
    default:
        ReceiveDataPacket(packet);
    }
}

void CVessarilConnectionManager::ReceiveDataPacket(CPacket* packet)
{
    packet->readPosition = 0;
    ConvertChar(packet->data, packet->data, packet->size);
    try
    {
        packet->Decrypt(sessionKey.data(), ivMaterial.data());
    }
    catch (const CryptoPP::Exception& exception)
    {
        platform::PrintLine(exception.what());
        return;
    }
    packet->UnCompressData();
    CVessarilRequestManager::GetInstance()->ReceivePacket(packet);
}

bool CVessarilConnectionManager::OpenSocket()
{
    if (!CreateSocket())
    {
        if (IsRunning())
            Error("Unable to create the socket !");
        return false;
    }

    const CNetAddress daemon([this] {
        const CMutexLock lock(&mutex);
        return address;
    }());
    platform::SocketAddress_t target;
    daemon.GetSockAddr(&target);
    platform::PrintLine("Trying to connect to " + daemon.ToString(false));

    for (int attempt = 0; attempt < CONNECT_ATTEMPTS && IsRunning(); ++attempt)
    {
        if (AttemptConnection(target))
            return true;
        platform::SleepFor(CONNECT_RETRY_PAUSE);
    }
    CloseSocket();
    return false;
}

bool CVessarilConnectionManager::CreateSocket()
{
    const CMutexLock lock(&mutex);
    if (!IsRunning())
        return false;
    // A turn that ended in an exception may have left one.
    CloseSocket();
    socket = platform::OpenTcpSocket();
    state = CONNECTION_STATE_CONNECTING;
    return socket != platform::NO_SOCKET;
}

// This sleeps between looks instead of waiting on the socket. The wait must leave the mutex free,
// and then Shutdown may close the socket at any moment.
bool CVessarilConnectionManager::AttemptConnection(const platform::SocketAddress_t& target)
{
    using platform::ConnectStatus;
    const auto look = [&](auto step) {
        const CMutexLock lock(&mutex);
        return IsRunning() ? step(socket, target) : ConnectStatus::Failed;
    };

    ConnectStatus status = look(platform::StartConnect);
    while (status == ConnectStatus::Pending)
    {
        status = look(platform::PollConnect);
        if (status == ConnectStatus::Pending)
            platform::SleepFor(CONNECT_POLL_INTERVAL);
    }
    return status == ConnectStatus::Connected;
}

void CVessarilConnectionManager::CloseSocket()
{
    const CMutexLock lock(&mutex);
    if (socket != platform::NO_SOCKET)
        platform::CloseSocket(std::exchange(socket, platform::NO_SOCKET));
}

void CVessarilConnectionManager::SendConnectionPacket()
{
    const CMutexLock lock(&mutex);
    if (!IsRunning())
        return;
    state = CONNECTION_STATE_CONNECTED;
    if (GetTime() > reconnectDeadline)
        shortReconnect = false;

    // If a send fails here, the next read finds the link lost.
    if (shortReconnect)
    {
        const std::string text = MakeShortConnectionPacket(clientId);
        ResetDeadline();
        SendText(text);
    }
    else
    {
        MakeSessionKey();
        const std::int32_t sent =
            SendText(MakeFullConnectionPacket(sessionKey, ivMaterial, clientId));
        platform::PrintLine("Sending full connection packet" + IntToString(sent));
        ResetDeadline();
        PostLinkEvent(EVENT_CONNECTED, EVENT_PRIORITY_CONNECTED,
                      {{EVENT_CONNECTED, true}, {EVENT_PARAMETER_REPAIRED, connectionRepaired}});
    }
    connectionRepaired = false;
}

void CVessarilConnectionManager::MakeSessionKey()
{
    sessionKey = ivMaterial = {};
    keySource.value().DrawKeyBytes(sessionKey);
    keySource.value().DrawKeyBytes(ivMaterial);
}

std::int32_t CVessarilConnectionManager::Send(std::span<const std::uint8_t> bytes)
{
    const double deadline = GetTime() + SEND_TIMEOUT_SECONDS;
    std::size_t sent = 0;
    while (sent < bytes.size() && IsRunning() && GetTime() <= deadline)
    {
        const platform::Transfer taken = platform::Send(socket, bytes.subspan(sent));
        if (!taken || (*taken == 0 && platform::WaitWritable(socket, SEND_POLL_INTERVAL) < 0))
            return -1;
        sent += *taken;
    }
    return static_cast<std::int32_t>(sent);
}

std::int32_t CVessarilConnectionManager::SendText(const std::string& text)
{
    return Send({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

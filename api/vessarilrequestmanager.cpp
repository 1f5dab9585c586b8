#include "api/vessarilrequestmanager.h"

#include "api/ServerCommands.h"
#include "api/VessarilConnectionManager.h"
#include "platform/Console.h"
#include "shared/Clock.h"
#include "shared/NumberText.h"
#include "shared/Owner.h"
#include "shared/Report.h"
#include "shared/TokenList.h"

#include <algorithm>
#include <utility>

namespace
{

// How long the next work is put off after each of these.
constexpr double PUSHED_WHILE_DOWN_SECONDS = 1.0;
constexpr double CONNECTION_ASKED_SECONDS = 0.3;
constexpr double FAILED_SECONDS = 3.0;
constexpr double BATCH_SENT_SECONDS = 60.0;

constexpr double KEEP_ALIVE_SECONDS = 10.0;
constexpr double RESEND_SECONDS = 25.0;

constexpr std::chrono::milliseconds QUIT_WAIT_STEP{250};
constexpr int QUIT_WAIT_STEPS = 8;

constexpr std::size_t MIN_BATCH_BYTES = 32;

constexpr const char* MANAGE_REQUESTS = "CVessarilRequestManager::ManageRequests";
constexpr const char* QUIT_MODE_WARNING = "Entering in quit mode !";

IVessarilConnectionManager& Link()
{
    return *IVessarilConnectionManager::GetInstance();
}

std::string CountText(std::size_t count)
{
    return UIntToString(static_cast<std::uint32_t>(count));
}

/// The entry that `request` would replace, or the list's end.
auto FindEqual(auto& list, const IVessarilRequest* request)
{
    if (request->matchesNothing)
        return list.end();
    return std::find_if(list.begin(), list.end(), [&](const IVessarilRequest* entry) {
        return entry->Match(request) == request;
    });
}

bool TransmitBatch(const std::vector<IVessarilRequest*>& queued, const IVessarilRequest* farewell)
try
{
    std::vector<const IVessarilRequest*> batch(queued.begin(), queued.end());
    // A shut-down that is under way has queued one already.
    if (farewell != nullptr && FindEqual(batch, farewell) == batch.end())
        batch.push_back(farewell);

    platform::PrintLine("Parsing " + CountText(batch.size()) + " requests");
    std::vector<std::string> lines;
    std::size_t bytes = 1;
    for (const IVessarilRequest* request : batch)
    {
        platform::PrintLine("- " + CountText(lines.size()) + " : \"" +
                                CVessarilDaemonRequest::SerializeForDisplay(*request) + '"',
                            platform::Flush::No);
        bytes += lines.emplace_back(request->Serialize()).size() + 1;
    }

    // Left to grow line by line, the packet would copy itself at every other line.
    CPacket packet(false);
    packet.Initialize(static_cast<std::int32_t>(std::max(bytes, MIN_BATCH_BYTES)));
    for (const std::string& line : lines)
        packet.AddString(line);
    packet.AddByte(0);
    return Link().TransmitPacket(&packet);
}
catch (const std::bad_alloc&)
{
    // Like any other failed send, this keeps the requests.
    return false;
}

bool IsWorkerToldToStop()
{
    const CThread* worker = CThread::GetCurrent();
    return worker != nullptr && !worker->IsRunning();
}

} // namespace

CVessarilRequestManager::CVessarilRequestManager() : CSingleton(this)
{
    nextWorkTime = GetTime();
}

void CVessarilRequestManager::PushRequest(IVessarilRequest* pRequest)
{
    ASSERT(pRequest);
    if (pRequest == nullptr)
        return;

    // Once it is in a list, the other thread may send and delete it.
    const std::int32_t queue = pRequest->GetQueue();
    std::size_t listSize = 0;
    {
        const CMutexLock lock(&mutex);
        RequestList& list = queue == REQUEST_QUEUE_OTHER ? otherRequests : pendingRequests;
        if (const auto equal = FindEqual(list, pRequest); equal != list.end())
            DeleteOwned("CVessarilRequestManager::PushRequest", std::exchange(*equal, pRequest));
        else
            list.push_back(pRequest);
        listSize = list.size();
    }

    if (queue == REQUEST_QUEUE_DAEMON && !Link().IsConnected())
        PutOffWork(PUSHED_WHILE_DOWN_SECONDS);
    platform::PrintLine("Adding request. Pending list size : " + CountText(listSize));
}

void CVessarilRequestManager::ManageRequests(bool quit)
{
    if (quit)
        Warning(QUIT_MODE_WARNING);
    else
    {
        PushKeepAliveIfDue();
        if (!IsWorkDue())
            return;
    }
    if (SendPending(quit))
        ResendOverdue();
}

void CVessarilRequestManager::SendWithFarewell(const IVessarilRequest& farewell)
{
    Warning(QUIT_MODE_WARNING);
    if (Link().IsReady())
        SendBatch(&farewell);
}

void CVessarilRequestManager::WorkNow()
{
    PutOffWork(0.0);
}

void CVessarilRequestManager::StayConnected()
{
    const CMutexLock lock(&mutex);
    stayConnected = true;
}

void CVessarilRequestManager::IdleDisconnect()
{
    {
        const CMutexLock lock(&mutex);
        if (!awaitingRequests.empty() || stayConnected)
            return;
    }

    CVessarilDaemonRequest request(DAEMON_REQUEST_DISCONNECT);
    request.AddArgument(DISCONNECT_REASON_IDLE);
    CPacket packet(false);
    packet.AddString(request.Serialize());
    const bool sent = Link().TransmitPacket(&packet);
    platform::PrintLine("Sending deco packet : " + IntToString(sent ? 1 : 0));
    Link().Disconnect(false);

    const CMutexLock lock(&mutex);
    keepAliveTime = GetTime() + KEEP_ALIVE_SECONDS;
}

void CVessarilRequestManager::ReceivePacket(CPacket* packet)
{
    packet->readPosition = 0;
    if (packet->capacity < 1)
        return;

    for (std::string line = packet->ReadString(); !line.empty(); line = packet->ReadString())
    {
        CTokenList words;
        words.Tokenize(line);
        // A packet can hold a great many lines, and an unload must not wait for them all.
        if (words.GetCount() < 2 || IsWorkerToldToStop())
            return;
        platform::PrintLine("received packet ! TYPE : `" + words.GetToken(0) + "` ID : `" +
                            words.GetToken(1) + '`');

        const auto id = static_cast<std::uint32_t>(ParseLeadingInt(words.GetToken(1)));
        if (IVessarilRequest* answered = TakeAwaiting(id))
            DeleteOwned("CVessarilRequestManager::ReceivePacket", answered);
        else
            platform::PrintLine("request not found !");

        CPacket command(false);
        command.AddString(line);
        HandleServerCommand(command);
    }
    IdleDisconnect();
}

void CVessarilRequestManager::PushKeepAliveIfDue()
{
    {
        const CMutexLock lock(&mutex);
        if (GetTime() <= keepAliveTime)
            return;
    }
    PushRequest(NewOwned<CVessarilDaemonRequest>(MANAGE_REQUESTS, DAEMON_REQUEST_KEEPALIVE));
    const CMutexLock lock(&mutex);
    keepAliveTime = GetTime() + KEEP_ALIVE_SECONDS;
}

bool CVessarilRequestManager::IsWorkDue()
{
    const CMutexLock lock(&mutex);
    return stayConnected || GetTime() > nextWorkTime;
}

void CVessarilRequestManager::PutOffWork(double seconds)
{
    const CMutexLock lock(&mutex);
    nextWorkTime = GetTime() + seconds;
}

bool CVessarilRequestManager::SendPending(bool quit)
{
    // Asked first, so that a pump with nothing to send never waits for the connection's mutex.
    if (!HasPending())
        return true;
    if (quit && !WaitForReadyLink())
        return true;
    if (!quit && !Link().IsReady())
    {
        // A link that the daemon has not accepted yet counts as a failed send.
        const bool asked = !Link().IsConnected() && Link().Connect();
        PutOffWork(asked ? CONNECTION_ASKED_SECONDS : FAILED_SECONDS);
        return false;
    }
    return SendBatch(nullptr);
}

bool CVessarilRequestManager::WaitForReadyLink()
{
    for (int step = 0; !Link().IsReady(); ++step)
    {
        // On an order to leave, the worker may have sent everything meanwhile.
        if (step == QUIT_WAIT_STEPS || !HasPending())
            return false;
        // At every step, since the daemon may have dropped the last connection.
        Link().Connect();
        platform::SleepFor(QUIT_WAIT_STEP);
    }
    return true;
}

bool CVessarilRequestManager::SendBatch(const IVessarilRequest* farewell)
{
    // Empty when a turn on the other thread came first.
    RequestList batch = TakeBatch();
    if (batch.empty() && farewell == nullptr)
        return true;
    if (!TransmitBatch(batch, farewell))
    {
        ReturnUnsentBatch(std::move(batch));
        PutOffWork(FAILED_SECONDS);
        return false;
    }
    SettleSentBatch(batch);
    IdleDisconnect();
    PutOffWork(BATCH_SENT_SECONDS);
    return true;
}

bool CVessarilRequestManager::HasPending()
{
    const CMutexLock lock(&mutex);
    return !pendingRequests.empty();
}

CVessarilRequestManager::RequestList CVessarilRequestManager::TakeBatch()
{
    const CMutexLock lock(&mutex);
    pendingRequests.insert(pendingRequests.end(), otherRequests.begin(), otherRequests.end());
    otherRequests.clear();
    return std::exchange(pendingRequests, {});
}

// All under one hold of the mutex, so that deleting a long batch cannot let an answer overtake its
// request on the way to the list.
void CVessarilRequestManager::SettleSentBatch(const RequestList& batch)
{
    const CMutexLock lock(&mutex);
    for (IVessarilRequest* request : batch)
    {
        if (request->AwaitsAnswer())
        {
            request->lastSentTime = GetTime();
            awaitingRequests.push_back(request);
        }
        else
            DeleteOwned(MANAGE_REQUESTS, request);
    }
}

void CVessarilRequestManager::ReturnUnsentBatch(RequestList batch)
{
    const CMutexLock lock(&mutex);
    for (IVessarilRequest*& request : batch)
    {
        if (FindEqual(pendingRequests, request) != pendingRequests.end())
            DeleteOwned(MANAGE_REQUESTS, std::exchange(request, nullptr));
    }
    std::erase(batch, nullptr);
    batch.insert(batch.end(), pendingRequests.begin(), pendingRequests.end());
    pendingRequests = std::move(batch);
}

void CVessarilRequestManager::ResendOverdue()
{
    RequestList overdue;
    bool nothingAwaited = false;
    {
        const CMutexLock lock(&mutex);
        if (awaitingRequests.empty())
            return;
        const auto isOverdue = [now = GetTime()](const IVessarilRequest* request) {
            return now - request->lastSentTime > RESEND_SECONDS;
        };
        std::copy_if(awaitingRequests.begin(), awaitingRequests.end(), std::back_inserter(overdue),
                     isOverdue);
        std::erase_if(awaitingRequests, isOverdue);
        nothingAwaited = awaitingRequests.empty();
    }

    for (IVessarilRequest* request : overdue)
        PushRequest(request);
    if (nothingAwaited)
        IdleDisconnect();
}

IVessarilRequest* CVessarilRequestManager::TakeAwaiting(std::uint32_t id)
{
    const CMutexLock lock(&mutex);
    const auto entry =
        std::find_if(awaitingRequests.begin(), awaitingRequests.end(),
                     [id](const IVessarilRequest* request) { return request->id == id; });
    if (entry == awaitingRequests.end())
        return nullptr;
    IVessarilRequest* request = *entry;
    awaitingRequests.erase(entry);
    return request;
}

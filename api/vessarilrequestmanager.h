#pragma once

#include "api/VessarilBaseRequest.h"
#include "shared/Mutex.h"
#include "shared/Packet.h"
#include "shared/Singleton.h"

#include <limits>
#include <vector>

/// The queue between whoever makes requests and the connection. It sends them in batches, keeps
/// those that await an answer and sends them again when none comes. Both threads use it.
///
/// Requests still queued at unload stay allocated, and show in the leak report.
class CVessarilRequestManager : public CSingleton<CVessarilRequestManager>
{
public:
    CVessarilRequestManager();

    /// Takes ownership. The request replaces an equal one that is still waiting to be sent.
    void PushRequest(IVessarilRequest* pRequest);

    /// One turn: keep-alive, send, resend. With `quit` it works whatever the time, and waits up to
    /// 2 seconds for a ready link. Not for the worker, which would have to make that link.
    void ManageRequests(bool quit);

    /// The worker's turn when the daemon orders the server to leave: sends what is queued, and
    /// `farewell` behind it, on the present link or not at all. The farewell never enters the
    /// queue, where a pump would connect for it.
    void SendWithFarewell(const IVessarilRequest& farewell);

    /// Lets the next turn work, whenever it was due.
    void WorkNow();

    /// Takes leave and closes the link, unless an answer is awaited or the manager stays connected.
    /// From then on there is a keep-alive request every 10 seconds.
    void IdleDisconnect();

    /// Reads a decoded packet's lines up to the first that is empty or a single word. Each retires
    /// the request that it answers and goes on to HandleServerCommand.
    void ReceivePacket(CPacket* packet);

    /// From now on every turn works, and the link is never closed for idleness.
    void StayConnected();

private:
    using RequestList = std::vector<IVessarilRequest*>;

    void PushKeepAliveIfDue();
    bool IsWorkDue();
    void PutOffWork(double seconds);
    /// False when the turn is over because the requests have to wait.
    bool SendPending(bool quit);
    bool WaitForReadyLink();
    /// False when the send failed. `farewell` may be null, and stays the caller's.
    bool SendBatch(const IVessarilRequest* farewell);
    bool HasPending();
    RequestList TakeBatch();
    void SettleSentBatch(const RequestList& batch);
    void ReturnUnsentBatch(RequestList batch);
    void ResendOverdue();
    IVessarilRequest* TakeAwaiting(std::uint32_t id);

    /// Guards every field. Never held while the connection manager is called.
    CMutex mutex;
    double nextWorkTime = 0.0;
    double keepAliveTime = std::numeric_limits<float>::max();
    RequestList otherRequests;
    RequestList pendingRequests;
    RequestList awaitingRequests;
    bool stayConnected = false;
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr std::int32_t REQUEST_TYPE_DAEMON = 0;
constexpr std::int32_t REQUEST_TYPE_SERVER = 4;

// The kinds of CVessarilDaemonRequest.
constexpr std::int32_t DAEMON_REQUEST_AUTHENTICATE = 1; ///< The identity and the secret's digest.
constexpr std::int32_t DAEMON_REQUEST_KEEPALIVE = 2;
constexpr std::int32_t DAEMON_REQUEST_DISCONNECT = 3; ///< One of the two reasons below.

constexpr const char* DISCONNECT_REASON_IDLE = "0";
constexpr const char* DISCONNECT_REASON_LEAVING = "1";

// The values of GetQueue.
constexpr std::int32_t REQUEST_QUEUE_OTHER = 0; ///< Only goes along with a batch; never starts one.
constexpr std::int32_t REQUEST_QUEUE_PENDING = 1;
constexpr std::int32_t REQUEST_QUEUE_DAEMON = 2; ///< Pending, and paces the next connection.

/// One unit of work for the daemon: one text line on the wire.
class IVessarilRequest
{
public:
    IVessarilRequest();

    virtual std::int32_t GetType() const = 0;
    /// `other` when it is the same request as this one and may replace it, otherwise `this`.
    virtual const IVessarilRequest* Match(const IVessarilRequest* other) const = 0;
    /// The line without its line feed. Here: the type and the identifier.
    virtual std::string Serialize() const;
    virtual std::int32_t GetQueue() const { return REQUEST_QUEUE_PENDING; }
    /// Whether, once sent, it is kept and sent again until its answer comes.
    virtual bool AwaitsAnswer() const = 0;
    virtual ~IVessarilRequest() = default;

    /// Random, and not necessarily unique.
    const std::uint32_t id;
    const double creationTime;
    /// Kept by the request manager.
    double lastSentTime = 0.0;
    /// Set by a request that matches no other. Queuing it then takes no search, however long the
    /// queue has grown during an outage.
    bool matchesNothing = false;
};

class IVessarilRequestArguments : public IVessarilRequest
{
public:
    /// Here: each argument as a blank and its text in double quotes.
    std::string Serialize() const override;

    /// Drops double quotes, line feeds and NULs. A line has no escape for them, so they would let a
    /// user's name forge a request.
    virtual void AddArgument(const std::string& text);
    virtual std::int32_t Argc() const;
    /// Empty for an index outside the list.
    virtual std::string Argv(std::int32_t i) const;

    /// Like Match, by type and arguments only.
    const IVessarilRequest* MatchArguments(const IVessarilRequest* other) const;

protected:
    /// The whole line of a request of that kind.
    std::string SerializeLine(std::int32_t kind) const;

    std::vector<std::string> arguments;
};

/// A request to the daemon itself.
class CVessarilDaemonRequest : public IVessarilRequestArguments
{
public:
    explicit CVessarilDaemonRequest(std::int32_t kind) : kind(kind) {}

    std::int32_t GetType() const override { return REQUEST_TYPE_DAEMON; }
    const IVessarilRequest* Match(const IVessarilRequest* other) const override;
    std::string Serialize() const override { return SerializeLine(kind); }
    std::int32_t GetQueue() const override { return REQUEST_QUEUE_DAEMON; }
    bool AwaitsAnswer() const override { return kind >= 0 && kind <= DAEMON_REQUEST_KEEPALIVE; }

    /// Any request's line as it may be shown. The secret's digest is all that is needed to
    /// authenticate, so it reads "***".
    static std::string SerializeForDisplay(const IVessarilRequest& request);

    const std::int32_t kind;
};

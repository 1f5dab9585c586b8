#include "api/VessarilBaseRequest.h"

#include "shared/Clock.h"
#include "shared/NumberText.h"
#include "shared/Random.h"
#include "shared/Report.h"

namespace
{

constexpr std::uint32_t ID_HALF_MODULUS = 4095;
constexpr std::int32_t DIGEST_ARGUMENT = 1;

std::uint32_t DrawId()
{
    const std::uint32_t high = DrawRandom() % ID_HALF_MODULUS;
    const std::uint32_t low = DrawRandom() % ID_HALF_MODULUS;
    return high << 16 | low;
}

} // namespace

IVessarilRequest::IVessarilRequest() : id(DrawId()), creationTime(GetTime()) {}

std::string IVessarilRequest::Serialize() const
{
    return IntToString(GetType()) + ' ' + UIntToString(id);
}

std::string IVessarilRequestArguments::Serialize() const
{
    std::string text;
    for (const std::string& argument : arguments)
        text.append(" \"").append(argument).append("\"");
    return text;
}

void IVessarilRequestArguments::AddArgument(const std::string& text)
{
    std::erase_if(arguments.emplace_back(text),
                  [](char byte) { return byte == '"' || byte == '\n' || byte == '\0'; });
}

std::int32_t IVessarilRequestArguments::Argc() const
{
    return static_cast<std::int32_t>(arguments.size());
}

std::string IVessarilRequestArguments::Argv(std::int32_t i) const
{
    // clang-format off
    ASSERT(i < Argc( ));
    // clang-format on
    return i >= 0 && i < Argc() ? arguments[static_cast<std::size_t>(i)] : std::string();
}

const IVessarilRequest*
IVessarilRequestArguments::MatchArguments(const IVessarilRequest* other) const
{
    const auto* peer = dynamic_cast<const IVessarilRequestArguments*>(other);
    const bool same =
        peer != nullptr && peer->GetType() == GetType() && peer->arguments == arguments;
    return same ? other : this;
}

std::string IVessarilRequestArguments::SerializeLine(std::int32_t kind) const
{
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): each level writes its own piece of the line.
    const std::string head = IVessarilRequest::Serialize();
    return head + ' ' + IntToString(kind) + IVessarilRequestArguments::Serialize();
}

const IVessarilRequest* CVessarilDaemonRequest::Match(const IVessarilRequest* other) const
{
    const auto* peer = dynamic_cast<const CVessarilDaemonRequest*>(other);
    return peer != nullptr && peer->kind == kind ? MatchArguments(other) : this;
}

std::string CVessarilDaemonRequest::SerializeForDisplay(const IVessarilRequest& request)
{
    const auto* original = dynamic_cast<const CVessarilDaemonRequest*>(&request);
    if (original == nullptr || original->kind != DAEMON_REQUEST_AUTHENTICATE ||
        original->Argc() <= DIGEST_ARGUMENT)
        return request.Serialize();

    CVessarilDaemonRequest masked = *original;
    masked.arguments[DIGEST_ARGUMENT] = "***";
    return masked.Serialize();
}

#include "server/Certificate.h"

#include "shared/File.h"
#include "shared/Report.h"

#include <bit>
#include <cstring>

namespace
{

constexpr const char* CERTIFICATE_FILE = "server.vessarilcertificate";
constexpr int CERTIFICATE_VERSION = 1;

/// The file, byte for byte.
struct CertificateRecord_t
{
    std::uint32_t version;
    std::uint32_t reserved;
    char identity[256];
    char secret[260];
};
static_assert(sizeof(CertificateRecord_t) == 524 && std::endian::native == std::endian::little);

/// A field need not hold a NUL.
template <std::size_t SIZE>
std::string FieldText(const char (&field)[SIZE])
{
    return {field, strnlen(field, SIZE)};
}

} // namespace

std::optional<Certificate_t> ReadCertificate()
{
    CertificateRecord_t record{};
    const std::optional<std::string> bytes = ReadFileBytes(CERTIFICATE_FILE, sizeof record);
    if (!bytes)
    {
        Warning("Unable to open server.vessarilcertificate !");
        return std::nullopt;
    }
    if (bytes->size() < sizeof record)
    {
        Warning("server.vessarilcertificate is too short : %i bytes (should be %i) !",
                static_cast<int>(bytes->size()), static_cast<int>(sizeof record));
        return std::nullopt;
    }

    std::memcpy(&record, bytes->data(), sizeof record);
    if (record.version != CERTIFICATE_VERSION)
    {
        Error("Invalid certificate version : %i (should be %i).\nPlease update your certificate",
              static_cast<int>(record.version), CERTIFICATE_VERSION);
        return std::nullopt;
    }
    return Certificate_t{FieldText(record.identity), FieldText(record.secret)};
}

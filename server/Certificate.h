#pragma once

#include <optional>
#include <string>

struct Certificate_t
{
    std::string identity;
    /// Never sent or shown; only its digest goes to the daemon.
    std::string secret;
};

/// Reads "server.vessarilcertificate" from the current directory. When the file is missing, short
/// or of another version, that is reported and nothing is returned.
std::optional<Certificate_t> ReadCertificate();

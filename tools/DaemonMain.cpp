// stand_in_daemon PRIVATE_KEY DIRECTORY
//
// Listens on a free loopback port, writes a configuration and a certificate with a new secret into
// DIRECTORY, and prints what it sees. "Vessaril.conf" appears last, when all is ready. It ends at
// SIGINT or SIGTERM.

#include "tools/StandInDaemon.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

namespace
{

constexpr const char* IDENTITY = "demo-server";
constexpr timespec PRINT_INTERVAL{0, 20'000'000};

std::string DrawSecret()
{
    std::random_device source;
    std::string secret;
    while (secret.size() < 40)
        secret += std::to_string(source());
    return secret;
}

/// Nobody sees the file half written.
void Publish(const std::filesystem::path& path, const std::string& bytes)
{
    const std::string draft = path.string() + ".new";
    if (!(std::ofstream(draft, std::ios::binary) << bytes << std::flush))
        throw std::runtime_error("cannot write " + draft);
    std::filesystem::rename(draft, path);
}

void Serve(const std::string& privateKeyPath, const std::filesystem::path& directory)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    const std::string secret = DrawSecret();
    standin::CStandInDaemon daemon(privateKeyPath, IDENTITY, secret);
    Publish(directory / "server.vessarilcertificate", standin::MakeCertificate(IDENTITY, secret));
    Publish(directory / "Vessaril.conf", daemon.GetAddress());
    std::cout << "daemon: listening on " << daemon.GetAddress() << std::endl;

    std::size_t printed = 0;
    for (bool stopping = false; !stopping;)
    {
        stopping = sigtimedwait(&stop, nullptr, &PRINT_INTERVAL) > 0;
        for (const auto log = daemon.GetRecord().log; printed < log.size(); ++printed)
            std::cout << "daemon: " << log[printed] << std::endl;
    }
}

} // namespace

int main(int argc, char** argv)
try
{
    if (argc != 3)
        throw std::invalid_argument("usage: stand_in_daemon PRIVATE_KEY DIRECTORY");
    Serve(argv[1], argv[2]);
    return 0;
}
catch (const std::exception& exception)
{
    std::cerr << exception.what() << '\n';
    return 1;
}

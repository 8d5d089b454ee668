#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/client/KelClient.h"

namespace sim::client {

// What one run of the client came to.
struct ClientRun {
    int status = -1;
    std::string out;  // standard output: the answers' prints and the client's own lines
    std::string err;  // why the unit did not answer as asked
    std::chrono::milliseconds took{};
};

// Waits until the fresh cable between the namespaces carries traffic (the
// first packets over a new link can be lost, and a client's short time-out
// would then measure the link, not the client): a connection from the peer's
// end to a listener on the unit's, which the kernel retries as long as it
// takes, up to a limit.
inline bool cableCarries(NetworkSandbox& network) {
    constexpr std::uint16_t PORT = 9999;
    sockaddr_in unit{};
    unit.sin_family = AF_INET;
    unit.sin_port = htons(PORT);
    inet_pton(AF_INET, NetworkSandbox::UNIT_ADDRESS, &unit.sin_addr);
    const platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&unit), sizeof unit) != 0 ||
        ::listen(listener.get(), 1) != 0) {
        return false;
    }
    bool connected = false;
    network.run([&] {
        const platform::UniqueFd peer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const timeval limit{10, 0};
        ::setsockopt(peer.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        connected =
            ::connect(peer.get(), reinterpret_cast<const sockaddr*>(&unit), sizeof unit) == 0;
    });
    return connected;
}

// Runs the client with the arguments (after the program's name) from the
// peer's end of the network, as an operator would from theirs.
inline ClientRun runOnPeer(NetworkSandbox& network, std::vector<const char*> args) {
    args.insert(args.begin(), "kelclient");
    ClientRun run;
    std::ostringstream err;
    ::testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    network.run([&] { run.status = runClient(static_cast<int>(args.size()), args.data(), err); });
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    run.out = ::testing::internal::GetCapturedStdout();
    run.err = err.str();
    return run;
}

}  // namespace sim::client

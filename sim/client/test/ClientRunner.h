#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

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

// Runs the client with the arguments (after the program's name) from the
// peer's end of the network, as an operator would from theirs.
inline ClientRun runOnPeer(NetworkSandbox& network, std::vector<const char*> args) {
    args.insert(args.begin(), "kelclient");
    ClientRun run;
    std::ostringstream err;
    ::testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    network.run([&] { run.status = runClient(static_cast<int>(args.size()), args.data(), err); });
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    run.out = ::testing::internal::GetCapturedStdout();
    run.err = err.str();
    return run;
}

}  // namespace sim::client

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "comms/OpenSerialiser.h"
#include "core/CoreLock.h"
#include "core/CorePortQueries.h"
#include "sim/fixtures/core/RouteFixture.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"

namespace {

using namespace routetest;

constexpr int ROUNDS = 25;

// Counts the threads that finished; a deadlock shows as a wait that runs out.
class Finish {
public:
    void done() {
        std::lock_guard<std::mutex> hold(lock_);
        ++finished_;
        changed_.notify_all();
    }
    bool waitFor(int threads) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(60),
                                 [&] { return finished_ == threads; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int finished_ = 0;
};

using CoreConcurrency = RouteFixture;

// The communications thread switches routes and moves the pod under the core
// lock, waiting for DeviceComms at each matrix request; the link master holds
// DeviceComms and asks for pod ports meanwhile; discovery changes the tables
// under the core lock. None waits for another for ever, and every pod port
// the master reads is one the core recorded.
TEST_F(CoreConcurrency, RouteTrafficTheMastersQueriesAndTableChangesRunSideBySide) {
    {
        const CoreLockHolder core;
        addCip(129, cip1, 5);
        addDov(1, dov1, 7);
        addDov(2, dov2, 7);
    }
    CorePortQueries queries;
    const sim::ScopedInstall<PortQueries> installed(queries);
    Finish finish;
    std::vector<int> seen;

    std::thread comms([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            const CoreLockHolder core;
            handler().routeAdd(1, cip1, dov1, Route(5, 129, 1, 7), RouteHandler::PRIVATE,
                               RouteHandler::SHARED);
            handler().routeAdd(2, cip1, dov2, Route(5, 129, 2, 7), RouteHandler::NONE,
                               RouteHandler::SHARED);
            handler().routePodRequest(2, cip1, dov2);
            handler().storeCipReply(129, 0, 0, 0, 0);
            handler().routeRemove(129, dov1, cip1);
        }
        finish.done();
    });
    std::thread master([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            DeviceComms& comms = DeviceComms::instance();
            const int fd = comms.dopen("/dev/ms", O_RDONLY);
            for (int j = 0; j < 10; ++j) seen.push_back(PortQueries::installed()->getPodPort(129));
            if (fd >= 0) comms.dclose(fd);
        }
        finish.done();
    });
    std::thread discovery([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            const CoreLockHolder core;
            addKel(130, kelA, 1);
            handler().recordPodUser(130, 3, dov3, cip2);
            handler().dovRemovedSavedPodData(129, dov2);
            handler().removeSavedPodData(130);
            db().removeConnectedKel(db().getLink(130));
            db().removeLink(130);
        }
        finish.done();
    });

    if (!finish.waitFor(3)) {
        ADD_FAILURE() << "the threads did not finish: a deadlock";
        std::_Exit(EXIT_FAILURE);
    }
    comms.join();
    master.join();
    discovery.join();
    for (int port : seen) EXPECT_TRUE(port == 0 || port == 1 || port == 2) << port;
    EXPECT_EQ(static_cast<size_t>(ROUNDS * 10), seen.size());
}

}  // namespace

#include <atomic>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "RackScenario.h"
#include "UpgradeFiles.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

// A station's route made and removed, again and again, on a thread of its
// own until stopped (at the latest when it goes); every answer kept (each
// command gets its own answer, whatever else the board is asked meanwhile).
class RouteTraffic {
public:
    using Board = std::function<std::string(const std::string&)>;

    RouteTraffic(Board board, std::string route, std::string unroute)
        : board_(std::move(board)),
          route_(std::move(route)),
          unroute_(std::move(unroute)),
          thread_([this] { run(); }) {}
    RouteTraffic(const RouteTraffic&) = delete;
    RouteTraffic& operator=(const RouteTraffic&) = delete;
    ~RouteTraffic() { stop(); }

    // Routes made and removed so far.
    std::size_t rounds() const { return rounds_; }
    // Ends the traffic after the removal under way; the answers, a route's
    // and its removal's in turn.
    const std::vector<std::string>& stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        return answers_;
    }

private:
    void run() {
        while (running_) {
            answers_.push_back(board_(route_));
            answers_.push_back(board_(unroute_));
            ++rounds_;
        }
    }

    const Board board_;
    const std::string route_;
    const std::string unroute_;
    std::atomic<bool> running_{true};
    std::atomic<std::size_t> rounds_{0};
    std::vector<std::string> answers_;  // the thread's alone until it is joined
    std::thread thread_;
};

// The UID of the device on a port, from the client's link table.
std::string deviceOnPort(const std::string& links, int port) {
    const std::string lead = std::to_string(port) + " (";
    std::istringstream lines(links);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(lead, 0) != 0) continue;
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']', open);
        if (open != std::string::npos && close != std::string::npos)
            return line.substr(open, close - open + 1);
    }
    return "";
}

TEST_P(RackScenario, AStationAndAPodUpgradedWhileAnotherStationRoutesAcrossTheCascade) {
    placeDovImage(run_.folder() / "unit1", 16 * 1024);
    placeCipArchive(run_.folder() / "unit3");
    ASSERT_TRUE(linksUntil(1, "100002", true));
    ASSERT_TRUE(linksUntil(3, "102130", true));
    const std::string station2 = deviceOnPort(client(1, "links").output, 2);
    ASSERT_NE("", station2) << client(1, "links").output;
    // The cascade carries routes before the traffic starts.
    expectRouteThroughEveryUnit(1, 129);

    // Both upgrades at once, each on its own unit: the pod's takes the
    // unit's pauses (6 s after the prepare, 25 s after the end), the
    // station's a few seconds.
    board(1, "events 1");
    board(1, "events 2");
    const std::size_t before = output().size();
    RouteTraffic traffic([this](const std::string& command) { return board(1, command); },
                         "route 1 3:129", "unroute 1");
    std::future<RunResult> podUpgrade = std::async(std::launch::async, [this] {
        return upgradeOnceKnown(run_, {"--unit", unitAddress(3), "--timeout", "120000"}, SERVER_2,
                                130s, 60s);
    });
    const RunResult station = upgradeOnceKnown(
        run_, {"--unit", unitAddress(1), "--timeout", "60000"}, station2, 70s, 60s);
    const std::size_t duringStation = traffic.rounds();
    const RunResult pod = podUpgrade.get();
    const std::size_t duringBoth = traffic.rounds();
    const std::vector<std::string> answers = traffic.stop();

    EXPECT_EQ(0, station.status) << station.output;
    EXPECT_TRUE(printed(station, "Purpose[SUCCESS]")) << station.output;
    EXPECT_NE(std::string::npos,
              output().find("Transfer complete. Resetting remote device...", before));
    EXPECT_EQ(0, pod.status) << pod.output;
    EXPECT_TRUE(printed(pod, "Purpose[SUCCESS]")) << pod.output;

    // The traffic ran through both upgrades, and every route asked was
    // switched, with its pod, and removed.
    EXPECT_GT(duringStation, 0u) << "no route while the station was upgraded";
    EXPECT_GT(duringBoth, duringStation) << "no route while the pod alone was upgraded";
    for (std::size_t i = 0; i < answers.size(); i += 2) {
        SCOPED_TRACE("route " + std::to_string(i / 2));
        expectSwitched("board: route 1 3:129: switched to port 129, video and pod", answers[i]);
        EXPECT_EQ("board: unroute 1: removed", answers[i + 1]);
    }
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // The pod's going off at the start and coming on at the end reached
    // both stations of unit 1, the one being upgraded too, once each.
    const std::string server2 = SERVER_2;
    for (int dov : {1, 2}) {
        EXPECT_EQ("CIP OFF " + server2 + ", CIP ON " + server2, heardUntil(1, dov, {"CIP ON"}, 20s))
            << "station " << dov;
    }

    // The upgraded station and the restarted pod work: the station routes
    // to the pod's computer through every unit.
    expectRouteThroughEveryUnit(2, 130);

    // Every unit ends cleanly after its upgrade (a sanitizer's report would
    // end it with another status).
    EXPECT_EQ(0, run_.stop());
}

}  // namespace
}  // namespace sim::run::test

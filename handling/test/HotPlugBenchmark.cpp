#include <benchmark/benchmark.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/CoreLock.h"
#include "core/CorePortQueries.h"
#include "core/DeviceDiscovery.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "dezedu/Event.h"
#include "dezedu/WireBytes.h"
#include "handling/PresenceHandlingKel.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/board/PeerDevice.h"
#include "sim/board/PeerLink.h"
#include "sim/fixtures/ThreadCpu.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/handling/InstalledUnit.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int DOV_PORTS = 16;
constexpr int CIP_PORTS = 64;
constexpr int LAST_CIP_PORT = 128 + CIP_PORTS;

constexpr auto peerUid = &sim::testUid;

// The core's port queries, noting the thread that asks whether a CIP-side
// port is connected: the CIP-side link master, which asks before it tries a
// frame again.
class MasterWatch : public CorePortQueries {
public:
    int isConnected(int port) override {
        if (!seen_.load()) {
            master_ = pthread_self();
            seen_.store(true);
        }
        return CorePortQueries::isConnected(port);
    }
    bool seen() const { return seen_.load(); }
    pthread_t master() const { return master_; }

private:
    std::atomic<bool> seen_{false};
    pthread_t master_{};
};

// A full unit running as start-up leaves it (link threads, communications
// thread, hot-plug thread, the handling installed, discovery telling the
// master), in a private network, every port cabled to an idle peer: a named
// station polling on each DOV-side port, an unnamed pod on each CIP-side one.
struct Unit {
    sim::NetworkSandbox network;
    MasterWatch queries;
    keltest::InstalledUnit installed{peerUid(UID::KEL, 0xFF), DOV_PORTS, CIP_PORTS, &queries};
    sim::Board& board = installed.board;
    CommsController& controller = installed.controller;
    PresenceHandlingKel presence;
    sim::ScopedInstall<PresenceMessageHandling> presenceInstalled{presence};
    std::vector<std::unique_ptr<sim::PeerDevice>> devices;
    std::vector<std::unique_ptr<sim::AnsweringLink>> pods;
    std::vector<std::unique_ptr<sim::PollingLink>> stations;
    bool started = false;

    Unit() {
        DeviceDiscovery::instance().setCommsController(&controller);
        for (int i = 0; i < CIP_PORTS; ++i) plugPod(i);
        for (int i = 0; i < DOV_PORTS; ++i) {
            devices.push_back(
                std::make_unique<sim::DovPeer>(peerUid(UID::DOV, i), sim::unicodeText("desk")));
            stations.push_back(
                std::make_unique<sim::PollingLink>(board.cable(1 + i), *devices.back()));
        }
    }
    ~Unit() {
        if (started) PortScanner::instance().stopHotPlugHandler();
        controller.shutdownComms();
        stations.clear();
        pods.clear();
        DeviceDiscovery::instance().setCommsController(nullptr);
    }

    // A fresh pod, never seen before, on the CIP-side port of that index.
    void plugPod(int index) {
        const int serial = static_cast<int>(devices.size());
        devices.push_back(
            std::make_unique<sim::CipPeer>(peerUid(UID::CIP, serial), UnicodeString()));
        pods.resize(std::max(pods.size(), static_cast<size_t>(index) + 1));
        std::unique_ptr<sim::AnsweringLink>& link = pods[static_cast<size_t>(index)];
        link.reset();  // one link at a time on a cable
        link = std::make_unique<sim::AnsweringLink>(board.cable(129 + index), *devices.back());
    }

    // Waits until the condition, read under the core lock, holds.
    static bool await(const std::function<bool()>& holds, std::chrono::seconds bound = 120s) {
        const auto deadline = Clock::now() + bound;
        for (;;) {
            {
                const CoreLockHolder core;
                if (holds()) return true;
            }
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
    }

    static bool allNamed() {
        const DynamicDB& db = DynamicDB::instance();
        return db.getCipLinks().size() == CIP_PORTS && db.getDovLinks().size() == DOV_PORTS;
    }
};

// How many CIP ON events about the pod the station received.
int announcements(const sim::PeerDevice& station, const UID& pod) {
    int count = 0;
    for (const std::vector<std::uint8_t>& packet : station.received()) {
        if (packet.size() < 4 || packet[3] != EventDevice::TYPE) continue;
        const EventDeviceKel event(WireBytes(packet.data(), static_cast<int>(packet.size())));
        if (event.getEventType() == EventDevice::CIP_ON && event.getDeviceUid() == pod) ++count;
    }
    return count;
}

// Waits until no CIP-side node is opened for a second: the master visits no pod.
bool visitsEnded(sim::Board& board) {
    auto opened = [&board] {
        std::size_t requests = 0;
        for (int port = 129; port <= LAST_CIP_PORT; ++port)
            requests += board.cable(port).requests().size();
        return requests;
    };
    const auto deadline = Clock::now() + 300s;
    for (std::size_t before = opened(); Clock::now() < deadline;) {
        std::this_thread::sleep_for(1s);
        const std::size_t now = opened();
        if (now == before) return true;
        before = now;
    }
    return false;
}

// Starts communications and the hot-plug thread and waits until every device
// is named (counter all_named_s); the hot-plug thread, or none after a skip.
std::optional<pthread_t> bringUp(Unit& unit, benchmark::State& state) {
    unit.board.stretchLinkTimeouts(10);  // the peers answer in time while the unit is busy
    if (unit.controller.startupComms() != 1) {
        state.SkipWithError("communications did not start");
        return std::nullopt;
    }
    const auto started = Clock::now();
    const pthread_t hotPlug = PortScanner::instance().startHotPlugHandler();
    unit.started = true;
    if (!Unit::await(Unit::allNamed)) {
        const CoreLockHolder core;
        const DynamicDB& db = DynamicDB::instance();
        const std::string recorded = "in time only " + std::to_string(db.getCipLinks().size()) +
                                     " computers and " + std::to_string(db.getDovLinks().size()) +
                                     " stations were recorded";
        state.SkipWithError(recorded.c_str());
        return std::nullopt;
    }
    state.counters["all_named_s"] = std::chrono::duration<double>(Clock::now() - started).count();
    return hotPlug;
}

// The CIP-side link master's thread, found as the thread that asks after a
// port once one frame could not be written; none after a skip.
std::optional<pthread_t> linkMaster(Unit& unit, benchmark::State& state) {
    unit.board.cable(129).injectWriteErrors(1);
    if (!Unit::await([&unit] { return unit.queries.seen(); })) {
        state.SkipWithError("the link master never asked after a port");
        return std::nullopt;
    }
    return unit.queries.master();
}

// Ten seconds of processor time of the hot-plug thread and the link master,
// as milliseconds per second, counted under the phase's name.
void measureIdle(benchmark::State& state, pthread_t hotPlug, pthread_t master,
                 const std::string& phase) {
    const double hotPlugBefore = sim::threadCpuSeconds(hotPlug);
    const double masterBefore = sim::threadCpuSeconds(master);
    const auto start = Clock::now();
    std::this_thread::sleep_for(10s);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["hotplug_cpu_ms_per_s_" + phase] =
        1000.0 * (sim::threadCpuSeconds(hotPlug) - hotPlugBefore) / wall;
    state.counters["master_cpu_ms_per_s_" + phase] =
        1000.0 * (sim::threadCpuSeconds(master) - masterBefore) / wall;
}

// A stage of a pod's discovery, by its name and whether it has come (read
// under the core lock).
using Stage = std::pair<const char*, std::function<bool()>>;

// The stages from a plug of a pod into the last CIP-side port, in order: the
// scanner finds the cable, the pod receives the ping and its echo goes out,
// which records it; it is asked its name and answers, which names it; the
// station hears of it. `pod` is read when a stage is asked after.
std::vector<Stage> stagesOfAPlug(const Unit& unit, const sim::PeerDevice& station, const UID& pod) {
    return {
        {"found",
         [] {
             const std::vector<int> ports = PortScanner::instance().connectedPorts();
             return std::find(ports.begin(), ports.end(), LAST_CIP_PORT) != ports.end();
         }},
        {"pinged", [&unit] { return unit.devices.back()->received().size() >= 1; }},
        {"echoed", [&unit] { return unit.devices.back()->sent().size() >= 1; }},
        {"recorded", [&pod] { return DynamicDB::instance().isConnectedCip(pod) != 0; }},
        {"asked", [&unit] { return unit.devices.back()->received().size() >= 2; }},
        {"answered", [&unit] { return unit.devices.back()->sent().size() >= 2; }},
        {"named",
         [] {
             return PortScanner::instance().cipPortState(LAST_CIP_PORT).state() ==
                    CipPortState::NAME_RX;
         }},
        {"announced", [&station, &pod] { return announcements(station, pod) != 0; }},
    };
}

// The time from a fresh pod's cable going in to each stage of its
// discovery, mean and worst over ten plugs (counters plug_to_<stage>_ms_mean
// and _max); false after a skip.
bool measurePlugs(Unit& unit, benchmark::State& state) {
    UID pod;
    const std::vector<Stage> stages = stagesOfAPlug(unit, *unit.devices.back(), pod);
    constexpr int PLUGS = 10;
    std::vector<double> total(stages.size()), worst(stages.size());
    for (int plug = 0; plug < PLUGS; ++plug) {
        sim::Cable& cable = unit.board.cable(LAST_CIP_PORT);
        cable.setPresent(false);
        if (!Unit::await([] { return DynamicDB::instance().getLink(LAST_CIP_PORT) == nullptr; })) {
            state.SkipWithError("the pod was not lost in time");
            return false;
        }
        unit.plugPod(CIP_PORTS - 1);
        pod = unit.devices.back()->uid();
        const auto plugged = Clock::now();
        cable.setPresent(true);
        for (std::size_t i = 0; i < stages.size(); ++i) {
            if (!Unit::await(stages[i].second)) {
                state.SkipWithError(
                    (std::string("the pod was not ") + stages[i].first + " in time").c_str());
                return false;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - plugged).count();
            total[i] += ms;
            worst[i] = std::max(worst[i], ms);
        }
    }
    for (std::size_t i = 0; i < stages.size(); ++i) {
        state.counters[std::string("plug_to_") + stages[i].first + "_ms_mean"] = total[i] / PLUGS;
        state.counters[std::string("plug_to_") + stages[i].first + "_ms_max"] = worst[i];
    }
    return true;
}

// Processor time of the hot-plug thread and of the CIP-side link master, as
// milliseconds per second, over ten seconds of idle running once every
// device is named, and again once the master has stopped visiting the pods;
// then the time from a pod's cable going in to each stage of its discovery,
// over ten plugs on the settled unit.
void BM_IdleUnitAndPlugToAnnouncement(benchmark::State& state) {
    Unit unit;
    if (!unit.network.ready()) {
        state.SkipWithError(unit.network.reason().c_str());
        return;
    }
    const std::optional<pthread_t> hotPlug = bringUp(unit, state);
    if (!hotPlug) return;
    const std::optional<pthread_t> master = linkMaster(unit, state);
    if (!master) return;
    for (auto _ : state) {
        // Each pod that answered is visited for its next 80 sweeps: while
        // they last the master still sweeps them all.
        measureIdle(state, *hotPlug, *master, "named");
        const auto countdown = Clock::now();
        if (!visitsEnded(unit.board)) {
            state.SkipWithError("the master kept visiting the pods");
            return;
        }
        state.counters["visits_ended_s"] =
            std::chrono::duration<double>(Clock::now() - countdown).count();
        measureIdle(state, *hotPlug, *master, "settled");
    }
    measurePlugs(unit, state);
}
BENCHMARK(BM_IdleUnitAndPlugToAnnouncement)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

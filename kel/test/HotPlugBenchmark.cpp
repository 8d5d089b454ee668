/*
 * Measures a fully running unit with 16 stations and 64 pods: the processor time two of its
 * threads use when idle, and the delay from plugging in a pod until it is named and announced.
 * Unit builds the board, the peers and the installed handling; the benchmark then starts the
 * communications, after them the hot-plug thread, and measures only once every device is recorded.
 * The unit's own threads change the database meanwhile, so conditions on it are read under the
 * core lock. A step that fails or takes too long ends the run with an error instead of a figure.
 */
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "comms/CommsController.h"
#include "comms/DezeduFactoryFilter.h"
#include "core/CoreLock.h"
#include "core/CorePortQueries.h"
#include "core/DeviceDiscovery.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "dezedu/Event.h"
#include "dezedu/WireBytes.h"
#include "kel/PFKel.h"
#include "kel/PresenceHandlingKel.h"
#include "kel/RouteHandlingKel.h"
#include "sim/board/Board.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/board/PeerDevice.h"
#include "sim/board/PeerLink.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int DOV_PORTS = 16;
constexpr int CIP_PORTS = 64;
// CIP-side ports count from 129, so 64 of them end at 192, the port of pod index 63.
constexpr int LAST_CIP_PORT = 128 + CIP_PORTS;

// A thread whose clock cannot be read gives 0. Callers use the difference of two readings, so time
// spent before the first one does not matter.
double threadCpuSeconds(pthread_t thread) {
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0.0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The serial is cut to one byte, so 256 would repeat 0. The 64 pods, 16 stations and 10 later pods
// bring it to 89 at most, and the unit itself has 0xFF.
UID peerUid(std::uint32_t type, int serial) {
    return UID(0x01, 0x02, 0x03, 0, 0, static_cast<std::uint8_t>(serial), type, 0x07);
}

// The core's port queries, noting the thread that asks whether a CIP-side
// port is connected: the CIP-side link master.
class MasterWatch : public CorePortQueries {
public:
    int isConnected(int port) override {
        // The first thread to ask is recorded. master_ is a plain field, written before seen_ is
        // set, so master() may be read only after seen() has returned true.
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
    // Declared first, so that it exists before the members and threads that are to run in it and
    // outlives them.
    sim::NetworkSandbox network;
    sim::ScopedIdentity identity{peerUid(UID::KEL, 0xFF)};
    sim::Board board{DOV_PORTS, CIP_PORTS};
    CommsController controller{PortMap(DOV_PORTS, CIP_PORTS)};
    PresenceHandlingKel presence;
    RouteHandlingKel routes;
    MasterWatch queries;
    // Keeps every peer ever created, including replaced pods: the links are given references to
    // them, and the size of the list provides the next pod's serial. Holding pointers keeps the
    // peers in place while the list grows.
    std::vector<std::unique_ptr<sim::PeerDevice>> devices;
    std::vector<std::unique_ptr<sim::AnsweringLink>> pods;
    std::vector<std::unique_ptr<sim::PollingLink>> stations;
    // Tells the destructor whether there is a hot-plug thread to stop, since the benchmark can
    // return before starting one.
    bool started = false;

    Unit() {
        {
            const CoreLockHolder core;
            DynamicDB::instance().setPortMap(PortMap(DOV_PORTS, CIP_PORTS));
        }
        PresenceMessageHandling::install(&presence);
        RouteMessageHandling::install(&routes);
        PortQueries::install(&queries);
        DezeduFactoryFilter::instance().setFactory(&PFKel::instance());
        DeviceDiscovery::instance().setCommsController(&controller);
        // Pods come before stations, so the last device after construction is the station on port
        // 16, which the benchmark relies on.
        for (int i = 0; i < CIP_PORTS; ++i) plugPod(i);
        for (int i = 0; i < DOV_PORTS; ++i) {
            devices.push_back(std::make_unique<sim::DovPeer>(peerUid(UID::DOV, i),
                                                             sim::unicodeText("desk")));
            stations.push_back(
                std::make_unique<sim::PollingLink>(board.cable(1 + i), *devices.back()));
        }
    }
    // The order matters: first the threads that use the peers and handlers are stopped, then the
    // peers' links go, and only then are the installed pointers withdrawn. Those point at members
    // of this object and must not outlast it.
    ~Unit() {
        if (started) PortScanner::instance().stopHotPlugHandler();
        controller.shutdownComms();
        stations.clear();
        pods.clear();
        DeviceDiscovery::instance().setCommsController(nullptr);
        DezeduFactoryFilter::instance().setFactory(nullptr);
        PortQueries::install(nullptr);
        RouteMessageHandling::install(nullptr);
        PresenceMessageHandling::install(nullptr);
    }

    // A fresh pod, never seen before, on the CIP-side port of that index.
    void plugPod(int index) {
        const int serial = static_cast<int>(devices.size());
        devices.push_back(std::make_unique<sim::CipPeer>(peerUid(UID::CIP, serial), UnicodeString()));
        // Grows the list while the unit is first filled and changes nothing on a replug: index 63
        // with 64 pods stays at 64.
        pods.resize(std::max(pods.size(), static_cast<size_t>(index) + 1));
        std::unique_ptr<sim::AnsweringLink>& link = pods[static_cast<size_t>(index)];
        link.reset();  // one link at a time on a cable
        link = std::make_unique<sim::AnsweringLink>(board.cable(129 + index), *devices.back());
    }

    // Waits until the condition, read under the core lock, holds.
    static bool await(const std::function<bool()>& holds, std::chrono::seconds bound = 120s) {
        // The lock is taken anew for each check and released before the sleep; held throughout, it
        // would block the very threads whose progress is awaited. The condition is read at least
        // once, even with a bound of zero.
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

    // Reads the database without locking, so the caller must hold the core lock, as await does.
    static bool allNamed() {
        const DynamicDB& db = DynamicDB::instance();
        return db.getCipLinks().size() == CIP_PORTS && db.getDovLinks().size() == DOV_PORTS;
    }
};

// How many CIP ON events about the pod the station received.
int announcements(const sim::PeerDevice& station, const UID& pod) {
    int count = 0;
    for (const std::vector<std::uint8_t>& packet : station.received()) {
        // The type is byte 3, so shorter packets are skipped before it is read.
        if (packet.size() < 4 || packet[3] != EventDevice::TYPE) continue;
        const EventDeviceKel event(WireBytes(packet.data(), static_cast<int>(packet.size())));
        if (event.getEventType() == EventDevice::CIP_ON && event.getDeviceUid() == pod) ++count;
    }
    return count;
}

// Processor time of the hot-plug thread and of the CIP-side link master, as
// milliseconds per second, over ten seconds of idle running once every
// device is recorded; then the time from a pod's cable going in to the pod
// named in the database and to its CIP ON at a station, over ten plugs.
void BM_IdleUnitAndPlugToAnnouncement(benchmark::State& state) {
    Unit unit;
    if (!unit.network.ready()) {
        state.SkipWithError(unit.network.reason().c_str());
        return;
    }
    unit.board.stretchLinkTimeouts(10);
    if (unit.controller.startupComms() != 1) {
        state.SkipWithError("communications did not start");
        return;
    }
    PortScanner& scanner = PortScanner::instance();
    const auto started = Clock::now();
    const pthread_t hotPlug = scanner.startHotPlugHandler();
    unit.started = true;
    // The master must have been seen as well, because its thread handle means nothing before that.
    if (!Unit::await(Unit::allNamed) || !unit.queries.seen()) {
        state.SkipWithError("not every device was recorded in time");
        return;
    }
    state.counters["all_named_s"] = std::chrono::duration<double>(Clock::now() - started).count();
    const pthread_t master = unit.queries.master();
    for (auto _ : state) {
        const double hotPlugBefore = threadCpuSeconds(hotPlug);
        const double masterBefore = threadCpuSeconds(master);
        const auto start = Clock::now();
        std::this_thread::sleep_for(10s);
        // The real duration is measured because a sleep can overrun. For example, 0.05 s of
        // processor time over 10 s gives 1000 * 0.05 / 10 = 5 ms per second.
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["hotplug_cpu_ms_per_s"] = 1000.0 * (threadCpuSeconds(hotPlug) - hotPlugBefore) / wall;
        state.counters["master_cpu_ms_per_s"] = 1000.0 * (threadCpuSeconds(master) - masterBefore) / wall;
    }

    // Taken before the plugs, since each of them appends a pod and back() would no longer be a
    // station.
    const sim::PeerDevice& station = *unit.devices.back();
    double namedTotal = 0, announcedTotal = 0, namedWorst = 0, announcedWorst = 0;
    constexpr int PLUGS = 10;
    for (int plug = 0; plug < PLUGS; ++plug) {
        sim::Cable& cable = unit.board.cable(LAST_CIP_PORT);
        cable.setPresent(false);
        // The old pod must be gone from the database before the new one takes the cable, or the
        // plug would not start from an empty port.
        if (!Unit::await([] { return DynamicDB::instance().getLink(LAST_CIP_PORT) == nullptr; })) {
            state.SkipWithError("the pod was not lost in time");
            return;
        }
        unit.plugPod(CIP_PORTS - 1);
        // The UID is new with each plug, so CIP ON events from earlier pods cannot be counted for
        // this one.
        const UID pod = unit.devices.back()->uid();
        const auto plugged = Clock::now();
        cable.setPresent(true);
        // Being listed is not enough: the port's state must also show that the name has been
        // received.
        if (!Unit::await([&pod] { return DynamicDB::instance().isConnectedCip(pod) != 0 &&
                                          PortScanner::instance().cipPortState(LAST_CIP_PORT).state() ==
                                              CipPortState::NAME_RX; })) {
            state.SkipWithError("the pod was not named in time");
            return;
        }
        const double named = std::chrono::duration<double, std::milli>(Clock::now() - plugged).count();
        // Announcing gets a time limit of its own, starting once the pod is named. What the
        // station received is not in the database, so the core lock is not taken here.
        const auto deadline = Clock::now() + 120s;
        while (announcements(station, pod) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
        if (announcements(station, pod) == 0) {
            state.SkipWithError("the pod was not announced in time");
            return;
        }
        // Counted from the plug, not from the naming, so it includes the time to the name and is
        // never below it.
        const double announced = std::chrono::duration<double, std::milli>(Clock::now() - plugged).count();
        namedTotal += named;
        announcedTotal += announced;
        namedWorst = std::max(namedWorst, named);
        announcedWorst = std::max(announcedWorst, announced);
    }
    // Dividing by the full number of plugs is right because a plug that fails returns before this
    // point.
    state.counters["plug_to_named_ms_mean"] = namedTotal / PLUGS;
    state.counters["plug_to_named_ms_max"] = namedWorst;
    state.counters["plug_to_announced_ms_mean"] = announcedTotal / PLUGS;
    state.counters["plug_to_announced_ms_max"] = announcedWorst;
}
// One iteration is enough, as it already spans the idle period and all plugs. Real time is
// reported because this thread mostly sleeps while the others work.
BENCHMARK(BM_IdleUnitAndPlugToAnnouncement)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "comms/CommsController.h"
#include "comms/DezeduFactoryFilter.h"
#include "framing/BdtpFrame.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/comms/PingResponder.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A full unit: 16 DOV-side and 64 CIP-side ports with nothing attached, in a
// private network, the ping responder as its factory.
struct Unit {
    sim::NetworkSandbox network;
    sim::Board board{16, 64};
    PingResponder factory;
    CommsController controller{PortMap(16, 64)};
    sim::ScopedInstall<OutboundQueue> outbound{controller};
    Unit() { DezeduFactoryFilter::instance().setFactory(&factory); }
};

Unit& unit() {
    static Unit u;
    return u;
}

// A ping taken from a DOV-side port's receive queue to the echo waiting in
// its transmit queue, on the calling thread.
void BM_InboundRoad(benchmark::State& state) {
    CommsController& controller = unit().controller;
    const PingResponder::Packet ping = PingResponder::ping();
    std::uint8_t echo[255];
    for (auto _ : state) {
        controller.inport(1).slave().receiveQueue().pushBuffer(ping.data(), 4);
        controller.servePass();
        benchmark::DoNotOptimize(controller.inport(1).slave().transmitQueue().popBuffer(echo));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InboundRoad);

// Processor time of every communications thread running for ten seconds
// with nothing attached, as a share of one core.
void BM_IdleThreads(benchmark::State& state) {
    Unit& u = unit();
    if (!u.network.ready()) {
        state.SkipWithError(u.network.reason().c_str());
        return;
    }
    CommsController& controller = u.controller;
    controller.startupComms();
    for (auto _ : state) {
        const double before = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["idle_cpu_percent"] = 100.0 * (cpuSeconds() - before) / wall;
    }
    controller.shutdownComms();
}
BENCHMARK(BM_IdleThreads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Processor time a thread has used so far.
double threadCpuMicroseconds(pthread_t thread) {
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
    return static_cast<double>(used.tv_sec) * 1e6 + static_cast<double>(used.tv_nsec) / 1e3;
}

// The floor of answering a station's poll: a thread that does nothing but
// read each poll from a DOV-side node, frame the Idle answer with the poll's
// number and write it. It ends at a burst that is no frame.
class BareAnswerer {
public:
    explicit BareAnswerer(const Port& port) : fd_(platform::open(port.nodePath().c_str(), O_RDWR)) {
        platform::ioctl(fd_, platform::DL_IOCTL_SET_READ_TIMEOUT, -1L);
        pthread_create(&thread_, nullptr, run, this);
    }
    BareAnswerer(const BareAnswerer&) = delete;
    BareAnswerer& operator=(const BareAnswerer&) = delete;
    ~BareAnswerer() {
        pthread_join(thread_, nullptr);
        platform::close(fd_);
    }
    pthread_t thread() const { return thread_; }

private:
    static void* run(void* self) {
        const int fd = static_cast<BareAnswerer*>(self)->fd_;
        std::uint8_t poll[255];
        std::uint8_t answer[16];
        const std::uint8_t idle[] = {0x60, 0x60, 0x01, 0x04};
        for (;;) {
            const ssize_t n = platform::read(fd, poll, sizeof poll);
            if (n < 2 || poll[0] != bdtp::LEADER) return nullptr;
            const std::uint8_t header = static_cast<std::uint8_t>(0x80 | (poll[1] & 0x3F));
            const std::size_t length = bdtp::wrap({&header, 1}, {idle, sizeof idle}, answer);
            platform::write(fd, answer, length);
        }
    }

    int fd_;
    pthread_t thread_{};
};

// Polls the station makes per round, after a few that warm the answerer up.
constexpr int WARM_UP = 50;
constexpr int POLLS = 2000;

// The answering thread's processor time per answer over POLLS polls.
double answerCost(sim::FakeDov& station, pthread_t answerer, std::uint8_t& sequence) {
    auto pollOnce = [&] {
        BDTPTransport::incrementSequence(sequence);
        benchmark::DoNotOptimize(station.poll(sequence, std::chrono::seconds(2)));
    };
    for (int i = 0; i < WARM_UP; ++i) pollOnce();
    const double before = threadCpuMicroseconds(answerer);
    for (int i = 0; i < POLLS; ++i) pollOnce();
    return (threadCpuMicroseconds(answerer) - before) / POLLS;
}

// One station polling an idle DOV-side port: the processor time of the
// slave thread per answer, beside the floor of a bare thread answering the
// same polls on the same kind of node. Each round measures both, the order
// turning from round to round: a thread's cost depends on the one before it
// (where the scheduler puts it), and the machine's other work lands on a few
// rounds, so the figures are the middle rounds'.
void BM_StationPollAnswer(benchmark::State& state) {
    sim::Board board(1, 0);
    const Port port = Port::dovSide(0);
    ALIInportTxRx slave(port);
    slave.reset();
    sim::FakeDov station(board.cable(1));
    std::uint8_t sequence = 1;
    auto bareCost = [&] {
        BareAnswerer answerer(port);
        const double cost = answerCost(station, answerer.thread(), sequence);
        station.send({0x00});
        return cost;
    };
    auto slaveCost = [&] {
        slave.startSlaveDaemon();
        const double cost = answerCost(station, slave.threadId(), sequence);
        pthread_cancel(slave.threadId());
        pthread_join(slave.threadId(), nullptr);
        slave.thread().forget();
        return cost;
    };
    std::vector<double> bare;
    std::vector<double> slaves;
    std::vector<double> ratios;
    for (auto _ : state) {
        if (ratios.size() % 2 == 0) {
            bare.push_back(bareCost());
            slaves.push_back(slaveCost());
        } else {
            slaves.push_back(slaveCost());
            bare.push_back(bareCost());
        }
        ratios.push_back(slaves.back() / bare.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
    };
    state.counters["bare_us_per_answer"] = median(bare);
    state.counters["slave_us_per_answer"] = median(slaves);
    state.counters["slave_over_bare"] = median(ratios);
}
BENCHMARK(BM_StationPollAnswer)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

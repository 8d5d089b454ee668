#include <benchmark/benchmark.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <vector>

#include "comms/ALIInportTxRx.h"
#include "comms/test/TestTransport.h"
#include "framing/BdtpFrame.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/fixtures/framing/FramingMixes.h"
#include "sim/fixtures/framing/ReferenceOutOfLine.h"

namespace {

// A packet of plain bytes with its length byte, as large as a frame takes.
std::vector<std::uint8_t> packet() {
    std::vector<std::uint8_t> body = {0x60, 0x60, 247};
    for (int i = 0; i < 247; ++i) body.push_back(static_cast<std::uint8_t>(i % 0x90));
    return body;
}

void BM_Memcpy(benchmark::State& state) {
    const std::vector<std::uint8_t> body = packet();
    std::uint8_t out[255];
    for (auto _ : state) {
        std::memcpy(out, body.data(), body.size());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Memcpy);

// The framing and the reference in turn, a batch of calls each. The time
// shown is the framing's per call; the counters give the fastest batch of
// each, so that the ratio holds on a busy machine too.
template <class Ours, class Reference>
void sideBySide(benchmark::State& state, Ours ours, Reference ref) {
    const auto perCall = [](auto call) {
        constexpr int BATCH = 50;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < BATCH; ++i) {
            benchmark::DoNotOptimize(call());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               BATCH;
    };
    double oursBest = std::numeric_limits<double>::infinity();
    double referenceBest = oursBest;
    for (auto _ : state) {
        const double oursTime = perCall(ours);
        state.SetIterationTime(oursTime);
        oursBest = std::min(oursBest, oursTime);
        referenceBest = std::min(referenceBest, perCall(ref));
    }
    state.counters["ours_ns"] = oursBest * 1e9;
    state.counters["reference_ns"] = referenceBest * 1e9;
    state.counters["ratio"] = oursBest / referenceBest;
}

void BM_Wrap(benchmark::State& state) {
    const framing_mixes::Mix mix = framing_mixes::mixes()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(mix.name);
    const bdtp::Bytes head{&mix.header, 1};
    const bdtp::Bytes body{mix.body.data(), mix.body.size()};
    // Neither side is told its limits beforehand.
    bdtp::FrameLimits limits = mix.limits;
    benchmark::DoNotOptimize(limits);
    std::vector<std::uint8_t> frame(limits.write);
    sideBySide(
        state, [&] { return bdtp::wrap(head, body, frame.data(), limits); },
        [&] { return reference::wrapOutOfLine(head, body, frame.data(), limits); });
}
BENCHMARK(BM_Wrap)->DenseRange(0, 2)->UseManualTime()->Iterations(2000);

void BM_Unwrap(benchmark::State& state) {
    const framing_mixes::Mix mix = framing_mixes::mixes()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(mix.name);
    // Neither side is told its limits or reading beforehand.
    bdtp::FrameLimits limits = mix.limits;
    bdtp::OddEscapes odd = bdtp::OddEscapes::AS_CHECKSUM;
    benchmark::DoNotOptimize(limits);
    benchmark::DoNotOptimize(odd);
    std::vector<std::uint8_t> frame(limits.write);
    frame.resize(
        bdtp::wrap({&mix.header, 1}, {mix.body.data(), mix.body.size()}, frame.data(), limits));
    std::vector<std::uint8_t> packet(frame.size());
    sideBySide(
        state,
        [&] { return bdtp::unwrap(frame.data(), frame.size(), packet.data(), limits, odd).length; },
        [&] {
            return reference::unwrapOutOfLine(frame.data(), frame.size(), packet.data(), limits,
                                              odd)
                .length;
        });
}
BENCHMARK(BM_Unwrap)->DenseRange(0, 2)->UseManualTime()->Iterations(2000);

// The same through the transport's buffers, as the link roles call them.
void BM_TransportWrapUnwrap(benchmark::State& state) {
    const std::vector<std::uint8_t> body = packet();
    TestTransport t;
    // The frame to unwrap lies where a read leaves it, as once received.
    std::memcpy(t.packetBuffer(), body.data(), body.size());
    const unsigned frameLength =
        t.wrapPacket(BDTPTransport::DATA, static_cast<unsigned>(body.size()));
    std::memcpy(t.receivedBuffer(), t.frameBuffer(), frameLength);
    for (auto _ : state) {
        std::memcpy(t.packetBuffer(), body.data(), body.size());
        benchmark::DoNotOptimize(
            t.wrapPacket(BDTPTransport::DATA, static_cast<unsigned>(body.size())));
        benchmark::DoNotOptimize(t.verifyAndUnwrap(frameLength));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_TransportWrapUnwrap);

// One poll from a user station and the slave's Idle answer over the
// simulated node, real threads and descriptors.
void BM_SlavePollRoundTrip(benchmark::State& state) {
    sim::Board board(1, 0);
    ALIInportTxRx port(Port::dovSide(0));
    port.reset();
    port.startSlaveDaemon();
    sim::FakeDov dov(board.cable(1));
    std::uint8_t sequence = 1;
    for (auto _ : state) {
        BDTPTransport::incrementSequence(sequence);
        benchmark::DoNotOptimize(dov.poll(sequence, std::chrono::seconds(2)));
    }
    pthread_cancel(port.threadId());
    pthread_join(port.threadId(), nullptr);
}
BENCHMARK(BM_SlavePollRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

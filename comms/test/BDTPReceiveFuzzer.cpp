// libFuzzer entry for BDTP receive. The input gives up to eight frames, each
// behind noise that holds no leader, and then how the link hands the bytes
// over: the size of each read, time-outs and errors. A read never reaches
// past the frame it is in. Properties checked:
// - a packet wraps unless its frame is longer than 255 bytes, and unwraps to
//   itself and its header;
// - whatever the receiver hands on is one of the frames, byte for byte, and
//   unwraps to its packet;
// - each frame arrives at most once, and exactly once unless a failed read
//   fell between its leader and its trailer or it took more than 32 reads
//   after its leader's;
// - between calls the receiver waits for a leader.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "comms/test/TestTransport.h"
#include "framing/BdtpFrame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int COLLECTING_READS = 32;

void check(bool property) {
    if (!property) std::abort();
}

struct Segment {
    Bytes noise;
    std::uint8_t header = 0;
    Bytes body;
    Bytes frame;
    bool lost = false;
    bool arrived = false;
};

// A frame of the packet, or nothing when it is longer than the link takes.
Bytes frameOf(std::uint8_t header, const Bytes& body) {
    const bdtp::FrameLimits wide{600, 600};
    Bytes frame(wide.write);
    frame.resize(bdtp::wrap({&header, 1}, {body.data(), body.size()}, frame.data(), wide));
    Bytes linkFrame(bdtp::LINK_LIMITS.write);
    linkFrame.resize(bdtp::wrap({&header, 1}, {body.data(), body.size()}, linkFrame.data()));
    check(frame.size() > bdtp::LINK_LIMITS.write ? linkFrame.empty() : linkFrame == frame);

    Bytes packet(frame.size());
    const bdtp::Unwrapped back = bdtp::unwrap(frame.data(), frame.size(), packet.data(), wide);
    check(back.complete && back.checksumOk && back.header == header);
    check(Bytes(packet.begin(), packet.begin() + static_cast<long>(back.length)) == body);
    return linkFrame;
}

// The far end of the link, reading out the segments as the plan says. Its
// reads never reach a node.
class ScriptedNode : public LinkNode {
public:
    ScriptedNode(std::vector<Segment>& segments, Bytes plan)
        : LinkNode(Port::none(0), 0), segments_(segments), plan_(std::move(plan)) {}

    bool exhausted() const { return current_ == segments_.size(); }
    // The segment whose trailer the last read carried, if any.
    Segment* completed() { return completed_; }

    long read(std::uint8_t* into, unsigned count) override {
        completed_ = nullptr;
        // A read asking for nothing gets nothing; only the plan's failures
        // are the link's.
        if (exhausted() || count == 0) return 0;
        const std::uint8_t step = next_ < plan_.size() ? plan_[next_++] : 0xFF;
        Segment& s = segments_[current_];
        if (step < 16) {
            if (inFrame_) s.lost = true;
            if (step < 8) {
                errno = EIO;
                return -1;
            }
            return 0;
        }
        const std::size_t leader = s.noise.size();
        const std::size_t end = leader + s.frame.size();
        const std::size_t n =
            std::min<std::size_t>({count, static_cast<std::size_t>(step - 15), end - position_});
        const bool leaderNow = position_ <= leader && leader < position_ + n;
        for (std::size_t i = 0; i < n; ++i, ++position_) {
            into[i] = position_ < leader ? s.noise[position_] : s.frame[position_ - leader];
        }
        if (leaderNow) {
            inFrame_ = true;
            readsAfterLeader_ = 0;
        } else if (inFrame_ && ++readsAfterLeader_ > COLLECTING_READS) {
            s.lost = true;
        }
        if (position_ == end) {
            if (inFrame_) completed_ = &s;
            inFrame_ = false;
            position_ = 0;
            ++current_;
        }
        return static_cast<long>(n);
    }

private:
    std::vector<Segment>& segments_;
    Bytes plan_;
    std::size_t next_ = 0;
    std::size_t current_ = 0;
    std::size_t position_ = 0;
    bool inFrame_ = false;
    int readsAfterLeader_ = 0;
    Segment* completed_ = nullptr;
};

const std::uint8_t TYPES[] = {BDTPTransport::DATA, BDTPTransport::POLL, BDTPTransport::ACK,
                              BDTPTransport::OTHER};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<Segment> segments;
    const int frames = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < frames; ++i) {
        Segment s;
        s.noise = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 300));
        for (std::uint8_t& b : s.noise) {
            if (b == bdtp::LEADER) b = 0x11;
        }
        s.header = static_cast<std::uint8_t>(TYPES[in.ConsumeIntegralInRange(0, 3)] |
                                             in.ConsumeIntegralInRange(0, 63));
        s.body = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 260));
        s.frame = frameOf(s.header, s.body);
        if (!s.frame.empty()) segments.push_back(std::move(s));
    }
    if (segments.empty()) return 0;

    TestTransport link(
        std::make_unique<ScriptedNode>(segments, in.ConsumeRemainingBytes<std::uint8_t>()));
    ScriptedNode& script = static_cast<ScriptedNode&>(link.node());
    while (!script.exhausted()) {
        const unsigned n = link.receiveBdtpPacket(BDTPTransport::FRAME_SIZE);
        check(link.receiveState() == FrameGatherer::WaitingForLeader);
        if (n == 0) continue;
        Segment* s = script.completed();
        check(s != nullptr && !s->arrived && !s->lost);
        check(Bytes(link.receivedBuffer(), link.receivedBuffer() + n) == s->frame);
        s->arrived = true;
        const unsigned length = link.verifyAndUnwrap(n);
        check(link.receivedHeader() == s->header);
        check(Bytes(link.packetBuffer(), link.packetBuffer() + length) == s->body);
        check(link.isValid() == (s->body.size() >= 3 && s->body[2] == s->body.size() - 3 ? 1 : 0));
    }
    for (const Segment& s : segments) check(s.arrived != s.lost);
    return 0;
}

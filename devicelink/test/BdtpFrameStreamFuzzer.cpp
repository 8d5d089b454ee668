// libFuzzer entry for the frame input streams. The input gives up to eight
// packets, each behind noise that may start a frame but never ends one, the
// sizes of the reads (cycled, negative ones included), and arbitrary bytes
// for a second run. Properties checked:
// - the frame writer sends every packet of up to 256 bytes as one frame in
//   one write;
// - each read returns the packet of the frame whose trailer it ended on,
//   byte for byte, and that frame fits the read's size and the 256-byte area;
// - each frame is delivered exactly once, unless the read that took its
//   leader was too small for it;
// - over arbitrary bytes, the raw reader returns whole frames (leader first,
//   trailer last, neither in between) no longer than asked, the frame reader
//   packets that fit the frame, and every read moves on or refuses its size.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "devicelink/BdtpPacketInputStream.h"
#include "devicelink/BdtpPacketOutputStream.h"
#include "devicelink/ByteArrayInputStream.h"
#include "foundation/Exceptions.h"
#include "framing/BdtpFrame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void check(bool property) {
    if (!property) std::abort();
}

bool hasMessage(const Throwable* t, const char* message) {
    const String expected(message);
    return t->getMessage().equals(&expected);
}

class Sink : public Object, public OutputStream {
public:
    void close() override {}
    void flush() override {}
    void write(const Ubyte* buf, int len) override {
        bytes.insert(bytes.end(), buf, buf + len);
        ++writes;
    }
    void write(int) override { check(false); }

    Bytes bytes;
    int writes = 0;
};

struct Frame {
    std::size_t leader;
    std::size_t end;
    Bytes packet;
    bool delivered = false;
};

struct Read {
    std::size_t start;
    std::size_t end;
    int limit;
    bool ok;
};

// The frame area caps every read's frame.
int frameLimit(int len) {
    return std::min(len, BdtpPacketInputStream::FRAME_AREA);
}

// Noise that may hold leaders but no trailer after one, so it never ends a frame.
Bytes noiseFrom(FuzzedDataProvider& in) {
    Bytes noise = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 300));
    bool inFrame = false;
    for (std::uint8_t& b : noise) {
        inFrame = inFrame || b == bdtp::LEADER;
        if (inFrame && b == bdtp::TRAILER) b = 0x11;
    }
    return noise;
}

void scripted(FuzzedDataProvider& in) {
    Bytes stream;
    std::vector<Frame> frames;
    const int count = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < count; ++i) {
        const Bytes noise = noiseFrom(in);
        stream.insert(stream.end(), noise.begin(), noise.end());
        Frame f{stream.size(), 0, in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(1, 256))};
        if (f.packet.empty()) break;
        Sink sink;
        BdtpPacketOutputStream writer(&sink);
        writer.write(f.packet.data(), static_cast<int>(f.packet.size()));
        check(sink.writes == 1);
        stream.insert(stream.end(), sink.bytes.begin(), sink.bytes.end());
        f.end = stream.size();
        frames.push_back(std::move(f));
    }
    if (frames.empty()) return;
    std::vector<int> sizes;
    const int sizeCount = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < sizeCount; ++i) sizes.push_back(in.ConsumeIntegralInRange(-2, 300));

    ByteArrayInputStream source(stream.data(), static_cast<int>(stream.size()));
    BdtpPacketInputStream reader(&source);
    std::vector<Read> reads;
    std::size_t refusals = 0;
    for (std::size_t r = 0;; ++r) {
        const int len = sizes[r % sizes.size()];
        Bytes buffer(static_cast<std::size_t>(std::max(len, 1)));
        const std::size_t start = stream.size() - static_cast<std::size_t>(source.available());
        Read read{start, start, len, false};
        try {
            const int n = reader.read(buffer.data(), len);
            read.end = stream.size() - static_cast<std::size_t>(source.available());
            read.ok = true;
            const auto f = std::find_if(frames.begin(), frames.end(),
                                        [&](const Frame& x) { return x.end == read.end; });
            check(f != frames.end() && f->leader >= start && !f->delivered);
            check(static_cast<int>(f->end - f->leader) <= frameLimit(len));
            check(Bytes(buffer.begin(), buffer.begin() + n) == f->packet);
            f->delivered = true;
        } catch (Throwable* t) {
            const std::unique_ptr<Throwable> owned(t);
            read.end = stream.size() - static_cast<std::size_t>(source.available());
            if (hasMessage(t, "BdtpRawPacketInputStream::seekLeaderCode")) {
                check(read.end == stream.size());
                break;
            }
            if (len < 0) {
                check(read.end == start);
                // Every size refused: nothing else can happen.
                if (++refusals == sizes.size()) break;
                continue;
            }
            check(hasMessage(t, "ByteArrayOutputStream::write"));
        }
        refusals = 0;
        reads.push_back(read);
    }
    for (const Frame& f : frames) {
        if (f.delivered) continue;
        const auto r = std::find_if(reads.begin(), reads.end(), [&](const Read& x) {
            return x.start <= f.leader && f.leader < x.end;
        });
        if (r == reads.end()) {
            // Only when every size was refused is a frame never reached.
            check(refusals == sizes.size());
            continue;
        }
        check(!r->ok && static_cast<int>(f.end - f.leader) > frameLimit(r->limit));
    }
}

void arbitrary(FuzzedDataProvider& in) {
    const int len = in.ConsumeIntegralInRange(0, 300);
    const bool raw = in.ConsumeBool();
    const Bytes stream = in.ConsumeRemainingBytes<std::uint8_t>();
    if (stream.empty()) return;
    ByteArrayInputStream source(stream.data(), static_cast<int>(stream.size()));
    BdtpPacketInputStream frames(&source);
    Bytes buffer(static_cast<std::size_t>(std::max(len, 1)));
    for (;;) {
        const int before = source.available();
        if (before == 0) break;
        try {
            if (raw) {
                const int n = frames.BdtpRawPacketInputStream::read(buffer.data(), len);
                check(n >= 2 && n <= len && buffer[0] == bdtp::LEADER &&
                      buffer[n - 1] == bdtp::TRAILER);
                check(std::none_of(buffer.begin() + 1, buffer.begin() + n - 1, [](std::uint8_t b) {
                    return b == bdtp::LEADER || b == bdtp::TRAILER;
                }));
            } else {
                const int n = frames.read(buffer.data(), len);
                check(n >= 0 && n <= frameLimit(len) - 3);
            }
        } catch (Throwable* t) {
            delete t;
        }
        check(source.available() < before);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        scripted(in);
    } else {
        arbitrary(in);
    }
    return 0;
}

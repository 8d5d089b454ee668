#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "dezedu/Packet.h"

// PS/2 bytes in transit: a count m of mouse bytes, then n data bytes of which
// the first m are the mouse's.
class Ps2StreamPacket : public Packet {
public:
    static constexpr int FIXED_SIZE = 5;
    static constexpr int MAX_DATA = 250;

    int getStreamSize() const override { return FIXED_SIZE + static_cast<int>(data.size()); }
    void toStream(std::uint8_t* out) const override;

    std::uint8_t getMouseCount() const { return mouseCount; }
    const std::vector<std::uint8_t>& getData() const { return data; }

protected:
    // The data is the mouse bytes and then the others, at most 250 in all.
    Ps2StreamPacket(std::uint32_t type, int mouseCount, int otherCount,
                    const std::uint8_t* mouseBytes, const std::uint8_t* otherBytes);
    // The size comes from the length byte, cut to the bytes received.
    explicit Ps2StreamPacket(const WireBytes& bytes);

private:
    std::uint8_t mouseCount = 0;
    std::vector<std::uint8_t> data;
};

class Ps2DataStream : public Ps2StreamPacket {
public:
    static constexpr std::uint32_t TYPE = 0x18;

    Ps2DataStream(int mouseCount, int otherCount, const std::uint8_t* mouseBytes,
                  const std::uint8_t* otherBytes)
        : Ps2StreamPacket(TYPE, mouseCount, otherCount, mouseBytes, otherBytes) {}
    explicit Ps2DataStream(const WireBytes& bytes) : Ps2StreamPacket(bytes) {}
};

class Ps2CommandStream : public Ps2StreamPacket {
public:
    static constexpr std::uint32_t TYPE = 0x1e;

    Ps2CommandStream(int mouseCount, int otherCount, const std::uint8_t* mouseBytes,
                     const std::uint8_t* otherBytes)
        : Ps2StreamPacket(TYPE, mouseCount, otherCount, mouseBytes, otherBytes) {}
    explicit Ps2CommandStream(const WireBytes& bytes) : Ps2StreamPacket(bytes) {}
};

// A duration and a sequence of tones, one code per byte.
class ToneSequenceRequest : public Packet {
public:
    static constexpr std::uint32_t TYPE = 0x43;
    static constexpr int FIXED_SIZE = 5;
    static constexpr int MAX_TONES = 250;

    // At most 250 tones are taken.
    ToneSequenceRequest(std::uint8_t duration, const std::vector<std::uint32_t>& tones);
    explicit ToneSequenceRequest(const WireBytes& bytes);

    int getStreamSize() const override { return FIXED_SIZE + static_cast<int>(tones.size()); }
    void toStream(std::uint8_t* out) const override;

    std::uint8_t getDuration() const { return duration; }
    const std::vector<std::uint32_t>& getTones() const { return tones; }
    void setDuration(std::uint8_t value) { duration = value; }
    // Adds one tone, while there is room for it.
    void addTone(std::uint32_t tone);

private:
    std::uint8_t duration = 0;
    std::vector<std::uint32_t> tones;
};

class ToneSequenceRequestKel : public ToneSequenceRequest {
public:
    using ToneSequenceRequest::ToneSequenceRequest;
    // Tone sequences are passed on as bytes, never processed here.
    int process() override { return 1; }
};

// These two leave the line open.
std::ostream& operator<<(std::ostream& os, const Ps2DataStream& message);
std::ostream& operator<<(std::ostream& os, const Ps2CommandStream& message);
std::ostream& operator<<(std::ostream& os, const ToneSequenceRequest& message);

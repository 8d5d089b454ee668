/*
 * Declares the message that reports a unit's name together with a raw block of 80 bytes, which
 * getBlock() hands out undecoded. SystemInfoKel returns 1 from process() without calling a
 * handler.
 */
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// A unit's name and its 80-byte system information block.
class SystemInfo : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x8c;
    // 20 header bytes, 30 for the name and 80 for the block make 130, so BLOCK_SIZE cannot change
    // alone.
    static constexpr int STREAM_SIZE = 130;
    static constexpr int BLOCK_SIZE = 80;
    using Block = std::array<std::uint8_t, BLOCK_SIZE>;

    // `block` points at the 80 bytes, which are copied; null leaves them zero.
    SystemInfo(const UID& destination, const UnicodeString& systemName, const std::uint8_t* block);
    explicit SystemInfo(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const UnicodeString& getSystemName() const { return systemName; }
    const Block& getBlock() const { return block; }
    void setSystemName(const UnicodeString& value) { systemName = value; }
    void setBlock(const std::uint8_t* bytes);

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UnicodeString systemName;
    // Zeroed at the start, because setBlock() writes nothing when it is given null.
    Block block{};
};

class SystemInfoKel : public SystemInfo {
public:
    using SystemInfo::SystemInfo;
    int process() override { return 1; }
};

std::ostream& operator<<(std::ostream& os, const SystemInfo& message);

#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "dezedu/Packet.h"
#include "dezedu/UidPacket.h"

// Block transfers of a file between a unit and a device, each in a short form
// and an addressed form. The fields every form carries: what is transferred
// and the block number (two bytes, high byte first).
struct TransferHead {
    std::uint32_t transferType = 0;
    std::uint32_t block = 0;

    static TransferHead read(const WireBytes& bytes, int offset);
    void write(std::uint8_t* out, int offset) const;
};

// The message classes share their accessors through this mixin.
template <class Base>
class TransferPacket : public Base {
public:
    std::uint32_t getTransferType() const { return head.transferType; }
    std::uint32_t getBlock() const { return head.block; }
    void setTransferType(std::uint32_t value) { head.transferType = value; }
    void setBlock(std::uint32_t value) { head.block = value; }

protected:
    template <class... Args>
    explicit TransferPacket(const TransferHead& head, Args&&... args)
        : Base(std::forward<Args>(args)...), head(head) {}

    TransferHead head;
};

class TransferException : public TransferPacket<Packet> {
public:
    static constexpr std::uint32_t TYPE = 0x04;
    static constexpr int STREAM_SIZE = 9;

    TransferException(std::uint32_t transferType, std::uint32_t block, std::uint32_t exception);
    explicit TransferException(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getException() const { return exception; }
    void setException(std::uint32_t value) { exception = value; }

private:
    std::uint32_t exception;
};

class TransferRequest : public TransferPacket<Packet> {
public:
    static constexpr std::uint32_t TYPE = 0x05;
    static constexpr int STREAM_SIZE = 7;

    TransferRequest(std::uint32_t transferType, std::uint32_t block);
    explicit TransferRequest(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;
};

// One block of data.
class TransferSend : public TransferPacket<Packet> {
public:
    static constexpr std::uint32_t TYPE = 0x06;
    static constexpr int FIXED_SIZE = 7;
    static constexpr int MAX_DATA = 248;

    // Data beyond the 248 bytes a message can carry is not taken.
    TransferSend(std::uint32_t transferType, std::uint32_t block, std::uint32_t length,
                 const std::uint8_t* data);
    // The data length comes from the length byte, cut to the bytes received.
    explicit TransferSend(const WireBytes& bytes);

    int getStreamSize() const override { return FIXED_SIZE + static_cast<int>(data.size()); }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getLength() const { return static_cast<std::uint32_t>(data.size()); }
    const std::vector<std::uint8_t>& getData() const { return data; }

private:
    std::vector<std::uint8_t> data;
};

class TransferExceptionUid : public TransferPacket<UidPacket> {
public:
    static constexpr std::uint32_t TYPE = 0xa4;
    static constexpr int STREAM_SIZE = 25;

    TransferExceptionUid(const UID& destination, std::uint32_t transferType, std::uint32_t block,
                         std::uint32_t exception);
    explicit TransferExceptionUid(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getException() const { return exception; }
    void setException(std::uint32_t value) { exception = value; }

private:
    std::uint32_t exception;
};

class TransferRequestUid : public TransferPacket<UidPacket> {
public:
    static constexpr std::uint32_t TYPE = 0xa5;
    static constexpr int STREAM_SIZE = 23;

    TransferRequestUid(const UID& destination, std::uint32_t transferType, std::uint32_t block);
    explicit TransferRequestUid(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;
};

class TransferSendUid : public TransferPacket<UidPacket> {
public:
    static constexpr std::uint32_t TYPE = 0xa6;
    static constexpr int FIXED_SIZE = 23;
    static constexpr int MAX_DATA = 232;

    // Data beyond the 232 bytes a message can carry is not taken.
    TransferSendUid(const UID& destination, std::uint32_t transferType, std::uint32_t block,
                    std::uint32_t length, const std::uint8_t* data);
    // The data length comes from the length byte, cut to the bytes received.
    explicit TransferSendUid(const WireBytes& bytes);

    int getStreamSize() const override { return FIXED_SIZE + static_cast<int>(data.size()); }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getLength() const { return static_cast<std::uint32_t>(data.size()); }
    const std::vector<std::uint8_t>& getData() const { return data; }

private:
    std::vector<std::uint8_t> data;
};

class TransferExceptionKel : public TransferException {
public:
    using TransferException::TransferException;
    int process() override { return 1; }
};

class TransferRequestKel : public TransferRequest {
public:
    using TransferRequest::TransferRequest;
    int process() override { return 1; }
};

class TransferSendKel : public TransferSend {
public:
    using TransferSend::TransferSend;
    // Hands the block, as received, to the CIP update; 1 when it was queued whole.
    int process() override;
};

class TransferExceptionUidKel : public TransferExceptionUid {
public:
    using TransferExceptionUid::TransferExceptionUid;
    int process() override { return 1; }
};

class TransferRequestUidKel : public TransferRequestUid {
public:
    using TransferRequestUid::TransferRequestUid;
    int process() override { return 1; }
};

class TransferSendUidKel : public TransferSendUid {
public:
    using TransferSendUid::TransferSendUid;
    int process() override { return 1; }
};

// These leave the line open.
std::ostream& operator<<(std::ostream& os, const TransferException& message);
std::ostream& operator<<(std::ostream& os, const TransferRequest& message);
std::ostream& operator<<(std::ostream& os, const TransferSend& message);
std::ostream& operator<<(std::ostream& os, const TransferExceptionUid& message);
std::ostream& operator<<(std::ostream& os, const TransferRequestUid& message);
std::ostream& operator<<(std::ostream& os, const TransferSendUid& message);

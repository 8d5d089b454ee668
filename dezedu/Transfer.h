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

    template <class Head, class Wire>
    static void fields(Head& head, Wire& wire) {
        wire.byte(head.transferType).word16(head.block);
    }
};

// The two forms of a message lay out the same payload right after their base's
// header: at byte 4 in the short form, at byte 20 after the UIDs in the
// addressed one.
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

// The head, an exception code and a reserved byte sent as 0.
template <class Base>
class TransferExceptionPacket : public TransferPacket<Base> {
public:
    static constexpr int STREAM_SIZE = Base::HEADER_SIZE + 5;

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getException() const { return exception; }
    void setException(std::uint32_t value) { exception = value; }

protected:
    // `address` is the destination of the addressed form, nothing for the short one.
    template <class... Address>
    TransferExceptionPacket(std::uint32_t type, const TransferHead& head, std::uint32_t exception,
                            const Address&... address)
        : TransferPacket<Base>(head, Packet::PLAIN_HEADER, type, STREAM_SIZE, address...),
          exception(exception) {}
    explicit TransferExceptionPacket(const WireBytes& bytes);

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t exception = 0;
};

// The head alone: the block asked for.
template <class Base>
class TransferRequestPacket : public TransferPacket<Base> {
public:
    static constexpr int STREAM_SIZE = Base::HEADER_SIZE + 3;

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

protected:
    template <class... Address>
    TransferRequestPacket(std::uint32_t type, const TransferHead& head, const Address&... address)
        : TransferPacket<Base>(head, Packet::PLAIN_HEADER, type, STREAM_SIZE, address...) {}
    explicit TransferRequestPacket(const WireBytes& bytes);

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);
};

// The head and one block of data, as much as a 255-byte message can carry.
template <class Base>
class TransferSendPacket : public TransferPacket<Base> {
public:
    static constexpr int FIXED_SIZE = Base::HEADER_SIZE + 3;
    static constexpr int MAX_DATA = Packet::MAX_SIZE - FIXED_SIZE;

    int getStreamSize() const override { return FIXED_SIZE + static_cast<int>(data.size()); }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getLength() const { return static_cast<std::uint32_t>(data.size()); }
    const std::vector<std::uint8_t>& getData() const { return data; }

protected:
    // Data beyond MAX_DATA bytes is not taken.
    template <class... Address>
    TransferSendPacket(std::uint32_t type, const TransferHead& head, std::uint32_t length,
                       const std::uint8_t* bytes, const Address&... address)
        : TransferPacket<Base>(head, Packet::PLAIN_HEADER, type, FIXED_SIZE, address...),
          data(copyData(length, bytes)) {
        this->setCmdSize(getStreamSize());
    }
    // The data length comes from the length byte, cut to the bytes received.
    explicit TransferSendPacket(const WireBytes& bytes);

private:
    static std::vector<std::uint8_t> copyData(std::uint32_t length, const std::uint8_t* bytes);

    std::vector<std::uint8_t> data;
};

class TransferException : public TransferExceptionPacket<Packet> {
public:
    static constexpr std::uint32_t TYPE = 0x04;

    TransferException(std::uint32_t transferType, std::uint32_t block, std::uint32_t exception)
        : TransferExceptionPacket(TYPE, {transferType, block}, exception) {}
    explicit TransferException(const WireBytes& bytes) : TransferExceptionPacket(bytes) {}
};

class TransferRequest : public TransferRequestPacket<Packet> {
public:
    static constexpr std::uint32_t TYPE = 0x05;

    TransferRequest(std::uint32_t transferType, std::uint32_t block)
        : TransferRequestPacket(TYPE, {transferType, block}) {}
    explicit TransferRequest(const WireBytes& bytes) : TransferRequestPacket(bytes) {}
};

// One block of data.
class TransferSend : public TransferSendPacket<Packet> {
public:
    static constexpr std::uint32_t TYPE = 0x06;

    TransferSend(std::uint32_t transferType, std::uint32_t block, std::uint32_t length,
                 const std::uint8_t* data)
        : TransferSendPacket(TYPE, {transferType, block}, length, data) {}
    explicit TransferSend(const WireBytes& bytes) : TransferSendPacket(bytes) {}
};

class TransferExceptionUid : public TransferExceptionPacket<UidPacket> {
public:
    static constexpr std::uint32_t TYPE = 0xa4;

    TransferExceptionUid(const UID& destination, std::uint32_t transferType, std::uint32_t block,
                         std::uint32_t exception)
        : TransferExceptionPacket(TYPE, {transferType, block}, exception, destination) {}
    explicit TransferExceptionUid(const WireBytes& bytes) : TransferExceptionPacket(bytes) {}
};

class TransferRequestUid : public TransferRequestPacket<UidPacket> {
public:
    static constexpr std::uint32_t TYPE = 0xa5;

    TransferRequestUid(const UID& destination, std::uint32_t transferType, std::uint32_t block)
        : TransferRequestPacket(TYPE, {transferType, block}, destination) {}
    explicit TransferRequestUid(const WireBytes& bytes) : TransferRequestPacket(bytes) {}
};

class TransferSendUid : public TransferSendPacket<UidPacket> {
public:
    static constexpr std::uint32_t TYPE = 0xa6;

    TransferSendUid(const UID& destination, std::uint32_t transferType, std::uint32_t block,
                    std::uint32_t length, const std::uint8_t* data)
        : TransferSendPacket(TYPE, {transferType, block}, length, data, destination) {}
    explicit TransferSendUid(const WireBytes& bytes) : TransferSendPacket(bytes) {}
};

extern template class TransferExceptionPacket<Packet>;
extern template class TransferExceptionPacket<UidPacket>;
extern template class TransferRequestPacket<Packet>;
extern template class TransferRequestPacket<UidPacket>;
extern template class TransferSendPacket<Packet>;
extern template class TransferSendPacket<UidPacket>;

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
    // Hands the block, as received, to the CIP update with its arrival port;
    // 1 when it was queued whole.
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

#include "dezedu/Transfer.h"

#include <algorithm>

#include "dezedu/CipUpdateQueue.h"
#include "dezedu/DebugLog.h"
#include "dezedu/MessagePrint.h"
#include "dezedu/StreamState.h"

namespace {

const char* transferTypeName(std::uint32_t type) {
    static const ValueName names[] = {
        {1, "FIRMWARE"},     {2, "FPGA"},          {3, "APP"},
        {4, "BOOT"},         {5, "CPLD"},          {8, "APP SETTINGS"},
        {9, "SYSTEM TABLE"}, {12, "COPROCESSOR1"}, {13, "COPROCESSOR2"}};
    return nameOf(names, type);
}

const char* exceptionName(std::uint32_t exception) {
    static const ValueName names[] = {
        {0, "COMPLETE"},    {1, "NOT SUPPORTED"}, {2, "SEQUENCE ERROR"}, {3, "START FILE"},
        {4, "DELETE FILE"}, {5, "RESTART"},       {6, "BUSY"},           {7, "FORCE BOOT"}};
    return nameOf(names, exception);
}

std::vector<std::uint8_t> copyData(std::uint32_t length, const std::uint8_t* data, int limit) {
    const std::uint32_t kept = std::min(length, static_cast<std::uint32_t>(limit));
    return data != nullptr ? std::vector<std::uint8_t>(data, data + kept)
                           : std::vector<std::uint8_t>();
}

// The data of a received send message: as many bytes as the length byte says
// (its value less the fixed part), but no more than were received.
std::vector<std::uint8_t> readData(const WireBytes& bytes, int fixedSize, int claimed) {
    const int length = std::max(0, std::min(claimed, bytes.size() - fixedSize));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) data[static_cast<std::size_t>(i)] = bytes.at(fixedSize + i);
    return data;
}

void printHead(std::ostream& os, const TransferHead& head) {
    os << " Info: TransferType[" << transferTypeName(head.transferType);
}

void printException(std::ostream& os, std::uint32_t block, std::uint32_t exception) {
    os << "] Block[" << std::dec << block << "] Exception[" << exceptionName(exception) << "]";
}

void printRequest(std::ostream& os, std::uint32_t block) {
    os << "] RequestingBlock[" << std::dec << block << "]";
}

void printData(std::ostream& os, std::uint32_t block, const std::vector<std::uint8_t>& data) {
    StreamState restore(os);
    os << "] Block[" << std::dec << block << "] Data (0x)[" << std::hex << std::nouppercase;
    for (std::uint8_t byte : data) os << static_cast<unsigned>(byte);
    os << "]";
}

}  // namespace

TransferHead TransferHead::read(const WireBytes& bytes, int offset) {
    TransferHead head;
    head.transferType = bytes.at(offset);
    head.block = static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8 | bytes.at(offset + 2);
    return head;
}

void TransferHead::write(std::uint8_t* out, int offset) const {
    out[offset] = static_cast<std::uint8_t>(transferType);
    out[offset + 1] = static_cast<std::uint8_t>(block >> 8);
    out[offset + 2] = static_cast<std::uint8_t>(block);
}

TransferException::TransferException(std::uint32_t transferType, std::uint32_t block,
                                     std::uint32_t exception)
    : TransferPacket({transferType, block}, PLAIN_HEADER, TYPE, STREAM_SIZE),
      exception(exception) {}

TransferException::TransferException(const WireBytes& bytes)
    : TransferPacket(TransferHead::read(bytes, 4), bytes, STREAM_SIZE), exception(bytes.at(7)) {}

void TransferException::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    head.write(out, 4);
    out[7] = static_cast<std::uint8_t>(exception);
    out[8] = 0;
}

TransferRequest::TransferRequest(std::uint32_t transferType, std::uint32_t block)
    : TransferPacket({transferType, block}, PLAIN_HEADER, TYPE, STREAM_SIZE) {}

TransferRequest::TransferRequest(const WireBytes& bytes)
    : TransferPacket(TransferHead::read(bytes, 4), bytes, STREAM_SIZE) {}

void TransferRequest::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    head.write(out, 4);
}

TransferSend::TransferSend(std::uint32_t transferType, std::uint32_t block, std::uint32_t length,
                           const std::uint8_t* bytes)
    : TransferPacket({transferType, block}, PLAIN_HEADER, TYPE, FIXED_SIZE),
      data(copyData(length, bytes, MAX_DATA)) {
    setCmdSize(getStreamSize());
}

TransferSend::TransferSend(const WireBytes& bytes)
    : TransferPacket(TransferHead::read(bytes, 4), bytes, FIXED_SIZE),
      data(readData(bytes, FIXED_SIZE, bytes.at(2) - (FIXED_SIZE - 3))) {}

void TransferSend::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    head.write(out, 4);
    std::copy(data.begin(), data.end(), out + FIXED_SIZE);
}

int TransferSendKel::process() {
    CipUpdateQueue* queue = CipUpdateQueue::installed();
    if (queue == nullptr) {
        DebugLog(Debug::UPGRADES) << "TransferSendKel::process - no CIP update to take the block";
        return 0;
    }
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(getStreamSize()));
    toStream(frame.data());
    return queue->queueBytes(static_cast<int>(frame.size()), frame.data()) != 0 ? 1 : 0;
}

TransferExceptionUid::TransferExceptionUid(const UID& destination, std::uint32_t transferType,
                                           std::uint32_t block, std::uint32_t exception)
    : TransferPacket({transferType, block}, PLAIN_HEADER, TYPE, STREAM_SIZE, destination),
      exception(exception) {}

TransferExceptionUid::TransferExceptionUid(const WireBytes& bytes)
    : TransferPacket(TransferHead::read(bytes, 20), bytes, STREAM_SIZE), exception(bytes.at(23)) {}

void TransferExceptionUid::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    head.write(out, 20);
    out[23] = static_cast<std::uint8_t>(exception);
    out[24] = 0;
}

TransferRequestUid::TransferRequestUid(const UID& destination, std::uint32_t transferType,
                                       std::uint32_t block)
    : TransferPacket({transferType, block}, PLAIN_HEADER, TYPE, STREAM_SIZE, destination) {}

TransferRequestUid::TransferRequestUid(const WireBytes& bytes)
    : TransferPacket(TransferHead::read(bytes, 20), bytes, STREAM_SIZE) {}

void TransferRequestUid::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    head.write(out, 20);
}

TransferSendUid::TransferSendUid(const UID& destination, std::uint32_t transferType,
                                 std::uint32_t block, std::uint32_t length,
                                 const std::uint8_t* bytes)
    : TransferPacket({transferType, block}, PLAIN_HEADER, TYPE, FIXED_SIZE, destination),
      data(copyData(length, bytes, MAX_DATA)) {
    setCmdSize(getStreamSize());
}

TransferSendUid::TransferSendUid(const WireBytes& bytes)
    : TransferPacket(TransferHead::read(bytes, 20), bytes, FIXED_SIZE),
      data(readData(bytes, FIXED_SIZE, bytes.at(2) - (FIXED_SIZE - 3))) {}

void TransferSendUid::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    head.write(out, 20);
    std::copy(data.begin(), data.end(), out + FIXED_SIZE);
}

std::ostream& operator<<(std::ostream& os, const TransferException& message) {
    MessagePrint print(os, " TransferException       : ", message);
    if (print.info()) {
        printHead(os, {message.getTransferType(), message.getBlock()});
        printException(os, message.getBlock(), message.getException());
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const TransferRequest& message) {
    MessagePrint print(os, " TransferRequest       : ", message);
    if (print.info()) {
        printHead(os, {message.getTransferType(), message.getBlock()});
        printRequest(os, message.getBlock());
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const TransferSend& message) {
    MessagePrint print(os, " TransferSend       : ", message);
    if (print.info()) {
        printHead(os, {message.getTransferType(), message.getBlock()});
        printData(os, message.getBlock(), message.getData());
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const TransferExceptionUid& message) {
    MessagePrint print(os, " TransferExceptionUid       : ", message);
    if (print.info()) {
        printHead(os, {message.getTransferType(), message.getBlock()});
        printException(os, message.getBlock(), message.getException());
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const TransferRequestUid& message) {
    MessagePrint print(os, " TransferRequestUid       : ", message);
    if (print.info()) {
        printHead(os, {message.getTransferType(), message.getBlock()});
        printRequest(os, message.getBlock());
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const TransferSendUid& message) {
    MessagePrint print(os, " TransferSendUid       : ", message);
    if (print.info()) {
        printHead(os, {message.getTransferType(), message.getBlock()});
        printData(os, message.getBlock(), message.getData());
    }
    return os;
}

/*
 * Reads, writes and prints the messages of a block transfer, and queues data blocks received in
 * the short form for a CIP update. One template per kind of message serves both the short and the
 * addressed form, with the base class deciding where the payload starts. Reading takes the base
 * header, then the shared head, then what the kind adds, and toStream() writes in that same order.
 * Data blocks alone vary in length, so their size is computed from the bytes they hold.
 */
#include "dezedu/Transfer.h"

#include <algorithm>

#include "dezedu/CipUpdateQueue.h"
#include "dezedu/MessagePrint.h"
#include "diag/DebugLog.h"
#include "diag/StreamState.h"

namespace {

// Used for printing only; a type missing from the table, such as 6 or 7, is still read and sent as
// it is.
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

}  // namespace

template <class Base>
template <class Self, class Wire>
void TransferExceptionPacket<Base>::fields(Self& self, Wire&& wire) {
    // The head takes 3 bytes, the exception and the reserved byte 2 more, which gives the 5 that
    // STREAM_SIZE adds to the header: 9 bytes in the short form, 25 in the addressed one.
    TransferHead::fields(self.head, wire);
    wire.byte(self.exception).reserved(1);
}

template <class Base>
TransferExceptionPacket<Base>::TransferExceptionPacket(const WireBytes& bytes)
    : TransferPacket<Base>(TransferHead(), bytes, STREAM_SIZE) {
    // Base::payload() picks the offset: byte 4 for Packet, byte 20 for UidPacket.
    fields(*this, Base::payload(bytes));
}

template <class Base>
void TransferExceptionPacket<Base>::toStream(std::uint8_t* out) const {
    // The base depends on a template parameter, so without this-> the compiler would not find
    // writeHeader().
    fields(*this, this->writeHeader(out));
}

template <class Base>
template <class Self, class Wire>
void TransferRequestPacket<Base>::fields(Self& self, Wire&& wire) {
    TransferHead::fields(self.head, wire);
}

template <class Base>
TransferRequestPacket<Base>::TransferRequestPacket(const WireBytes& bytes)
    : TransferPacket<Base>(TransferHead(), bytes, STREAM_SIZE) {
    fields(*this, Base::payload(bytes));
}

template <class Base>
void TransferRequestPacket<Base>::toStream(std::uint8_t* out) const {
    fields(*this, this->writeHeader(out));
}

// The data: as many bytes as the length byte says, but no more than were received.
template <class Base>
TransferSendPacket<Base>::TransferSendPacket(const WireBytes& bytes)
    : TransferPacket<Base>(TransferHead(), bytes, FIXED_SIZE) {
    // The reader needs a name because the head is read through a reference to it and its position
    // is used afterwards.
    WireReader wire = Base::payload(bytes);
    TransferHead::fields(this->head, wire);
    // The position is now just past the head, so the difference is the data length. In the short
    // form a length byte of 107 gives 107 - 7 = 100 data bytes.
    wire.raw(data, this->sizeFromLengthByte() - wire.position());
}

template <class Base>
std::vector<std::uint8_t> TransferSendPacket<Base>::copyData(std::uint32_t length,
                                                             const std::uint8_t* bytes) {
    // Keeps the message within 255 bytes: of 300 bytes offered, the short form keeps 248 and the
    // addressed form 232. The cast gives std::min two arguments of one type.
    const std::uint32_t kept = std::min(length, static_cast<std::uint32_t>(MAX_DATA));
    // A null pointer gives an empty block, whatever length was passed.
    return bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + kept)
                            : std::vector<std::uint8_t>();
}

template <class Base>
void TransferSendPacket<Base>::toStream(std::uint8_t* out) const {
    // One writer is used throughout, so the data follows directly after the head.
    WireWriter wire = this->writeHeader(out);
    TransferHead::fields(this->head, wire);
    wire.raw(data);
}

// The header declares these instantiations extern and the template bodies are here, so a further
// base class needs its own lines in both places.
template class TransferExceptionPacket<Packet>;
template class TransferExceptionPacket<UidPacket>;
template class TransferRequestPacket<Packet>;
template class TransferRequestPacket<UidPacket>;
template class TransferSendPacket<Packet>;
template class TransferSendPacket<UidPacket>;

int TransferSendKel::process() {
    CipUpdateQueue* queue = CipUpdateQueue::installed();
    if (queue == nullptr) {
        DebugLog(Debug::UPGRADES) << "TransferSendKel::process - no CIP update to take the block";
        return 0;
    }
    // The block is serialized again from its fields, so the buffer must be sized before toStream()
    // fills it; 100 data bytes make a frame of 107. The buffer is freed when this function
    // returns.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(getStreamSize()));
    toStream(frame.data());
    // Any nonzero result from the queue becomes 1.
    return queue->queueBytes(static_cast<int>(getPort()), static_cast<int>(frame.size()),
                             frame.data()) != 0
               ? 1
               : 0;
}

namespace {

template <class Message>
std::ostream& printException(std::ostream& os, const char* label, const Message& message) {
    MessagePrint print(os, label, message);
    if (print.info()) {
        // The block number is forced to decimal, so a stream left in hex still prints block 16 as
        // 16.
        os << " Info: TransferType[" << transferTypeName(message.getTransferType()) << "] Block["
           << std::dec << message.getBlock() << "] Exception["
           << exceptionName(message.getException()) << "]";
    }
    return os;
}

template <class Message>
std::ostream& printRequest(std::ostream& os, const char* label, const Message& message) {
    MessagePrint print(os, label, message);
    if (print.info()) {
        os << " Info: TransferType[" << transferTypeName(message.getTransferType())
           << "] RequestingBlock[" << std::dec << message.getBlock() << "]";
    }
    return os;
}

template <class Message>
std::ostream& printSend(std::ostream& os, const char* label, const Message& message) {
    MessagePrint print(os, label, message);
    if (print.info()) {
        StreamState restore(os);
        os << " Info: TransferType[" << transferTypeName(message.getTransferType()) << "] Block["
           << std::dec << message.getBlock() << "] Data (0x)[" << std::hex << std::nouppercase;
        // Without the cast each byte would print as a character, not a number.
        for (std::uint8_t byte : message.getData()) os << static_cast<unsigned>(byte);
        os << "]";
    }
    return os;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const TransferException& message) {
    return printException(os, " TransferException       : ", message);
}

std::ostream& operator<<(std::ostream& os, const TransferRequest& message) {
    return printRequest(os, " TransferRequest       : ", message);
}

std::ostream& operator<<(std::ostream& os, const TransferSend& message) {
    return printSend(os, " TransferSend       : ", message);
}

std::ostream& operator<<(std::ostream& os, const TransferExceptionUid& message) {
    return printException(os, " TransferExceptionUid       : ", message);
}

std::ostream& operator<<(std::ostream& os, const TransferRequestUid& message) {
    return printRequest(os, " TransferRequestUid       : ", message);
}

std::ostream& operator<<(std::ostream& os, const TransferSendUid& message) {
    return printSend(os, " TransferSendUid       : ", message);
}

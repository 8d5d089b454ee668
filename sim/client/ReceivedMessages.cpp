/*
 * Splits a run of bytes from the network into messages and builds an object for each. readMessages
 * makes one Reader, whose loop lets nextLength measure the message at the offset and take check,
 * build and keep it. The two fail differently: a message that cannot be measured ends the reading,
 * since the start of the next one is unknown, while a measured message that take rejects is
 * skipped and the loop goes on behind it.
 */
#include "sim/client/ReceivedMessages.h"

#include <sstream>

#include "dezedu/MessageCatalogue.h"
#include "dezedu/SystemLogin.h"
#include "dezedu/UidPacket.h"
#include "dezedu/WireBytes.h"

namespace sim::client {

namespace {

// The catalogue builds what a unit receives; the client also reads the answers
// that only a unit sends.
std::unique_ptr<Packet> build(const MessageKind& kind, const WireBytes& bytes) {
    if (kind.build != nullptr) return kind.build(bytes);
    if (kind.code == SystemLoginResponse::TYPE)
        return std::make_unique<SystemLoginResponseKel>(bytes);
    // Null makes take drop the message with a line of its own.
    return nullptr;
}

std::string hexCode(std::uint32_t code) {
    std::ostringstream os;
    os << "0x" << std::hex << std::uppercase << code;
    return os.str();
}

class Reader {
public:
    // Keeps references to `from` and `err` and a pointer to the bytes, so a Reader must not
    // outlive the arguments of readMessages.
    Reader(const std::uint8_t* bytes, std::size_t size, const std::string& from, std::ostream& err)
        : bytes_(bytes), size_(size), from_(from), err_(err) {}

    std::vector<ReceivedMessage> readAll() {
        while (offset_ < size_) {
            const std::size_t length = nextLength();
            if (length == 0) break;
            take(length);
            offset_ += length;
        }
        // Moves the member out, as the messages hold unique_ptrs and cannot be copied; a Reader
        // therefore serves one call.
        return std::move(messages_);
    }

private:
    std::size_t left() const { return size_ - offset_; }

    // The size of the message at the offset; 0, with its line, when the rest
    // cannot be measured and is dropped.
    std::size_t nextLength() {
        const std::uint8_t* at = bytes_ + offset_;
        // Comes before the reads of at[2] and at[3], which would otherwise run past the end of a
        // short rest.
        if (left() < static_cast<std::size_t>(Packet::HEADER_SIZE))
            return dropRest("too short for a message");
        const MessageKind& kind = MessageCatalogue::kind(at[3]);
        if (!kind.known())
            return dropRest("type " + hexCode(at[3]) + " is not a message of the set");
        // A kind whose length byte is not checked takes the whole rest, so no message can follow
        // it.
        if (!kind.size.checksLengthByte()) return left();
        // The length byte leaves out three bytes: 0x30 is 48, which makes a message of 51 bytes.
        const std::size_t length = static_cast<std::size_t>(at[2]) + 3;
        if (length < static_cast<std::size_t>(Packet::HEADER_SIZE) || length > left()) {
            return dropRest("its length byte says " + std::to_string(length) + " bytes");
        }
        return length;
    }

    void take(std::size_t length) {
        const std::uint8_t* at = bytes_ + offset_;
        const MessageKind& kind = MessageCatalogue::kind(at[3]);
        const int size = static_cast<int>(length);
        const std::string what = "a message of type " + hexCode(at[3]);
        if (size < kind.size.leastFrame() || size > kind.size.mostFrame() ||
            (kind.addressed && size < UidPacket::HEADER_SIZE)) {
            drop(length, what + " of a size it cannot have");
            return;
        }
        std::unique_ptr<Packet> packet = build(kind, WireBytes(at, size));
        if (packet == nullptr) {
            drop(length, what + " that the client does not read");
            return;
        }
        if (!packet->isWhole()) {
            drop(length, what + " shorter than its layout");
            return;
        }
        // Copies the bytes, so the message stays valid after the receive buffer is gone.
        messages_.push_back(ReceivedMessage{Bytes(at, at + length), std::move(packet)});
    }

    void drop(std::size_t count, const std::string& why) {
        // std::dec guards the count against a caller's stream left in hex.
        err_ << "kelclient: dropped " << std::dec << count << " bytes from " << from_ << ": " << why
             << '\n';
    }

    std::size_t dropRest(const std::string& why) {
        drop(left(), why);
        return 0;
    }

    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t offset_ = 0;
    const std::string& from_;
    std::ostream& err_;
    std::vector<ReceivedMessage> messages_;
};

}  // namespace

std::vector<ReceivedMessage> readMessages(const std::uint8_t* bytes, std::size_t size,
                                          const std::string& from, std::ostream& err) {
    return Reader(bytes, size, from, err).readAll();
}

}  // namespace sim::client

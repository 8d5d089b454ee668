#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dezedu/Packet.h"

namespace sim::client {

using Bytes = std::vector<std::uint8_t>;

// One whole message from the network: its bytes and the object the message
// catalogue builds from them.
struct ReceivedMessage {
    Bytes bytes;
    std::unique_ptr<Packet> packet;

    // The message as its class, or null when it is of another.
    template <class Message>
    const Message* as() const {
        return dynamic_cast<const Message*>(packet.get());
    }
};

// The messages in what one datagram (its configuration ID taken off) or one
// TCP answer carried, back to back. What is not a whole message of the set
// (too short, a length that disagrees, an unknown code, a message the client
// cannot read) is dropped with a line on `err` naming `from`.
std::vector<ReceivedMessage> readMessages(const std::uint8_t* bytes, std::size_t size,
                                          const std::string& from, std::ostream& err);

}  // namespace sim::client

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "dezedu/Packet.h"

namespace dezedutest {

// A message class of the catalogue with a way to build it from bytes.
struct ReceivedKind {
    const char* name;
    std::uint32_t type;
    int layoutSize;  // the least number of bytes a whole message has
    std::function<std::unique_ptr<Packet>(const WireBytes&)> build;
    std::function<void(std::ostream&, const Packet&)> print;
};

// A message class that only other devices process, made concrete for tests.
template <class Message>
class Concrete : public Message {
public:
    using Message::Message;
    int process() override { return 1; }
};

// Every message class of the catalogue: the ones the unit builds through the
// catalogue, the others as a test-concrete class.
const std::vector<ReceivedKind>& receivedKinds();

}  // namespace dezedutest

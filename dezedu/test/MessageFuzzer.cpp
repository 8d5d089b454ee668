// libFuzzer entry: the first input byte picks a message class of the
// catalogue, the second the print mask, the rest are the received bytes. A message never reads past
// its bytes (the sanitizers watch), and a whole message written back and read again writes the same
// bytes.
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "ReceivedKinds.h"
#include "dezedu/DezeduPrintFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using dezedutest::ReceivedKind;
    const std::vector<ReceivedKind>& kinds = dezedutest::receivedKinds();
    if (size < 2) return 0;
    const ReceivedKind& kind = kinds[data[0] % kinds.size()];
    DezeduPrintFilter::instance().setMask(data[1] & 0x0F);

    // An exact copy on the heap, so a read past the end is caught.
    const int length = static_cast<int>(size - 2);
    std::vector<std::uint8_t> bytes(data + 2, data + size);
    const auto packet = kind.build(WireBytes(bytes.data(), length));
    std::ostringstream print;
    kind.print(print, *packet);
    if (!packet->isWhole()) return 0;

    std::vector<std::uint8_t> first(static_cast<std::size_t>(packet->getStreamSize()));
    packet->toStream(first.data());
    const auto again = kind.build(WireBytes(first.data(), static_cast<int>(first.size())));
    std::vector<std::uint8_t> second(static_cast<std::size_t>(again->getStreamSize()));
    again->toStream(second.data());
    if (first != second) std::abort();
    return 0;
}

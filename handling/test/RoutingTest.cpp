/*
 * Checks where an addressed message goes, depending on its destination, its type, its source and
 * the port it arrives on. Each table row describes one message and its outcome; expectRow hands it
 * to the factory, then compares the ports it was sent on and the printed output. The rows of a
 * test run in order on one fixture, and only the queue is cleared between them. The second test
 * takes the other units away first, to reach the cases where nobody is left to forward to.
 */
#include <vector>

#include "FactoryFixture.h"

namespace keltest {
namespace {

using testing::HasSubstr;
using testing::Not;

// 0x47 and 0x59 are addressed codes that the unit does not build: a message
// handled here ends in the "Not Implemented yet" line, one forwarded or
// dropped in the "not processed" line, so the row's outcome shows in the output.
constexpr std::uint32_t ANY = 0x47;
// Lies in the range of route messages, which are kept for the route handling even when the device
// is cabled here: ROUTE to dovA is handled, while ANY to dovB goes out on its port 2.
constexpr std::uint32_t ROUTE = 0x59;
const char* const HANDLED = "Not Implemented yet";

// Handling and forwarding are separate expectations, because one message can do both: a message to
// "this unit" from a DOV on port 1 is handled here and also sent on port 120. The ports in
// forwards must match in number and order.
struct Row {
    const char* what;
    std::uint32_t type;
    UID destination;
    UID source;
    int port;
    std::vector<int> forwards;
    bool handled;
    std::string line;
};

class Routing : public FactoryTest {
protected:
    void expectRow(const Row& row) {
        // Without this the ports of earlier rows would still be in the queue and count for this
        // one.
        queue_.sent.clear();
        const Bytes bytes = addressed(row.type, 24, row.destination, row.source);
        const std::string out = receive(bytes, row.port);
        EXPECT_EQ(row.forwards, sentPorts()) << row.what;
        // A forwarded message must leave exactly as it came in, with no byte of its header
        // rewritten.
        for (const auto& sent : queue_.sent) EXPECT_EQ(bytes, sent.bytes) << row.what;
        EXPECT_THAT(out, HasSubstr(row.line)) << row.what;
        // The UID is read back from the bytes, not taken from the row, because the unit prints
        // what it decodes: type byte 0x91 in a destination comes out as type 0. The message type
        // is printed in upper-case hex, so 0x8C has to appear as 8C.
        const std::string notProcessed =
            text(" PFKel::packet 0x[", std::hex, std::uppercase, row.type, "] to ",
                 UID(bytes.data() + 4), " not processed ");
        // Both lines are checked either way, so a message that is handled and also reported as not
        // processed fails. Forwarded and dropped messages print the same line; only the list of
        // ports tells them apart.
        if (row.handled) {
            EXPECT_THAT(out, HasSubstr(HANDLED)) << row.what;
            EXPECT_THAT(out, Not(HasSubstr(notProcessed))) << row.what;
        } else {
            EXPECT_THAT(out, Not(HasSubstr(HANDLED))) << row.what;
            EXPECT_THAT(out, HasSubstr(notProcessed)) << row.what;
        }
    }
};

// The rows rely on the fixture's cabling: dovA on 1, dovB on 2, units upstream on 3 and 4, cipA on
// 129, units downstream on 130 and 131. Ports 120 and 121 are UDP and TCP. A message is not
// returned to the port it came from: for an unknown DOV, arrival on 3 leaves only 4, while arrival
// on 130 gives 3 and 4. For cipR, arrival on 1 picks 130, the first unit that reaches it, and
// arrival on 130 picks 131. Port numbers in the output are hex, so 129 shows as 81.
TEST_F(Routing, EachDestinationTypeIsHandledForwardedOrDroppedAsTheTableSays) {
    // The devices numbered 9 are neither cabled here nor known behind another unit, which leads to
    // the "not connected" outcomes.
    const UID kelAway = uid(UID::KEL, 9);
    const UID dovAway = uid(UID::DOV, 9);
    const UID cipAway = uid(UID::CIP, 9);
    // Messages from the MSA for devices that are not cabled here are dropped, not passed on, since
    // it can reach the other units itself.
    const UID msa = uid(UID::MSA, 1);
    // clang-format off
    const Row rows[] = {
        {"KEL: this unit", ANY, self, dovA, 1, {}, true, ""},
        {"KEL: not this unit, from the MSA", ANY, kelDown1, msa, 120, {}, false,
         text(" PFKel::packet from MSA so dumping  MSA can send it on the ethernet", kelDown1)},
        {"KEL: connected", ANY, kelDown1, dovA, 1, {130}, false,
         text(" PFKel::packet for connected Kel so forwarding ", kelDown1)},
        {"KEL: not connected", ANY, kelAway, dovA, 1, {}, false,
         text(" PFKel::Dumping packet Kel not connected", kelAway)},
        {"KEL: not this unit, first line", ANY, kelAway, dovA, 1, {}, false,
         text(" PFKel::packet for Kel but not me", kelAway)},
        {"DOV: route message to a connected DOV", ROUTE, dovA, cipA, 129, {}, true,
         text(" PFKel::Route packet so not forwarding yet to ", dovA)},
        {"DOV: connected", ANY, dovB, cipA, 129, {2}, false, " PFKel::Forwarding to connected Dov on port 2"},
        {"DOV: connected, from the MSA", ANY, dovB, msa, 120, {2}, false, ""},
        {"DOV: not connected, from the MSA", ANY, dovAway, msa, 121, {}, false,
         text(" PFKel:: Dumping packet from MSA to DOV ", dovAway, " MSA can send to connected KEL")},
        {"DOV: not connected, to the units upstream but the sender", ANY, dovAway, cipA, 3, {4}, false,
         text(" PFKel::Dov ", dovAway, " not connected so forwarding to upstream Kel's")},
        {"DOV: not connected, from downstream", ANY, dovAway, cipR, 130, {3, 4}, false, ""},
        {"CIP: route message", ROUTE, cipR, dovA, 1, {}, true,
         text(" PFKel::Cip route packet so not forwarding to cip", cipR)},
        {"CIP: connected", ANY, cipA, dovA, 1, {129}, false, " PFKel::Forwarding to connected Cip on port 81"},
        {"CIP: not connected, from the MSA", ANY, cipR, msa, 120, {}, false,
         text(" PFKel:: Dumping packet from MSA to CIP ", cipR, " MSA can send to connected KEL")},
        {"CIP: the first unit that reaches it", ANY, cipR, dovA, 1, {130}, false,
         text(" PFKel::Cip ", cipR, " not connected so forwarded to all Kel's")},
        {"CIP: not back to the sender", ANY, cipR, dovA, 130, {131}, false, ""},
        {"CIP: only a unit that reaches it", ANY, cipS, dovA, 2, {131}, false, ""},
        {"CIP: no unit reaches it", ANY, cipAway, dovA, 2, {}, false,
         text(" PFKel::Cip ", cipAway, " not connected so forwarded to all Kel's")},
        {"MSA: from the network", ANY, msa, kelUp1, 120, {}, false,
         text(" PFKel::packet from KEL to MSA so dumping ", msa)},
        {"MSA: from TCP", ANY, msa, kelUp1, 121, {}, false, ""},
        {"MSA: from a link, over UDP", ANY, msa, kelDown1, 130, {120}, false, " PFKel::Forwarding to Msa"},
        {"MSA: user status over TCP", 0x88, msa, dovA, 1, {121}, false, ""},
        {"MSA: system information over TCP", 0x8C, msa, kelUp1, 3, {121}, false, ""},
        {"every DOV but the sender", ANY, UID(UID::EVERY_DOV), dovA, 2, {1}, false, ""},
        {"every DOV from a CIP-side port", ANY, UID(UID::EVERY_DOV), cipA, 129, {1, 2}, false, ""},
        {"this unit, from a DOV on a DOV-side port", ANY, UID(UID::THIS_UNIT), dovA, 1, {120}, true, ""},
        {"this unit, from a DOV on a CIP-side port", ANY, UID(UID::THIS_UNIT), dovA, 129, {}, true, ""},
        {"this unit, from a CIP on a DOV-side port", ANY, UID(UID::THIS_UNIT), cipA, 1, {}, true, ""},
        {"broadcast", ANY, UID(UID::BROADCAST), dovA, 1, {}, false,
         text(" PFKel::Broadcast ", UID(UID::BROADCAST), " Not done yet so dumping packet")},
        {"an unknown type byte reads as 0", ANY, uid(0x91, 1), dovA, 1, {}, false,
         text(" PFKel::Device ", uid(0, 1), " does not exist so dumping packet of type 0x[47]")},
        {"an ERM", ANY, uid(UID::ERM, 1), dovA, 1, {}, false,
         text(" PFKel::Device ", uid(UID::ERM, 1), " does not exist so dumping packet of type 0x[47]")},
        {"0xFF", ROUTE, uid(0xFF, 1), dovA, 1, {}, false,
         text(" PFKel::Device ", uid(0xFF, 1), " does not exist so dumping packet of type 0x[59]")},
    };
    // clang-format on
    for (const Row& row : rows) expectRow(row);
}

// An unknown DOV that would go to the upstream units in the table above is dropped here, with a
// line of its own. The last row shows that a pod cabled directly is still served when the other
// units are gone.
TEST_F(Routing, WithoutOtherUnitsMessagesForDevicesNotCabledHereAreDropped) {
    disconnectUnits();
    const UID dovAway = uid(UID::DOV, 9);
    const UID cipAway = uid(UID::CIP, 9);
    // clang-format off
    const Row rows[] = {
        {"DOV", ANY, dovAway, cipA, 129, {}, false,
         text(" PFKel::Dov ", dovAway, " not connected and no other Kel's so dumping")},
        {"CIP", ANY, cipAway, dovA, 1, {}, false,
         text(" PFKel::Cip ", cipAway, " not connected and no other Kel's so dumping")},
        {"a connected CIP still", ANY, cipA, dovA, 1, {129}, false, ""},
    };
    // clang-format on
    for (const Row& row : rows) expectRow(row);
}

}  // namespace
}  // namespace keltest

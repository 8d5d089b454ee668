#include <gtest/gtest.h>

#include <string>

#include "comms/Port.h"

namespace {

TEST(PortMap, DecodesEveryNumberOfAUnit) {
    struct Case {
        int number;
        Port::Side side;
        int index;
        std::string node;
        int led;
    };
    const PortMap map(2, 3);
    for (const Case& c :
         {Case{0, Port::NONE, 0, "", -1}, Case{1, Port::DOV, 0, "/dev/dlout0", 32},
          Case{2, Port::DOV, 1, "/dev/dlout1", 33}, Case{3, Port::NONE, 0, "", -1},
          Case{119, Port::NONE, 0, "", -1}, Case{120, Port::UDP, 0, "", -1},
          Case{121, Port::TCP, 0, "", -1}, Case{122, Port::NONE, 0, "", -1},
          Case{128, Port::NONE, 0, "", -1}, Case{129, Port::CIP, 0, "/dev/dlin0", 0},
          Case{131, Port::CIP, 2, "/dev/dlin2", 2}, Case{132, Port::NONE, 0, "", -1},
          Case{-1, Port::NONE, 0, "", -1}}) {
        const Port port = map.port(c.number);
        EXPECT_EQ(c.side, port.side()) << c.number;
        EXPECT_EQ(c.side != Port::NONE, port.valid()) << c.number;
        EXPECT_EQ(c.index, port.index()) << c.number;
        EXPECT_EQ(c.node, port.nodePath()) << c.number;
        EXPECT_EQ(c.led, port.ledIndex()) << c.number;
        EXPECT_EQ(c.number, port.number()) << "a port names its own number";
    }
}

TEST(PortMap, HasNoMorePortsThanTheBoardHasNodes) {
    const PortMap full(16, 64);
    EXPECT_EQ("/dev/dlout15", full.port(16).nodePath());
    EXPECT_EQ(47, full.port(16).ledIndex());
    EXPECT_EQ("/dev/dlin63", full.port(192).nodePath());
    EXPECT_EQ(63, full.port(192).ledIndex());

    const PortMap tooMany(20, 70);
    EXPECT_EQ(16, tooMany.dovPorts());
    EXPECT_EQ(64, tooMany.cipPorts());
    EXPECT_FALSE(tooMany.port(17).valid());
    EXPECT_FALSE(tooMany.port(193).valid());
    EXPECT_EQ(0, PortMap(-1, 0).dovPorts());
}

}  // namespace

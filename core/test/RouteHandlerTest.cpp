#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/DynamicDB.h"
#include "core/RouteHandler.h"
#include "diag/Debug.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

UID uid(std::uint32_t type, std::uint8_t serial) {
    return UID(0x01, 0x02, 0x03, 0, 0, serial, type, 0x07);
}

const UID cipA = uid(UID::CIP, 1);
const UID cipB = uid(UID::CIP, 2);
const UID kelA = uid(UID::KEL, 1);
const UID kelB = uid(UID::KEL, 2);

// A unit with two downstream units: kelA on 129 reports cipA, kelB on 130
// reports cipB; port 131 has no link.
class RouteHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_.setPortMap(PortMap(4, 4));
        ASSERT_EQ(1, db_.addConnectedKel(129, new Link(129, 1, new Device(kelA, sim::unicodeText("A")))));
        ASSERT_EQ(1, db_.addConnectedKel(130, new Link(130, 1, new Device(kelB, sim::unicodeText("B")))));
        ASSERT_EQ(1, db_.remoteCipConnected(129, cipA, sim::unicodeText("a")));
        ASSERT_EQ(1, db_.remoteCipConnected(130, cipB, sim::unicodeText("b")));
    }
    void TearDown() override { Debug::instance().clearSwitches(); }

    DynamicDB& db_ = DynamicDB::instance();
};

TEST_F(RouteHandlerTest, ARouteIsPossibleOnlyThroughAUnitThatReportedTheCip) {
    struct Case {
        int port;
        UID cip;
        int possible;
    };
    for (const Case& c : {Case{129, cipA, 1}, Case{129, cipB, 0}, Case{130, cipB, 1}, Case{130, cipA, 0},
                          Case{131, cipA, 0}, Case{1, cipA, 0}}) {
        EXPECT_EQ(c.possible, RouteHandler::instance().isRoutePossible(c.port, c.cip))
            << "port " << c.port << " cip " << c.cip;
    }
}

TEST_F(RouteHandlerTest, TheAnswerIsTracedWithTheUnitAndItsNumberOfCips) {
    Debug::instance().addSwitch(Debug::ROUTES);
    CaptureStdout();
    RouteHandler::instance().isRoutePossible(129, cipA);
    const std::string out = GetCapturedStdout();
    std::ostringstream expected;
    expected << "RouteHandler::isRoutePossible - available through Kel " << kelA << " are 1 cips";
    EXPECT_THAT(out, HasSubstr(expected.str()));
}

}  // namespace

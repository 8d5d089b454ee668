/*
 * Asks the route handler whether a CIP can be reached through a given port, with two downstream
 * units that each report a different CIP, and checks the trace line the question leaves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "sim/fixtures/core/RouteFixture.h"

namespace routetest {

using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// kelA on 129 reports cip1, kelB on 130 reports cip2; port 131 has no link.
class RoutePossible : public RouteFixture {
protected:
    void SetUp() override {
        RouteFixture::SetUp();
        addKel(129, kelA, 1, {cip1});
        addKel(130, kelB, 1, {cip2});
    }
};

TEST_F(RoutePossible, OnlyThroughAUnitThatReportedTheCip) {
    struct Case {
        int port;
        UID cip;
        int possible;
    };
    // Port 1 is on the DOV side, so it leads to no CIP even though cip1 is reachable over 129.
    for (const Case& c : {Case{129, cip1, 1}, Case{129, cip2, 0}, Case{130, cip2, 1},
                          Case{130, cip1, 0}, Case{131, cip1, 0}, Case{1, cip1, 0}}) {
        EXPECT_EQ(c.possible, handler().isRoutePossible(c.port, c.cip))
            << "port " << c.port << " cip " << c.cip;
    }
}

TEST_F(RoutePossible, TheAnswerIsTracedWithTheUnitAndItsNumberOfCips) {
    // The switch and the capture must both precede the call, because the trace is written to
    // standard output during it.
    Debug::instance().addSwitch(Debug::ROUTES);
    CaptureStdout();
    handler().isRoutePossible(129, cip1);
    const std::string out = GetCapturedStdout();
    std::ostringstream expected;
    expected << "RouteHandler::isRoutePossible - available through Kel " << kelA << " are 1 cips";
    EXPECT_THAT(out, HasSubstr(expected.str()));
}

}  // namespace routetest

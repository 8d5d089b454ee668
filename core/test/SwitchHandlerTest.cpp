/*
 * Drives SwitchHandler against a simulated matrix and judges its operations by their return
 * values, the requests the matrix received, the switches left behind and the text printed. Most
 * tests walk a table whose rows hold a lambda and its expected outcome. A test prepares the board
 * with freshBoard, arms failures on its matrix where needed, starts capturing output, runs the
 * operation and then reads the matrix back through calls and state. SwitchHandler, DynamicDB and
 * Debug are process-wide instances, so the port map, routes and debug switches outlive a test
 * unless the fixture resets them.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DynamicDB.h"
#include "core/SwitchHandler.h"
#include "diag/Debug.h"
#include "platform/Clock.h"
#include "platform/IoctlNumbers.h"
#include "sim/board/Board.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/core/CoreTearDown.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

constexpr unsigned long GET = platform::MS_IOCTL_GET_STATUS;
constexpr unsigned long ADD = platform::MS_IOCTL_ADD_SWITCH;
constexpr unsigned long REMOVE = platform::MS_IOCTL_REMOVE_SWITCH;
constexpr unsigned long POD = platform::MS_IOCTL_SET_POD;

// A request as the matrix saw it: number, CIP index, DOV index, settings.
struct Call {
    unsigned long request;
    // Indexes count from 0 while the operations take port numbers: DOV-side port p has index p - 1
    // and CIP-side port p has index p - 129. So addSwitch(2, 130, false) is expected as {ADD, 1,
    // 1, 1}. Settings are 1 for video alone and 7 for video with the pod. Removing a switch or
    // changing its pod names only the input, so the CIP index is expected as 0 there, whichever
    // output is connected.
    int cip, dov, settings;
    bool operator==(const Call& o) const {
        return request == o.request && cip == o.cip && dov == o.dov && settings == o.settings;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Call;
// without it a mismatch would print raw bytes. The switch back to std::dec matters because
// std::hex stays in force on the stream.
void PrintTo(const Call& c, std::ostream* os) {
    *os << std::hex << c.request << std::dec << "{" << c.cip << "," << c.dov << "," << c.settings
        << "}";
}

// The switch of each of the four inputs: {CIP index, settings}, {-1, 0} for none.
using State = std::vector<std::pair<int, int>>;
// The index -1 can't clash with a real output, since those start at 0. freshBoard skips such
// entries and state produces the same pair for an unswitched input, so before and after tables can
// be written alike.
constexpr std::pair<int, int> NONE{-1, 0};

// A unit of 4 DOV-side and 4 CIP-side ports on a board of the same size.
class SwitchHandlerTest : public ::testing::Test {
protected:
    // The port map is set again for each test because some tests narrow it to fewer ports than the
    // board has.
    void SetUp() override {
        Debug::instance().clearSwitches();
        DynamicDB::instance().setPortMap(PortMap(4, 4));
    }
    // This runs before the fixture's members are destroyed, so the database is emptied while the
    // fake clock is still installed.
    void TearDown() override {
        Debug::instance().clearSwitches();
        coretest::emptyLiveDatabase();
    }

    // A new board whose inputs are switched as given, its matrix.
    sim::Matrix& freshBoard(const State& before = {NONE, NONE, NONE, NONE}) {
        // Destroys the old board first. Assigning the new one directly would construct it while
        // the old one still existed, giving two boards at once for a moment.
        board_.reset();
        board_ = std::make_unique<sim::Board>(4, 4);
        // The list must hold at least four entries, as the indexing isn't checked. Switches placed
        // here don't show up among the recorded calls, so a test sees only the requests of its own
        // operation.
        for (int i = 0; i < 4; ++i) {
            if (before[i].first >= 0)
                board_->matrix().setSwitch(i, before[i].first, before[i].second);
        }
        // The reference belongs to board_ and dangles after the next freshBoard, which is why the
        // loops fetch it anew for each case.
        return board_->matrix();
    }
    static State state(const sim::Matrix& matrix) {
        State s;
        for (int i = 0; i < 4; ++i) {
            // An input without a switch gives an empty result, which must be tested before it is
            // dereferenced.
            auto sw = matrix.switchOf(i);
            s.push_back(sw ? std::make_pair(sw->cipIndex, sw->settings) : NONE);
        }
        return s;
    }
    // Copies the recorded requests in the order they were made, so comparing the vectors checks
    // order and number as well as content.
    static std::vector<Call> calls(const sim::Matrix& matrix) {
        std::vector<Call> result;
        for (const sim::MatrixCall& c : matrix.calls()) {
            result.push_back({c.request, c.record.cipIndex, c.record.dovIndex, c.record.settings});
        }
        return result;
    }

    // The clock must be declared before the scope that refers to it: members are destroyed in
    // reverse order, so the scope ends while the clock still exists.
    sim::FakeClock clock_;
    platform::ScopedClock scoped_{clock_};
    std::unique_ptr<sim::Board> board_;
    SwitchHandler& switches_ = SwitchHandler::instance();
    DynamicDB& db_ = DynamicDB::instance();
};

struct Change {
    const char* name;
    // The result is 1 on success and 0 on failure.
    std::function<int(SwitchHandler&)> operation;
    State before;
    std::vector<Call> calls;
    State after;
};

// Each change leaves DynamicDB as it was, but for removeSwitch, which forgets
// the input's switched route: recording new routes is the caller's work.
TEST_F(SwitchHandlerTest, ChangesMakeTheirRequestsInOrderUnderOneOpen) {
    // A swap is expected to release before it connects: swapPod(1, 2) sends {POD, 0, 0, 1} and
    // then {POD, 0, 1, 7}, and swapSwitch sends REMOVE before ADD. With 0 as the old output,
    // swapSwitch has nothing to remove and sends the ADD alone.
    const Change changes[] = {
        {"add video",
         [](SwitchHandler& s) { return s.addSwitch(2, 130, false); },
         {NONE, NONE, NONE, NONE},
         {{ADD, 1, 1, 1}},
         {NONE, {1, 1}, NONE, NONE}},
        {"add pod",
         [](SwitchHandler& s) { return s.addSwitch(4, 132, true); },
         {NONE, NONE, NONE, NONE},
         {{ADD, 3, 3, 7}},
         {NONE, NONE, NONE, {3, 7}}},
        {"remove",
         [](SwitchHandler& s) { return s.removeSwitch(2); },
         {{0, 7}, {1, 1}, NONE, NONE},
         {{REMOVE, 0, 1, 0}},
         {{0, 7}, NONE, NONE, NONE}},
        {"pod on",
         [](SwitchHandler& s) { return s.changePodStatus(2, true); },
         {NONE, {1, 1}, NONE, NONE},
         {{POD, 0, 1, 7}},
         {NONE, {1, 7}, NONE, NONE}},
        {"pod off",
         [](SwitchHandler& s) { return s.changePodStatus(1, false); },
         {{2, 7}, NONE, NONE, NONE},
         {{POD, 0, 0, 1}},
         {{2, 1}, NONE, NONE, NONE}},
        {"swap pod",
         [](SwitchHandler& s) { return s.swapPod(1, 2); },
         {{0, 7}, {0, 1}, NONE, NONE},
         {{POD, 0, 0, 1}, {POD, 0, 1, 7}},
         {{0, 1}, {0, 7}, NONE, NONE}},
        {"swap from none",
         [](SwitchHandler& s) { return s.swapSwitch(3, 0, 131, false); },
         {NONE, NONE, NONE, NONE},
         {{ADD, 2, 2, 1}},
         {NONE, NONE, {2, 1}, NONE}},
        {"swap",
         [](SwitchHandler& s) { return s.swapSwitch(3, 130, 131, true); },
         {NONE, NONE, {1, 1}, NONE},
         {{REMOVE, 0, 2, 0}, {ADD, 2, 2, 7}},
         {NONE, NONE, {2, 7}, NONE}},
    };
    for (const Change& c : changes) {
        sim::Matrix& matrix = freshBoard(c.before);
        // The same route is planted before each case, even those that don't touch input 2, so that
        // an operation which wrongly dropped or changed it would be noticed.
        db_.addSwitchedRoute(2, 130);
        EXPECT_EQ(1, c.operation(switches_)) << c.name;
        EXPECT_EQ(c.calls, calls(matrix)) << c.name;
        EXPECT_EQ(c.after, state(matrix)) << c.name;
        // True for the "remove" row alone. The "swap" row also starts with REMOVE, but for DOV
        // index 2 and followed by an ADD, so its route must stay at 130.
        const bool removesInput2 =
            c.calls[0].request == REMOVE && c.calls[0].dov == 1 && c.calls.size() == 1;
        EXPECT_EQ(removesInput2 ? 0 : 130, db_.getSwitchedOutPort(2)) << c.name;
        EXPECT_EQ(0, db_.getSwitchedOutPort(3)) << c.name;
        EXPECT_EQ(0, db_.getSwitchedOutPort(4)) << c.name;
        // One entry means one open, also for the swaps that send two requests.
        EXPECT_EQ(std::vector<int>{O_RDONLY}, matrix.openFlags()) << c.name;
    }
}

// In both results the first number says whether the query worked. The second is the pod for
// getSwitchStatus but the presence of a switch for isSwitched, so settings 1 give {1, 0} and {1,
// 1}. An unused input is still a successful query.
TEST_F(SwitchHandlerTest, PodIsReportedOnlyForASwitchWithVideoAndPod) {
    struct Case {
        std::pair<int, int> input2;
        std::pair<int, int> status;
        std::pair<int, int> switched;
    };
    const Case cases[] = {
        {NONE, {1, 0}, {1, 0}},
        {{1, 1}, {1, 0}, {1, 1}},
        {{1, 7}, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        freshBoard({NONE, c.input2, NONE, NONE});
        EXPECT_EQ(c.status, switches_.getSwitchStatus(2)) << c.input2.second;
        EXPECT_EQ(c.switched, switches_.isSwitched(2)) << c.input2.second;
    }
}

TEST_F(SwitchHandlerTest, RemoveSwitchForgetsTheRouteWhateverTheDriverSays) {
    // The value serves both as the number of REMOVE requests to fail and, through 1 - failing, as
    // the expected result. The route is planted anew in each round because the previous removal
    // has cleared it.
    for (int failing : {0, 1}) {
        db_.addSwitchedRoute(2, 130);
        freshBoard({NONE, {1, 1}, NONE, NONE}).failRequests(REMOVE, failing);
        EXPECT_EQ(1 - failing, switches_.removeSwitch(2));
        EXPECT_EQ(0, db_.getSwitchedOutPort(2)) << failing;
    }
}

struct Failure {
    const char* name;
    unsigned long failing;
    std::function<std::pair<int, int>(SwitchHandler&)> operation;
    std::pair<int, int> result;
    std::vector<Call> calls;  // every request made, the failed one included
    // Not always the starting state: a swap whose first request fails still makes its second,
    // which then takes effect.
    State after;
    const char* report;  // the failure's text on standard error, "" for none
};

// Pairs a plain result with 0, so that operations returning one number fit the same table as the
// two status queries.
std::function<std::pair<int, int>(SwitchHandler&)> single(std::function<int(SwitchHandler&)> f) {
    return [f](SwitchHandler& s) { return std::make_pair(f(s), 0); };
}

TEST_F(SwitchHandlerTest, EachFailedRequestFailsItsOperationAndTheOthersAreStillMade) {
    // Before each case: input 1 on output 0 with the pod, input 2 on output 1 video only.
    const State before{{0, 7}, {1, 1}, NONE, NONE};
    // With the first POD request failing, swapPod(1, 2) leaves input 1 at 7 and still raises input
    // 2 to 7. With REMOVE failing, swapSwitch still adds, and input 2 moves from output 1 to
    // output 3. With ADD failing, the removal has already happened and input 2 ends unconnected. A
    // failed query differs between the two: getSwitchStatus gives {0, 0}, while isSwitched gives
    // {1, 0} and prints nothing.
    const Failure failures[] = {
        {"add",
         ADD,
         single([](SwitchHandler& s) { return s.addSwitch(3, 131, true); }),
         {0, 0},
         {{ADD, 2, 2, 7}},
         before,
         " SwitchHandler::addSwitch using settings: "},
        {"remove",
         REMOVE,
         single([](SwitchHandler& s) { return s.removeSwitch(2); }),
         {0, 0},
         {{REMOVE, 0, 1, 0}},
         before,
         " SwitchHandler::removeSwitch : "},
        {"pod",
         POD,
         single([](SwitchHandler& s) { return s.changePodStatus(2, true); }),
         {0, 0},
         {{POD, 0, 1, 7}},
         before,
         " SwitchHandler::changePodStatus Error settings now : "},
        {"swap pod",
         POD,
         single([](SwitchHandler& s) { return s.swapPod(1, 2); }),
         {0, 0},
         {{POD, 0, 0, 1}, {POD, 0, 1, 7}},
         {{0, 7}, {1, 7}, NONE, NONE},
         "SwitchHandler::swapPod Error problem with from port: "},
        {"swap switch",
         REMOVE,
         single([](SwitchHandler& s) { return s.swapSwitch(2, 130, 132, false); }),
         {0, 0},
         {{REMOVE, 0, 1, 0}, {ADD, 3, 1, 1}},
         {{0, 7}, {3, 1}, NONE, NONE},
         " SwitchHandler::swapSwitch using from settings: "},
        {"swap switch add",
         ADD,
         single([](SwitchHandler& s) { return s.swapSwitch(2, 130, 132, false); }),
         {0, 0},
         {{REMOVE, 0, 1, 0}, {ADD, 3, 1, 1}},
         {{0, 7}, NONE, NONE, NONE},
         " SwitchHandler::swapSwitch using to settings: "},
        {"status",
         GET,
         [](SwitchHandler& s) { return s.getSwitchStatus(1); },
         {0, 0},
         {{GET, 0, 0, 0}},
         before,
         " SwitchHandler::getSwitchStatus error getting settings: "},
        {"is switched",
         GET,
         [](SwitchHandler& s) { return s.isSwitched(1); },
         {1, 0},
         {{GET, 0, 0, 0}},
         before,
         ""},
    };
    for (const Failure& f : failures) {
        sim::Matrix& matrix = freshBoard(before);
        // Only the first matching request fails, so the second POD of swapPod goes through.
        matrix.failRequests(f.failing, 1);
        CaptureStderr();
        EXPECT_EQ(f.result, f.operation(switches_)) << f.name;
        const std::string report = GetCapturedStderr();
        EXPECT_EQ(f.calls, calls(matrix)) << f.name;
        EXPECT_EQ(f.after, state(matrix)) << f.name;
        if (*f.report != '\0') {
            EXPECT_THAT(report, HasSubstr(std::string(f.report) + "Input/output error\n"))
                << f.name;
        } else {
            EXPECT_EQ("", report) << f.name;
        }
    }
}

// Every operation, for the tables of refusals.
const std::vector<std::pair<const char*, std::function<int(SwitchHandler&)>>>& everyOperation() {
    // Static because the function returns a reference, which must outlive the call. The texts are
    // matched character for character, including their uneven spaces and dashes.
    static const std::vector<std::pair<const char*, std::function<int(SwitchHandler&)>>>
        operations = {
            {" SwitchHandler::getSwitchStatus  dopen",
             [](SwitchHandler& s) { return s.getSwitchStatus(1).first; }},
            {" SwitchHandler::isSwitched   dopen",
             [](SwitchHandler& s) { return s.isSwitched(1).first; }},
            {" SwitchHandler::addSwitch  dopen",
             [](SwitchHandler& s) { return s.addSwitch(1, 129, false); }},
            {" SwitchHandler::removeSwitch  dopen",
             [](SwitchHandler& s) { return s.removeSwitch(1); }},
            {"SwitchHandler::changePodStatus -- dopen",
             [](SwitchHandler& s) { return s.changePodStatus(1, true); }},
            {" SwitchHandler::swapPod  dopen", [](SwitchHandler& s) { return s.swapPod(1, 2); }},
            {" SwitchHandler::swapSwitch  dopen",
             [](SwitchHandler& s) { return s.swapSwitch(1, 129, 130, true); }},
        };
    return operations;
}

TEST_F(SwitchHandlerTest, WhenTheNodeDoesNotOpenNothingIsRequestedAndTheSerialiserIsFree) {
    sim::Matrix& matrix = freshBoard();
    db_.addSwitchedRoute(1, 129);
    for (const auto& [text, operation] : everyOperation()) {
        // One failure is used up by each operation, so it is armed again in every round. The board
        // is kept throughout, which lets the check after the loop cover the whole table.
        matrix.failOpens(1);
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(0, operation(switches_)) << text;
        const std::string report = GetCapturedStderr();
        const std::string lines = GetCapturedStdout();
        EXPECT_THAT(report, HasSubstr(std::string(text) + ": No such device\n"));
        EXPECT_THAT(lines, HasSubstr("DeviceComms::dopen - failed to open /dev/ms\n"));
        // The failed open released the serialiser: a close would release another thread's hold.
        EXPECT_THAT(lines, Not(HasSubstr("device was not open")));
    }
    // Must come before the final addSwitch, which does reach the matrix and records a request.
    EXPECT_TRUE(matrix.calls().empty());
    EXPECT_EQ(129, db_.getSwitchedOutPort(1)) << "no request, so the route stays";
    // An ordinary operation succeeds on the same board after the failures, so no hold was left
    // behind to block it.
    EXPECT_EQ(1, switches_.addSwitch(1, 129, false));
}

TEST_F(SwitchHandlerTest, PortsOutsideTheUnitNeverReachTheMatrix) {
    const sim::Matrix& matrix = freshBoard();
    db_.setPortMap(PortMap(2, 2));  // the board has 4 of each: its extra ports are not the unit's
    // The unit now has ports 1 to 2 and 129 to 130. The rows take ports just past each range (3,
    // 131), just below it (0, 128), from the wrong side (129 as an input) and negative, where -1
    // prints as 0xFFFFFFFF. In swapPod(1, 3) only the second port is bad, yet the whole swap is
    // refused. An output of 0 is accepted by swapSwitch as the old port but not as the new one.
    const std::pair<const char*, std::function<int(SwitchHandler&)>> refused[] = {
        {"port 0x3 is not a DovSide", [](SwitchHandler& s) { return s.getSwitchStatus(3).first; }},
        {"port 0x0 is not a DovSide", [](SwitchHandler& s) { return s.isSwitched(0).first; }},
        {"port 0x81 is not a DovSide", [](SwitchHandler& s) { return s.addSwitch(129, 1, false); }},
        {"port 0x83 is not a CipSide", [](SwitchHandler& s) { return s.addSwitch(1, 131, false); }},
        {"port 0x80 is not a CipSide", [](SwitchHandler& s) { return s.addSwitch(2, 128, false); }},
        {"port 0x78 is not a DovSide", [](SwitchHandler& s) { return s.removeSwitch(120); }},
        {"port 0xFFFFFFFF is not a DovSide",
         [](SwitchHandler& s) { return s.changePodStatus(-1, true); }},
        {"port 0x3 is not a DovSide", [](SwitchHandler& s) { return s.swapPod(1, 3); }},
        {"port 0x0 is not a CipSide",
         [](SwitchHandler& s) { return s.swapSwitch(1, 129, 0, false); }},
    };
    // The refusal lines are looked for on standard output with this debug switch on; the fixture
    // clears it again afterwards.
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    for (const auto& [line, operation] : refused) {
        CaptureStdout();
        EXPECT_EQ(0, operation(switches_)) << line;
        EXPECT_THAT(GetCapturedStdout(), HasSubstr(std::string(line) + " port of this unit\n"));
    }
    // Not even an open was made, so the ports are checked before the device is touched, including
    // both ports of a swap.
    EXPECT_TRUE(matrix.openFlags().empty());
}

TEST_F(SwitchHandlerTest, TheMatrixTraceShowsTheRecordAndNotApplicableOutputs) {
    db_.setPortMap(PortMap(4, 2));
    // Index 3 would be port 132, but the narrowed map ends at 130, so the trace must print N/A in
    // place of a port number.
    freshBoard({NONE, NONE, {3, platform::VIDEO_ONLY}, NONE});  // output index 3 is not on the unit
    Debug::instance().addSwitch(Debug::ROUTES);
    CaptureStdout();
    EXPECT_EQ(1, switches_.addSwitch(2, 130, true));
    EXPECT_EQ((std::pair<int, int>(1, 0)), switches_.getSwitchStatus(3));
    EXPECT_EQ((std::pair<int, int>(1, 0)), switches_.isSwitched(4));
    EXPECT_EQ(1, switches_.swapPod(2, 2));  // succeeded: no trace
    const std::string lines = GetCapturedStdout();
    // The time stamp is matched by pattern, and the anchor ties this to the first line of the
    // output. The later checks start after the stamp or leave it out.
    EXPECT_THAT(
        lines,
        testing::ContainsRegex(
            "^ Time \\[[0-9]+\\.[0-9]+\\]s SwitchHandler::Matrix DovSide 0x2<-->0x82 CipSide  "
            "Settings now \\[Video\\] \\[Pod\\] \n"));
    EXPECT_THAT(
        lines,
        HasSubstr(
            "]s SwitchHandler::Matrix DovSide 0x3<-->0xN/A CipSide  Settings now [Video] \n"));
    EXPECT_THAT(lines, HasSubstr(" SwitchHandler:: inport 0x4 not used\n"));
    // Three lines for four operations: the add, the status query and the unused input each print
    // one, which proves that swapPod printed none.
    EXPECT_EQ(3, std::count(lines.begin(), lines.end(), '\n')) << lines;
}

}  // namespace

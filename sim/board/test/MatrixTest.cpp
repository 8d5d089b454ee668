/*
 * Checks the simulated switch matrix through its device node. Requests go in as ioctls on fd_, and
 * their effect is read back twice: from the record the request filled in, and from the Matrix
 * object, which also logs the calls and opens. One test walks a table of requests over a single
 * matrix; the other injects failures and looks for state that must not have moved.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/board/Board.h"
#include "sim/board/Matrix.h"

namespace {

using platform::SwitchSettings;

// A board of 4 inputs and 2 outputs, its matrix open.
class MatrixNode : public ::testing::Test {
protected:
    int request(unsigned long request, SwitchSettings& record) {
        // Cleared before each call, so that an error left by an earlier request cannot pass for
        // this one's.
        errno = 0;
        return platform::ioctl(fd_.get(), request, &record);
    }

    sim::Board board_{4, 2};
    sim::Matrix& matrix_ = board_.matrix();
    platform::UniqueFd fd_{platform::open("/dev/ms", O_RDONLY)};
};

TEST_F(MatrixNode, RequestsChangeTheStateOfTheirInputAndAreLogged) {
    struct Case {
        unsigned long request;
        SwitchSettings in;
        int result;
        int error;
        SwitchSettings out;  // the record afterwards
    };
    const unsigned long status = platform::MS_IOCTL_GET_STATUS;
    // The rows run in order on one matrix, so each depends on those before it and cannot be moved
    // alone. Adding {1, 2, 1} and then setting 7 with a first field of 0 gives the status {1, 2,
    // 7}: the pod request changes the settings and leaves the output.
    const Case cases[] = {
        {status, {0, 2, 0}, 1, 0, {0, 2, 0}},  // not switched
        {platform::MS_IOCTL_ADD_SWITCH, {1, 2, 1}, 0, 0, {1, 2, 1}},
        {status, {0, 2, 0}, 0, 0, {1, 2, 1}},  // video only
        {platform::MS_IOCTL_SET_POD, {0, 2, 7}, 0, 0, {0, 2, 7}},
        {status, {0, 2, 0}, 0, 0, {1, 2, 7}},  // video and pod
        {platform::MS_IOCTL_ADD_SWITCH,
         {0, 2, 1},
         0,
         0,
         {0, 2, 1}},  // a new output replaces the old
        {status, {0, 2, 0}, 0, 0, {0, 2, 1}},
        {platform::MS_IOCTL_SET_POD, {0, 3, 7}, -1, ENOENT, {0, 3, 7}},  // input not switched
        {platform::MS_IOCTL_SET_POD, {0, 2, 3}, -1, EINVAL, {0, 2, 3}},  // settings of neither kind
        {platform::MS_IOCTL_ADD_SWITCH,
         {2, 1, 1},
         -1,
         EINVAL,
         {2, 1, 1}},  // output outside the board
        {platform::MS_IOCTL_ADD_SWITCH,
         {0, 4, 1},
         -1,
         EINVAL,
         {0, 4, 1}},  // input outside the board
        {platform::MS_IOCTL_ADD_SWITCH, {0, -1, 1}, -1, EINVAL, {0, -1, 1}},
        {status, {0, 4, 0}, -1, EINVAL, {0, 4, 0}},
        {platform::MS_IOCTL_REMOVE_SWITCH, {0, 4, 0}, -1, EINVAL, {0, 4, 0}},
        {platform::MS_IOCTL_REMOVE_SWITCH, {0, 2, 0}, 0, 0, {0, 2, 0}},
        {platform::MS_IOCTL_REMOVE_SWITCH, {0, 2, 0}, 0, 0, {0, 2, 0}},  // again: nothing to remove
        {status, {5, 2, 5}, 1, 0, {0, 2, 0}},
        {platform::LED_IOCTL_SET, {0, 0, 0}, -1, ENOTTY, {0, 0, 0}},
    };
    int row = 0;
    for (const Case& c : cases) {
        // A copy, because a request may write its answer into the record while the table's input
        // is needed again for the log.
        SwitchSettings record = c.in;
        EXPECT_EQ(c.result, request(c.request, record)) << "row " << row;
        if (c.result < 0) {
            EXPECT_EQ(c.error, errno) << "row " << row;
        }
        EXPECT_EQ(c.out.cipIndex, record.cipIndex) << "row " << row;
        EXPECT_EQ(c.out.dovIndex, record.dovIndex) << "row " << row;
        EXPECT_EQ(c.out.settings, record.settings) << "row " << row;
        ++row;
    }
    EXPECT_FALSE(matrix_.switchOf(2));

    const auto calls = matrix_.calls();
    // Refused requests are logged too, so there is one entry for each row.
    ASSERT_EQ(std::size(cases), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(cases[i].request, calls[i].request) << i;
        EXPECT_EQ(cases[i].in.dovIndex, calls[i].record.dovIndex) << i;
        // The log holds the record as it came in: the status row that starts with settings 5 gets
        // 0 back, yet 5 is logged.
        EXPECT_EQ(cases[i].in.settings, calls[i].record.settings) << i;
        EXPECT_EQ(cases[i].result, calls[i].result) << i;
    }
    EXPECT_EQ(std::vector<int>{O_RDONLY}, matrix_.openFlags());
}

TEST_F(MatrixNode, InjectedFailuresFailTheNextRequestsOfTheirKindAndChangeNothing) {
    matrix_.setSwitch(0, 1, platform::VIDEO_ONLY);
    // Two failures for this kind only. The status request between them succeeds and uses up
    // neither, so the third pod request is the first to get through.
    matrix_.failRequests(platform::MS_IOCTL_SET_POD, 2);
    SwitchSettings pod{0, 0, platform::VIDEO_AND_POD};
    EXPECT_EQ(-1, request(platform::MS_IOCTL_SET_POD, pod));
    EXPECT_EQ(EIO, errno);
    SwitchSettings status{0, 0, 0};
    EXPECT_EQ(0, request(platform::MS_IOCTL_GET_STATUS, status));
    EXPECT_EQ(-1, request(platform::MS_IOCTL_SET_POD, pod));
    // Still video only after both failures.
    EXPECT_EQ(platform::VIDEO_ONLY, matrix_.switchOf(0)->settings);
    EXPECT_EQ(0, request(platform::MS_IOCTL_SET_POD, pod));
    EXPECT_EQ(platform::VIDEO_AND_POD, matrix_.switchOf(0)->settings);

    matrix_.failOpens(1);
    EXPECT_EQ(-1, platform::open("/dev/ms", O_RDONLY));
    EXPECT_EQ(ENODEV, errno);
    platform::UniqueFd again(platform::open("/dev/ms", O_RDONLY));
    EXPECT_TRUE(again.valid());
    // The fixture's open, the failed one and the one after it: a failed open is recorded as well.
    EXPECT_EQ(3u, matrix_.openFlags().size());
}

}  // namespace

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comms/OpenSerialiser.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace {

using namespace std::chrono_literals;

class Serialiser : public ::testing::Test {
protected:
    void SetUp() override { root_.writeFile("/dev/ms", "matrix"); }

    // Opens and closes in another thread; ready once it has finished.
    std::future<int> openAndClose(OpenSerialiser& serialiser) {
        return std::async(std::launch::async, [&serialiser] {
            int fd = serialiser.openNode("/dev/ms", O_RDONLY);
            return fd < 0 ? -1 : serialiser.closeNode(fd);
        });
    }

    sim::TempBoardRoot root_;
};

TEST_F(Serialiser, ASecondOpenerWaitsForTheCloseAndItsPause) {
    DeviceComms& comms = DeviceComms::instance();
    int fd = comms.dopen("/dev/ms", O_RDONLY);
    ASSERT_GE(fd, 0);
    std::future<int> second = openAndClose(comms);
    EXPECT_EQ(std::future_status::timeout, second.wait_for(50ms));

    auto closing = platform::clock().now();
    ASSERT_EQ(0, comms.dclose(fd));
    EXPECT_GE(platform::clock().now() - closing, 10ms);
    EXPECT_EQ(0, second.get());
}

TEST_F(Serialiser, FailedOpenAndCloseWithoutOpenLeaveItFree) {
    DiInterface& di = DiInterface::instance();
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, di.diopen("/dev/nothing", O_WRONLY));
    EXPECT_EQ(-1, di.diclose(5));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("DiInterface::diopen - failed to open /dev/nothing\n"));
    EXPECT_NE(std::string::npos, out.find("DiInterface::diclose() device was not open.\n"));

    std::future<int> other = openAndClose(di);
    ASSERT_EQ(std::future_status::ready, other.wait_for(10s));
    EXPECT_EQ(0, other.get());
}

TEST_F(Serialiser, ARefusedCloseStillReleasesIt) {
    DeviceComms& comms = DeviceComms::instance();
    int fd = comms.dopen("/dev/ms", O_RDONLY);
    ASSERT_GE(fd, 0);
    testing::internal::CaptureStdout();  // before the close, so it cannot take the freed number
    platform::close(fd);
    EXPECT_EQ(-1, comms.dclose(fd));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "DeviceComms::dclose() could not close device"));

    std::future<int> other = openAndClose(comms);
    ASSERT_EQ(std::future_status::ready, other.wait_for(10s));
    EXPECT_EQ(0, other.get());
}

}  // namespace

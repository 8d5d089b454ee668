#include "sim/run/ControlChannel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "sim/fixtures/TempBoardRoot.h"

namespace sim::run {
namespace {

using namespace std::chrono_literals;

// A channel whose handler keeps the lines and answers each with its length.
class Control : public ::testing::Test {
protected:
    void write(const std::string& text) const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(static_cast<ssize_t>(text.size()), ::write(fd, text.data(), text.size()));
        ::close(fd);
    }
    bool awaitLines(std::size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, 5s, [&] { return lines_.size() >= count; });
    }

    TempBoardRoot root_;
    const std::string path_ = root_.path() + "/control";
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    ControlChannel channel_{path_, [this](const std::string& line) {
                                std::lock_guard<std::mutex> guard(lock_);
                                lines_.push_back(line);
                                changed_.notify_all();
                                return std::to_string(line.size()) + " characters";
                            }};
};

TEST_F(Control, EachLineFromAnyWriterIsHandledOnceAndAnswered) {
    ASSERT_TRUE(channel_.ready()) << channel_.error();
    struct stat st{};
    ASSERT_EQ(0, ::stat(path_.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    testing::internal::CaptureStdout();
    write("plug 1\n\n   \nunpl");
    write("ug 129\n" + std::string(ControlChannel::MAX_LINE + 1, 'x') + "\nroute 1 129\n");
    const bool handled = awaitLines(3);
    // The dropped line was reported before the last line was handled.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(handled);
    EXPECT_EQ((std::vector<std::string>{"plug 1", "unplug 129", "route 1 129"}), lines_);
    EXPECT_EQ("board: 6 characters\n"
              "board: 10 characters\n"
              "board: a control line longer than 256 characters is dropped\n",
              out.substr(0, out.rfind("board: 11")));
}

TEST(ControlChannel, APathThatIsNoPipeIsRefused) {
    TempBoardRoot root;
    const std::string path = root.path() + "/control";
    std::ofstream(path) << "a file";
    ControlChannel channel(path, [](const std::string&) { return std::string(); });
    EXPECT_FALSE(channel.ready());
    EXPECT_EQ(path + " is there but is no named pipe", channel.error());
}

}  // namespace
}  // namespace sim::run

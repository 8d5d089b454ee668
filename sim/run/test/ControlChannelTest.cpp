#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "sim/fixtures/TempBoardRoot.h"
#include "sim/run/ControlChannel.h"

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
                                return ControlAnswer{
                                    std::to_string(line.size()) + " characters",
                                    line.size() > 8 ? ControlAnswer::REFUSED : ControlAnswer::DONE};
                            }};
};

TEST_F(Control, EachLineFromAnyWriterIsHandledOnceAndAnswered) {
    ASSERT_TRUE(channel_.ready()) << channel_.error();
    struct stat st {};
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
    EXPECT_EQ(
        "board: 6 characters\n"
        "board: 10 characters\n"
        "board: a control line longer than 256 characters is dropped\n",
        out.substr(0, out.rfind("board: 11")));
}

// The asker's own pipe, held open for reading as the control script holds it.
class ReplyPipe {
public:
    explicit ReplyPipe(const std::string& path) : path_(path) {
        EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600));
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ReplyPipe(const ReplyPipe&) = delete;
    ReplyPipe& operator=(const ReplyPipe&) = delete;
    ~ReplyPipe() { ::close(fd_); }

    // What came within the time, up to its line end.
    std::string line() const {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (text.empty() || text.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd in{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&in, 1, static_cast<int>(left.count())) <= 0) break;
            char bytes[256];
            const ssize_t n = ::read(fd_, bytes, sizeof bytes);
            if (n > 0) text.append(bytes, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// A command that names a reply pipe is the rest of its line; its answer
// goes both to the unit's lines and, with its status, into that pipe.
TEST_F(Control, ALineNamingAReplyPipeIsAnsweredThereWithTheStatus) {
    ASSERT_TRUE(channel_.ready()) << channel_.error();
    const ReplyPipe first(root_.path() + "/first");
    const ReplyPipe second(root_.path() + "/second");
    testing::internal::CaptureStdout();
    write("reply-to " + root_.path() + "/first plug 1\n");
    write("  reply-to " + root_.path() + "/second   route 1 129\n");
    const std::string firstAnswer = first.line();
    const std::string secondAnswer = second.line();
    ASSERT_TRUE(awaitLines(2));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ((std::vector<std::string>{"plug 1", "route 1 129"}), lines_);
    EXPECT_EQ("0 board: 6 characters\n", firstAnswer);
    EXPECT_EQ("1 board: 11 characters\n", secondAnswer);
    EXPECT_EQ("board: 6 characters\nboard: 11 characters\n", out);
}

// Where nobody waits, or what is there is no pipe, the command is still
// done and the answer dropped with a line; a file named is left alone.
TEST_F(Control, AnAnswerThatCannotBeDeliveredIsDroppedWithALine) {
    ASSERT_TRUE(channel_.ready()) << channel_.error();
    const std::string lonely = root_.path() + "/lonely";
    ASSERT_EQ(0, ::mkfifo(lonely.c_str(), 0600));
    const std::string file = root_.path() + "/file";
    std::ofstream(file) << "kept";
    testing::internal::CaptureStdout();
    write("reply-to " + lonely + " plug 1\nreply-to " + file + " plug 2\nreply-to " + root_.path() +
          "/missing plug 3\nplug 4\n");
    // Lines are taken one after the other: the fourth once the third is through.
    ASSERT_TRUE(awaitLines(4));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ((std::vector<std::string>{"plug 1", "plug 2", "plug 3", "plug 4"}), lines_);
    EXPECT_NE(std::string::npos,
              out.find("board: cannot answer at " + lonely + ": nobody waits there\n"))
        << out;
    EXPECT_NE(std::string::npos,
              out.find("board: cannot answer at " + file + ": no named pipe there\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("board: cannot answer at " + root_.path() +
                                          "/missing: no named pipe there\n"))
        << out;
    std::ifstream kept(file);
    std::string content;
    kept >> content;
    EXPECT_EQ("kept", content);
}

TEST(ControlChannel, APathThatIsNoPipeIsRefused) {
    TempBoardRoot root;
    const std::string path = root.path() + "/control";
    std::ofstream(path) << "a file";
    ControlChannel channel(path, [](const std::string&) { return ControlAnswer(); });
    EXPECT_FALSE(channel.ready());
    EXPECT_EQ(path + " is there but is no named pipe", channel.error());
}

}  // namespace
}  // namespace sim::run

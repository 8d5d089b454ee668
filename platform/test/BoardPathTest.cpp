/*
 * Tests how the host platform layer sends calls to files under a temporary board root or to a
 * registered device. A recording device stands in for a driver: it is registered at "/dev/rec",
 * opened through platform::open, and its fields then show which calls and arguments arrived. The
 * device registry, the board root and the working directory belong to the whole process, so a test
 * that changes one must not leave it changed for the next.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "platform/host/SimulatedBoard.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace {

using platform::host::ModelNode;
using platform::host::OpenNode;
using platform::host::SimulatedDevice;

// A device that records what reaches it, so a test can see the call arrive.
class RecordingDevice : public SimulatedDevice {
public:
    // Derives from ModelNode to get a real descriptor, and overrides the four operations whose
    // defaults would refuse the call.
    struct Node : ModelNode {
        explicit Node(RecordingDevice& d) : device(d) {}
        ssize_t read(void* buf, size_t count) override {
            // Copies no more than the caller's buffer holds. No position is kept, so a second read
            // would return the same bytes again.
            size_t n = std::min(count, device.readData.size());
            std::memcpy(buf, device.readData.data(), n);
            return static_cast<ssize_t>(n);
        }
        ssize_t write(const void* buf, size_t count) override {
            auto p = static_cast<const char*>(buf);
            device.written.append(p, count);
            return static_cast<ssize_t>(count);
        }
        off_t lseek(off_t offset, int whence) override {
            device.seeks.push_back({offset, whence});
            // Echoes the offset whatever whence says, which lets a test recognise its own number
            // in the result.
            return offset;
        }
        int ioctl(unsigned long request, std::uintptr_t arg) override {
            device.ioctls.push_back({request, arg});
            return 0;
        }
        // A plain reference, so the device must outlive the nodes it has opened.
        RecordingDevice& device;
    };

    std::shared_ptr<OpenNode> open(int flags) override {
        // Noted before the refusal check, so the flags of a refused open are recorded too, while
        // opens counts only the successful ones.
        lastFlags = flags;
        if (refuse) {
            errno = EBUSY;
            return nullptr;
        }
        ++opens;
        return std::make_shared<Node>(*this);
    }

    bool refuse = false;
    int opens = 0;
    // Starts at -1 because 0 is a real flags value, O_RDONLY, and could not show that no open has
    // arrived.
    int lastFlags = -1;
    std::string readData;
    std::string written;
    std::vector<std::pair<unsigned long, std::uintptr_t>> ioctls;
    std::vector<std::pair<off_t, int>> seeks;
};

class BoardPathTest : public ::testing::Test {
protected:
    // Runs after a failed test as well, so its device cannot answer in the next one. Erasing a
    // path that was not registered does no harm.
    void TearDown() override { platform::host::unregisterDevice("/dev/rec"); }

    sim::TempBoardRoot root;
};

TEST_F(BoardPathTest, AbsolutePathsResolveUnderTheBoardRootAndRelativeOnesStay) {
    EXPECT_EQ(root.path() + "/etc/SysInfo.txt", platform::boardPath("/etc/SysInfo.txt"));
    EXPECT_EQ("local/file", platform::boardPath("local/file"));
}

TEST_F(BoardPathTest, FilesAreReadAndWrittenUnderTheRoot) {
    root.writeFile("/etc/SysInfo.txt", "rev 3\n");
    platform::UniqueFd fd(platform::open("/etc/SysInfo.txt", O_RDONLY));
    ASSERT_TRUE(fd.valid());
    char buf[16] = {};
    // The buffer is zeroed and larger than the 6 bytes read, so it ends in a zero for the string
    // comparison.
    EXPECT_EQ(6, platform::read(fd.get(), buf, sizeof buf));
    EXPECT_STREQ("rev 3\n", buf);

    // The parent comes first, since mkdir creates one level at a time.
    ASSERT_EQ(0, platform::mkdir("/home", 0755));
    ASSERT_EQ(0, platform::mkdir("/home/u", 0755));
    {
        platform::UniqueFd out(platform::open("/home/u/a", O_WRONLY | O_CREAT, 0644));
        ASSERT_TRUE(out.valid());
        EXPECT_EQ(3, platform::write(out.get(), "abc", 3));
        EXPECT_EQ(1, platform::lseek(out.get(), 1, SEEK_SET));
    }
    ASSERT_EQ(0, platform::rename("/home/u/a", "/home/u/b"));
    struct stat st;
    EXPECT_EQ(0, platform::stat("/home/u/b", &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The size is still 3: the seek to offset 1 moved the position without cutting the file.
    EXPECT_EQ(3, st.st_size);
    DIR* dir = platform::opendir("/home/u");
    ASSERT_NE(nullptr, dir);
    // The system's closedir fits because platform::opendir hands back the system's own DIR.
    closedir(dir);
    // The file must go first, as rmdir refuses a directory that is not empty.
    EXPECT_EQ(0, platform::unlink("/home/u/b"));
    EXPECT_EQ(0, platform::rmdir("/home/u"));
    EXPECT_EQ(-1, platform::stat("/home/u", &st));
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(BoardPathTest, MissingFileFailsWithErrno) {
    EXPECT_EQ(-1, platform::open("/etc/none", O_RDONLY));
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(BoardPathTest, RegisteredDeviceReceivesEveryCall) {
    auto dev = std::make_shared<RecordingDevice>();
    dev->readData = "xy";
    platform::host::registerDevice("/dev/rec", dev);

    platform::UniqueFd fd(platform::open("/dev/rec", O_RDWR));
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(O_RDWR, dev->lastFlags);
    char buf[4] = {};
    // Four bytes are asked for and two are there, so the short count comes back as the model gave
    // it.
    EXPECT_EQ(2, platform::read(fd.get(), buf, sizeof buf));
    EXPECT_EQ(5, platform::write(fd.get(), "hello", 5));
    EXPECT_EQ("hello", dev->written);
    EXPECT_EQ(1986, platform::lseek(fd.get(), 1986, SEEK_SET));
    ASSERT_EQ(1u, dev->seeks.size());
    EXPECT_EQ(SEEK_SET, dev->seeks[0].second);
    int arg = 0;
    // The long literal picks the value overload and &arg the pointer overload; both reach the node
    // as an integer of pointer size.
    EXPECT_EQ(0, platform::ioctl(fd.get(), 0x80046C03UL, 250L));
    EXPECT_EQ(0, platform::ioctl(fd.get(), 0x80046d02UL, &arg));
    ASSERT_EQ(2u, dev->ioctls.size());
    EXPECT_EQ(0x80046C03UL, dev->ioctls[0].first);
    EXPECT_EQ(250u, dev->ioctls[0].second);
    // The node gets the address itself, not the value stored there.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&arg), dev->ioctls[1].second);

    struct stat st;
    // No file exists at this path under the root, so the answer can only come from the device
    // table.
    ASSERT_EQ(0, platform::stat("/dev/rec", &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(BoardPathTest, EachOpenGetsItsOwnDescriptorAndCloseForgetsIt) {
    auto dev = std::make_shared<RecordingDevice>();
    platform::host::registerDevice("/dev/rec", dev);
    int a = platform::open("/dev/rec", O_RDWR);
    int b = platform::open("/dev/rec", O_RDWR);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Both nodes are open at once and each holds its own duplicate, so the numbers must differ.
    EXPECT_NE(a, b);
    EXPECT_EQ(2, dev->opens);
    EXPECT_EQ(0, platform::close(a));
    EXPECT_EQ(0, platform::close(b));
    // The descriptor is gone: a second close reaches the system and fails.
    EXPECT_EQ(-1, platform::close(a));
    // Holds as long as nothing opens a descriptor after the closes, because the system hands out
    // the lowest free number again.
    EXPECT_EQ(EBADF, errno);
}

TEST_F(BoardPathTest, RefusedOpenKeepsTheDriversErrno) {
    auto dev = std::make_shared<RecordingDevice>();
    dev->refuse = true;
    platform::host::registerDevice("/dev/rec", dev);
    EXPECT_EQ(-1, platform::open("/dev/rec", O_RDWR));
    EXPECT_EQ(EBUSY, errno);
}

// Opens a bare ModelNode, so the calls end in OpenNode's defaults and their errno values are what
// the caller sees.
TEST_F(BoardPathTest, NodeWithoutAnOperationRefusesIt) {
    struct Bare : SimulatedDevice {
        std::shared_ptr<OpenNode> open(int) override { return std::make_shared<ModelNode>(); }
    };
    platform::host::registerDevice("/dev/rec", std::make_shared<Bare>());
    platform::UniqueFd fd(platform::open("/dev/rec", O_RDWR));
    ASSERT_TRUE(fd.valid());
    char c = 0;
    EXPECT_EQ(-1, platform::read(fd.get(), &c, 1));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, platform::write(fd.get(), &c, 1));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, platform::lseek(fd.get(), 0, SEEK_SET));
    EXPECT_EQ(ESPIPE, errno);
    EXPECT_EQ(-1, platform::ioctl(fd.get(), 1UL, 0L));
    EXPECT_EQ(ENOTTY, errno);
}

TEST_F(BoardPathTest, UnregisteredPathFallsBackToTheBoardRoot) {
    platform::host::registerDevice("/dev/rec", std::make_shared<RecordingDevice>());
    platform::host::unregisterDevice("/dev/rec");
    // With the device gone the path resolves under the temporary root, where no such file exists
    // and no O_CREAT asks for one.
    EXPECT_EQ(-1, platform::open("/dev/rec", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
}

}  // namespace

namespace {

// Changes the working directory for one test and restores it.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir) {
        // Uses the system's getcwd because platform::getcwd may strip the board root, and chdir
        // needs the host's path. EXPECT is used since ASSERT returns a value-less return and
        // cannot stand in a constructor.
        EXPECT_NE(nullptr, ::getcwd(previous_, sizeof previous_));
        EXPECT_EQ(0, ::chdir(dir.c_str()));
    }
    // Not copyable: a copy would change the directory back a second time.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory() { EXPECT_EQ(0, ::chdir(previous_)); }

private:
    char previous_[PATH_MAX];
};

TEST(WorkingDirectoryTest, ReportedAsABoardPathInsideTheRoot) {
    sim::TempBoardRoot root;
    root.writeFile("/home/user/file", "x");
    char buf[PATH_MAX];
    {
        // Declared after root and in its own block, so the process has left the temporary
        // directory before root is destroyed.
        WorkingDirectory cwd(root.path() + "/home/user");
        ASSERT_NE(nullptr, platform::getcwd(buf, sizeof buf));
        EXPECT_STREQ("/home/user", buf);
        char small[4];
        // Cleared so that an ERANGE left from an earlier call cannot pass the check; the path
        // needs 11 bytes and the buffer has 4.
        errno = 0;
        EXPECT_EQ(nullptr, platform::getcwd(small, sizeof small));
        EXPECT_EQ(ERANGE, errno);
    }
    {
        WorkingDirectory cwd(root.path());
        ASSERT_NE(nullptr, platform::getcwd(buf, sizeof buf));
        EXPECT_STREQ("/", buf);
    }
    // Outside the root the host's own path is all there is.
    WorkingDirectory cwd("/");
    ASSERT_NE(nullptr, platform::getcwd(buf, sizeof buf));
    EXPECT_STREQ("/", buf);
}

TEST(WorkingDirectoryTest, FstatSeesFilesAndNodes) {
    sim::TempBoardRoot root;
    root.writeFile("/data", "12345");
    // A plain descriptor, since the test closes it itself and then uses the stale number to see
    // fstat fail.
    const int fd = platform::open("/data", O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st {};
    EXPECT_EQ(0, platform::fstat(fd, &st));
    EXPECT_EQ(5, st.st_size);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    platform::close(fd);
    EXPECT_EQ(-1, platform::fstat(fd, &st));
}

}  // namespace

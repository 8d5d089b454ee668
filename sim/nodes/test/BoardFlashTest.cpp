/*
 * Tests the flash node from open to image file, within one process and between two. Each test has
 * its own board root and a restarted bank. Data goes in through the platform calls and is checked
 * twice: through the node, and in the image file directly. Since the node admits one opener at a
 * time, the helpers that open it close it again before they return. Forked children leave through
 * _exit() or a signal, so they never run the parent's test clean-up.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/nodes/FlashNode.h"

namespace {

using platform::UniqueFd;

// 6 MB into the 8 MB bank, far beyond the few bytes of the short images used below, so reads here
// show the erased fill.
constexpr std::uint32_t RECORDS = 0x600000;
constexpr std::uint32_t SECTOR = 256 * 1024;

// Each test starts and ends with the board's flash freshly powered on.
class BoardFlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::kernel::registerFlashNode();
        ASSERT_TRUE(sim::kernel::restartBoardFlash());
    }
    // The restart is refused while the node is open, so this also catches a test that leaves it
    // open.
    void TearDown() override { EXPECT_TRUE(sim::kernel::restartBoardFlash()); }

    // Bytes of the image file in the board root, read past the model.
    std::string imageBytes(std::uint32_t offset, std::size_t n) const {
        UniqueFd image(::open((root.path() + sim::kernel::FLASH_IMAGE).c_str(), O_RDONLY));
        std::string bytes(n, '\0');
        // A file that ends before the requested range fails the test here.
        EXPECT_EQ(static_cast<ssize_t>(n),
                  ::pread(image.get(), bytes.data(), n, static_cast<off_t>(offset)));
        return bytes;
    }

    // Built before SetUp() and destroyed after TearDown(), so the bank is dropped while its board
    // root is still there.
    sim::TempBoardRoot root;
};

ssize_t writeAt(int fd, std::uint32_t offset, const std::string& bytes) {
    if (platform::lseek(fd, offset, SEEK_SET) != static_cast<off_t>(offset)) return -1;
    return platform::write(fd, bytes.data(), bytes.size());
}

// Opens the node itself, so the caller must not hold it open. On failure it returns a text that
// matches no expected contents.
std::string readAt(std::uint32_t offset, std::size_t n) {
    UniqueFd fd(platform::open(sim::kernel::FLASH_NODE, O_RDONLY));
    std::string bytes(n, '\0');
    if (!fd.valid() || platform::lseek(fd.get(), offset, SEEK_SET) != static_cast<off_t>(offset) ||
        platform::read(fd.get(), bytes.data(), n) != static_cast<ssize_t>(n)) {
        return "unreadable";
    }
    return bytes;
}

// Writes through a new open of the node; false when any step fails.
bool writeRecord(std::uint32_t offset, const std::string& bytes) {
    UniqueFd fd(platform::open(sim::kernel::FLASH_NODE, O_RDWR));
    return fd.valid() && writeAt(fd.get(), offset, bytes) == static_cast<ssize_t>(bytes.size());
}

// True when a byte comes on the pipe within ten seconds.
bool signalled(int fd) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    // The timeout makes a stuck partner fail the test instead of hanging it. When the other end is
    // closed without a byte, read() returns 0, which counts as no signal.
    return ::poll(&p, 1, 10000) == 1 && ::read(fd, &byte, 1) == 1;
}

// Waits for a forked child; its exit status, or -1 when it did not exit.
int exitStatus(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    // A child killed by a signal gives -1, which no exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BoardFlashTest, EveryProgramAndEraseIsInTheImageFileAtOnce) {
    UniqueFd fd(platform::open(sim::kernel::FLASH_NODE, O_RDWR));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(4, writeAt(fd.get(), RECORDS + 0x100, "keep"));
    // Programming can only clear bits. 'u' is 0x75 and the 'z' written over it below is 0x7A,
    // which needs bits 1 and 3 to rise.
    ASSERT_EQ(5, writeAt(fd.get(), RECORDS, "users"));
    EXPECT_EQ("users", imageBytes(RECORDS, 5));
    // Bits that rise: the sector is erased and written back.
    ASSERT_EQ(5, writeAt(fd.get(), RECORDS, "zzzzz"));
    EXPECT_EQ("zzzzz", imageBytes(RECORDS, 5));
    EXPECT_EQ("keep", imageBytes(RECORDS + 0x100, 4));
    EXPECT_EQ(std::string(4, '\xFF'), imageBytes(RECORDS + 5, 4));
}

TEST_F(BoardFlashTest, AProcessKilledWithTheNodeOpenLeavesItsWritesForTheNext) {
    // Maps the bank in this process and closes the node again, so the child's open finds it free.
    ASSERT_TRUE(writeRecord(RECORDS, "first"));
    pid_t child = ::fork();
    if (child == 0) {
        UniqueFd fd(platform::open(sim::kernel::FLASH_NODE, O_RDWR));
        if (!fd.valid() || writeAt(fd.get(), RECORDS + 8, "child") != 5) ::_exit(1);
        ::raise(SIGKILL);
    }
    ASSERT_GT(child, 0);
    // -1 shows that the signal ended the child; a failed open or write would give 1.
    EXPECT_EQ(-1, exitStatus(child));
    EXPECT_EQ("child", imageBytes(RECORDS + 8, 5));
    // This process's bank, mapped before the child ran, sees the child's write.
    EXPECT_EQ("first", readAt(RECORDS, 5));
    // The child's lock went away with the child, although nothing closed its node.
    EXPECT_EQ("child", readAt(RECORDS + 8, 5));
}

TEST_F(BoardFlashTest, AnotherProcessCannotOpenTheNodeWhileOneHoldsIt) {
    int held[2], done[2];
    ASSERT_EQ(0, ::pipe(held));
    ASSERT_EQ(0, ::pipe(done));
    UniqueFd heldRead(held[0]), heldWrite(held[1]), doneRead(done[0]), doneWrite(done[1]);
    pid_t child = ::fork();
    if (child == 0) {
        UniqueFd fd(platform::open(sim::kernel::FLASH_NODE, O_RDWR));
        if (!fd.valid() || ::write(heldWrite.get(), "h", 1) != 1) ::_exit(1);
        ::_exit(signalled(doneRead.get()) ? 0 : 2);
    }
    ASSERT_GT(child, 0);
    // From here on the child is known to hold the node, so the refusal below does not depend on
    // timing.
    ASSERT_TRUE(signalled(heldRead.get()));
    EXPECT_EQ(-1, platform::open(sim::kernel::FLASH_NODE, O_RDWR));
    EXPECT_EQ(EBUSY, errno);
    ASSERT_EQ(1, ::write(doneWrite.get(), "d", 1));
    EXPECT_EQ(0, exitStatus(child));
    UniqueFd fd(platform::open(sim::kernel::FLASH_NODE, O_RDWR));
    EXPECT_TRUE(fd.valid());
}

TEST_F(BoardFlashTest, EachBoardRootHasItsOwnImageAndAShortImageIsErasedBeyondItsEnd) {
    ASSERT_TRUE(writeRecord(RECORDS, "one"));
    {
        // Becomes the current board root until the end of this block; after it, the first root
        // counts again.
        sim::TempBoardRoot other;
        other.writeFile(sim::kernel::FLASH_IMAGE, "abcd");
        EXPECT_EQ(std::string("abcd\xFF\xFF", 6), readAt(0, 6));
        EXPECT_EQ(std::string(3, '\xFF'), readAt(RECORDS, 3));
        ASSERT_TRUE(writeRecord(RECORDS, "two"));
        struct stat st {};
        ASSERT_EQ(0, ::stat((other.path() + sim::kernel::FLASH_IMAGE).c_str(), &st));
        // The four-byte file has been grown to the full 8 MB.
        EXPECT_EQ(8 << 20, st.st_size);
    }
    EXPECT_EQ("one", readAt(RECORDS, 3));
    EXPECT_EQ("one", imageBytes(RECORDS, 3));
    // The image the bank has mapped, cut short between two opens.
    root.writeFile(sim::kernel::FLASH_IMAGE, "ab");
    EXPECT_EQ(std::string("ab\xFF", 3), readAt(0, 3));
    // The "one" written here earlier was cut off with the rest of the file.
    EXPECT_EQ(std::string(3, '\xFF'), readAt(RECORDS, 3));
}

TEST_F(BoardFlashTest, ACutStopsTheWriteAndARestartLoadsWhatTheChipsKept) {
    ASSERT_TRUE(writeRecord(RECORDS, "users"));
    ASSERT_TRUE(writeRecord(RECORDS + 0x100, "keep"));
    // Operations are counted as a difference, because the two writes above have already added to
    // the counter.
    const unsigned before = sim::kernel::boardFlash()->operations();
    ASSERT_TRUE(writeRecord(RECORDS, "zzzzz"));
    // The erase, the programs that restore the rest of the sector, the record last.
    const unsigned rewrite = sim::kernel::boardFlash()->operations() - before;
    // Makes the three cut points below differ: with at least 3 operations, rewrite - 1 is 2 or
    // more.
    ASSERT_GT(rewrite, 2u);

    // `done` is the number of operations that complete before the power fails; the other two are
    // what must be read back after the restart.
    struct Case {
        unsigned done;
        std::string record;
        std::string kept;
    };
    const Case cases[] = {
        {0, "users", "keep"},
        {1, std::string(5, '\xFF'), std::string(4, '\xFF')},  // the sector's other data is lost
        {rewrite - 1, std::string(5, '\xFF'), "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        // Every case starts from the same contents, so the rewrite takes the same number of
        // operations as the one measured above.
        ASSERT_TRUE(writeRecord(RECORDS, "users"));
        ASSERT_TRUE(sim::kernel::restartBoardFlash());
        // The restart has put the counter at zero, so the cut counts from the write below.
        sim::kernel::boardFlash()->cutPowerAfter(c.done);
        {
            UniqueFd fd(platform::open(sim::kernel::FLASH_NODE, O_RDWR));
            ASSERT_TRUE(fd.valid());
            EXPECT_EQ(-1, writeAt(fd.get(), RECORDS, "zzzzz"));
            EXPECT_EQ(EIO, errno);
            // The node is still open, so the restart must refuse and leave the bank as it is.
            EXPECT_FALSE(sim::kernel::restartBoardFlash());
        }
        // Operations tried after the cut are not counted.
        EXPECT_EQ(c.done, sim::kernel::boardFlash()->operations());
        ASSERT_TRUE(sim::kernel::restartBoardFlash());
        EXPECT_TRUE(sim::kernel::boardFlash()->powered());
        EXPECT_EQ(c.record, readAt(RECORDS, 5));
        EXPECT_EQ(c.kept, readAt(RECORDS + 0x100, 4));
        EXPECT_EQ(0u, sim::kernel::boardFlash()->operations());
        // The case cut after the erase has lost this data, and the next case needs it.
        ASSERT_TRUE(writeRecord(RECORDS + 0x100, "keep"));
    }
}

}  // namespace

/*
 * Runs the file streams against real files under a temporary board root, pipes and raw
 * descriptors, and the buffered streams mainly against an in-memory Recorder. Written files are
 * checked through contents(), which uses system calls instead of the streams under test. Failures
 * are compared as text from thrown(), so exception class and message must both match exactly.
 * Trickle is a simulated device opened by path, which makes a file stream meet short and
 * interrupted writes. Many streams sit in inner scopes because the checks that follow depend on
 * their destructors having run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "foundation/BufferedStreams.h"
#include "foundation/FileStreams.h"
#include "platform/host/SimulatedBoard.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

// A file that cannot be opened gives the same empty string as an empty file: read on descriptor -1
// fails and the loop ends at once.
std::string contents(const std::string& hostPath) {
    std::string out;
    const int fd = ::open(hostPath.c_str(), O_RDONLY);
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

class FileStreamTest : public ::testing::Test {
protected:
    std::string host(const std::string& boardPath) const { return root.path() + boardPath; }

    sim::TempBoardRoot root;
};

TEST_F(FileStreamTest, EmptyFileEndsAtOnce) {
    root.writeFile("/empty", "");
    FileInputStream in(String("/empty"));
    EXPECT_EQ(0, in.available());
    Ubyte buf[4];
    EXPECT_EQ(-1, in.read());
    EXPECT_EQ(-1, in.read(buf, 4));
}

TEST_F(FileStreamTest, FileIsReadToItsSize) {
    root.writeFile("/data", "abc");
    FileInputStream bytes{File("/data")};
    EXPECT_EQ(3, bytes.available());
    EXPECT_EQ('a', bytes.read());
    EXPECT_EQ('b', bytes.read());
    EXPECT_EQ('c', bytes.read());
    EXPECT_EQ(-1, bytes.read());
    FileInputStream blocks(String("/data"));
    Ubyte buf[10];
    EXPECT_EQ(3, blocks.read(buf, 10));
    EXPECT_EQ(-1, blocks.read(buf, 10));
    // Bytes from 0x80 up must come back as 128 to 255; sign extension would turn 0xFF into -1,
    // which means end of file.
    root.writeFile("/high", "\xFF\x80");
    FileInputStream high(String("/high"));
    EXPECT_EQ(0xFF, high.read());
    EXPECT_EQ(0x80, high.read());
}

TEST_F(FileStreamTest, DescriptorStreamReadsToTheEndOfInput) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    // The write end is closed after two bytes; while it stayed open, the read at the end of the
    // data would block instead of ending.
    ASSERT_EQ(2, ::write(fds[1], "xy", 2));
    ::close(fds[1]);
    // Braces are needed: with parentheses this line would declare a function taking a parameter
    // named fds.
    FileInputStream in{FileDescriptor(fds[0])};
    EXPECT_EQ(-1, in.available());
    Ubyte buf[10];
    EXPECT_EQ(2, in.read(buf, 10));
    // At the end of a pipe a block read answers 0 and a single read throws, whereas a stream
    // opened by path answers -1 to both.
    EXPECT_EQ(0, in.read(buf, 10));
    EXPECT_EQ("IoException {message: FileInputStream::read}", thrown([&] { in.read(); }));
    in.close();
    EXPECT_FALSE(isOpen(fds[0]));
    in.close();
    EXPECT_EQ("IoException {message: FileInputStream::read}", thrown([&] { in.read(); }));
    EXPECT_EQ("IoException {message: FileInputStream::<init>(FileDescriptor)}",
              thrown([] { FileInputStream{FileDescriptor()}; }));
    EXPECT_EQ("IoException {message: FileOutputStream::<init>(FileDescriptor )}",
              thrown([] { FileOutputStream{FileDescriptor()}; }));
}

TEST_F(FileStreamTest, OpenFailures) {
    EXPECT_EQ("IoException {message: FileInputStream::init: open}",
              thrown([] { FileInputStream(String("/none")); }));
    EXPECT_EQ("IoException {message: FileOutputStream::init}",
              thrown([] { FileOutputStream(String("/none/x")); }));
    // A name of one blank is refused as a file name, so the class is Exception and not the
    // IoException of a failed open.
    EXPECT_EQ("Exception {message: File::init: no name!}",
              thrown([] { FileInputStream(String(" ")); }));
}

TEST_F(FileStreamTest, WritingCreatesTruncatesOrAppends) {
    // umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    {
        FileOutputStream out(String("/new"));
        const Ubyte hello[] = {'h', 'e', 'l', 'l', 'o'};
        out.write(hello, 5);
        // Only the low byte is written: 0x141 & 0xFF is 0x41, 'A'.
        out.write(0x141);
    }
    EXPECT_EQ("helloA", contents(host("/new")));
    struct stat st {};
    ASSERT_EQ(0, ::stat(host("/new").c_str(), &st));
    // The expected mode is 0640 less the bits of the umask: with 077 it would be 0600.
    EXPECT_EQ(0640 & ~mask, st.st_mode & 0777);

    root.writeFile("/old", "old contents", 0604);
    {
        FileOutputStream out(String("/old"));
        out.write('n');
    }
    EXPECT_EQ("n", contents(host("/old")));
    ASSERT_EQ(0, ::stat(host("/old").c_str(), &st));
    EXPECT_EQ(0604u, st.st_mode & 0777);
    {
        FileOutputStream out(File("/old"), true);
        out.write('+');
        out.close();
        out.close();
        EXPECT_EQ("IoException {message: FileOutputStream::write}",
                  thrown([&] { out.write('x'); }));
    }
    EXPECT_EQ("n+", contents(host("/old")));
}

TEST_F(FileStreamTest, StandardDescriptorsOutliveTheirStreams) {
    { FileInputStream in{FileDescriptor(0)}; }
    { FileOutputStream out{FileDescriptor(1)}; }
    { FileOutputStream err{FileDescriptor(2)}; }
    EXPECT_TRUE(isOpen(0));
    EXPECT_TRUE(isOpen(1));
    EXPECT_TRUE(isOpen(2));
    // The copy shares its open file with descriptor 1 but has another number, and the stream
    // closes it: the exception holds for the numbers 0 to 2, not for what they refer to.
    const int other = ::dup(1);
    { FileOutputStream out{FileDescriptor(other)}; }
    EXPECT_FALSE(isOpen(other));
}

// A close the system refuses keeps the handle and throws; the destructor's
// close then reports the failure instead of throwing it.
TEST(FileStreamCloseTest, FailedCloseIsThrownByCloseAndReportedByTheDestructor) {
    constexpr int notOpen = 999;
    ASSERT_FALSE(isOpen(notOpen));
    testing::internal::CaptureStdout();
    {
        FileInputStream in{FileDescriptor(notOpen)};
        EXPECT_EQ("IoException {message: FileInputStream::close}", thrown([&] { in.close(); }));
        // The handle survives the failed close, which is why the destructor tries again and has
        // something to report.
        EXPECT_EQ(notOpen, in.getFD().getNativeHandle());
        FileOutputStream out{FileDescriptor(notOpen)};
        EXPECT_EQ("IoException {message: FileOutputStream::close}", thrown([&] { out.close(); }));
    }
    // Locals are destroyed in reverse order, so the output stream reports first.
    EXPECT_EQ(
        "IoException {message: FileOutputStream::close}\n"
        "IoException {message: FileInputStream::close}\n",
        testing::internal::GetCapturedStdout());
}

// A node that takes at most three bytes a call and is interrupted every other call.
class Trickle : public platform::host::SimulatedDevice {
public:
    struct Node : platform::host::ModelNode {
        explicit Node(Trickle& t) : trickle(t) {}
        ssize_t write(const void* buf, size_t count) override {
            if (++trickle.calls % 2 == 1) {
                errno = EINTR;
                return -1;
            }
            const size_t n = std::min<size_t>(count, 3);
            trickle.written.append(static_cast<const char*>(buf), n);
            return static_cast<ssize_t>(n);
        }
        Trickle& trickle;
    };
    std::shared_ptr<platform::host::OpenNode> open(int) override {
        return std::make_shared<Node>(*this);
    }

    std::string written;
    int calls = 0;
};

// Ten bytes take eight calls: 1, 3, 5 and 7 are interrupted, while 2, 4, 6 and 8 take 3, 3, 3 and
// 1 bytes. A writer that stopped at a short count or at EINTR would lose the rest.
TEST_F(FileStreamTest, ShortAndInterruptedWritesAreCompleted) {
    auto trickle = std::make_shared<Trickle>();
    platform::host::registerDevice("/dev/trickle", trickle);
    {
        FileOutputStream out(String("/dev/trickle"));
        const std::string text = "ten bytes!";
        out.write(reinterpret_cast<const Ubyte*>(text.data()), 10);
    }
    platform::host::unregisterDevice("/dev/trickle");
    EXPECT_EQ("ten bytes!", trickle->written);
}

// Records what reaches it.
class Recorder : public Object, public OutputStream, public InputStream {
public:
    void close() override { calls.push_back("close"); }
    void flush() override { calls.push_back("flush"); }
    // A refused write throws before anything is recorded, so calls and bytes show only what was
    // accepted.
    void write(const Ubyte* buf, int len) override {
        if (failWrites) {
            throw new IoException("Recorder::write");
        }
        calls.push_back("write " + std::to_string(len));
        bytes.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    }
    void write(int b) override {
        calls.push_back("byte");
        bytes.push_back(static_cast<char>(b));
    }
    int available() override { return availableAnswer; }
    int read() override { return -1; }
    // Hands out bytes from the front of source, at most len, and logs the length asked for, not
    // the one delivered. An empty source gives -1.
    int read(Ubyte* buf, int len) override {
        calls.push_back("read " + std::to_string(len));
        const int n = std::min(len, static_cast<int>(source.size()));
        if (n == 0) {
            return -1;
        }
        std::copy(source.begin(), source.begin() + n, buf);
        source.erase(0, static_cast<std::size_t>(n));
        return n;
    }

    std::vector<std::string> calls;
    std::string bytes;
    bool failWrites = false;
    int availableAnswer = -1;
    std::string source;
};

using Calls = std::vector<std::string>;

TEST(BufferedOutputStreamTest, HandsOnWholeBuffers) {
    Recorder target;
    BufferedOutputStream out(&target, 4);
    const Ubyte ten[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // With a buffer of 4, ten bytes go out as 4 and 4, each followed by a flush; the last 2 wait
    // for the explicit flush.
    out.write(ten, 10);
    EXPECT_EQ((Calls{"write 4", "flush", "write 4", "flush"}), target.calls);
    out.flush();
    EXPECT_EQ((Calls{"write 4", "flush", "write 4", "flush", "write 2", "flush"}), target.calls);
    EXPECT_EQ("0123456789", target.bytes);
    out.flush();
    out.write(ten, 0);
    EXPECT_EQ("flush", target.calls.back());
    EXPECT_EQ(7u, target.calls.size());

    Recorder bytes;
    BufferedOutputStream single(&bytes, 4);
    for (int b : {'a', 'b', 'c'}) {
        single.write(b);
    }
    EXPECT_TRUE(bytes.calls.empty());
    // The fourth byte fills the buffer and sends it off; 0x164 is cut to 0x64, 'd'.
    single.write(0x164);
    EXPECT_EQ((Calls{"write 4", "flush"}), bytes.calls);
    EXPECT_EQ("abcd", bytes.bytes);
}

TEST(BufferedOutputStreamTest, FailedFlushKeepsTheBytesAndNeverOverruns) {
    Recorder target;
    BufferedOutputStream out(&target, 2);
    target.failWrites = true;
    out.write('a');
    // Storing 'b' fills the buffer and triggers the flush that fails; both bytes stay.
    EXPECT_EQ("IoException {message: Recorder::write}", thrown([&] { out.write('b'); }));
    // The buffer is still full, so the flush is tried first and 'c' is not stored when that fails.
    // Once writes succeed, "ab" goes out and 'c' waits until close.
    EXPECT_EQ("IoException {message: Recorder::write}", thrown([&] { out.write('c'); }));
    target.failWrites = false;
    out.write('c');
    EXPECT_EQ("ab", target.bytes);
    out.close();
    EXPECT_EQ("abc", target.bytes);
    EXPECT_EQ("close", target.calls.back());
    // An I/O failure of the flush in close is dropped; the target is closed all the same.
    out.write('x');
    target.failWrites = true;
    target.calls.clear();
    out.close();
    EXPECT_EQ((Calls{"close"}), target.calls);
}

TEST(BufferedOutputStreamTest, PendingBytesAreDroppedAtDestruction) {
    Recorder target;
    {
        BufferedOutputStream out(&target, 8);
        out.write('a');
    }
    // The destructor does not flush: a caller who skips flush or close loses the pending byte.
    EXPECT_TRUE(target.calls.empty());
    // Both arguments are bad here; the null check comes before the size check.
    EXPECT_EQ("NullPointerException {message: BufferedOutputStream<init>}",
              thrown([] { BufferedOutputStream(nullptr, 0); }));
    EXPECT_EQ("IllegalArgumentException {message: BufferedOutputStream<init>}",
              thrown([&] { BufferedOutputStream(&target, 0); }));
    EXPECT_EQ("NullPointerException {message: BufferedInputStream<init>}",
              thrown([] { BufferedInputStream(nullptr, -1); }));
    EXPECT_EQ("IllegalArgumentException {message: BufferedInputStream<init>}",
              thrown([&] { BufferedInputStream(&target, -1); }));
}

TEST_F(FileStreamTest, BufferedInputRefillsFromAFile) {
    std::string thousand;
    for (int i = 0; i < 1000; ++i) {
        thousand.push_back(static_cast<char>(i));
    }
    root.writeFile("/k", thousand);
    {
        FileInputStream file(String("/k"));
        BufferedInputStream in(&file, 512);
        EXPECT_EQ(0, in.read());
        // 488 left in the file, 511 of the refill not yet handed out.
        EXPECT_EQ(999, in.available());
        for (int i = 1; i < 1000; ++i) {
            ASSERT_EQ(i & 0xFF, in.read()) << i;
        }
        EXPECT_EQ(-1, in.read());
    }
    FileInputStream file(String("/k"));
    BufferedInputStream in(&file, 512);
    std::vector<Ubyte> buf(600);
    // More than one buffer: 512 bytes, then 88 from a refill. The last has index 599, and 599 -
    // 512 is 87.
    EXPECT_EQ(600, in.read(buf.data(), 600));
    EXPECT_EQ(599 & 0xFF, buf[599]);
    EXPECT_EQ(400, in.read(buf.data(), 600));
    EXPECT_EQ(0, in.read(buf.data(), 600));
}

TEST(BufferedInputStreamTest, RequestsStayWithinTheBuffer) {
    Recorder source;
    source.source = "abcdef";
    BufferedInputStream in(&source, 4);
    // Nothing known to be available: a whole buffer is asked for.
    source.availableAnswer = -1;
    EXPECT_EQ('a', in.read());
    source.availableAnswer = 0;
    Ubyte buf[3];
    EXPECT_EQ(3, in.read(buf, 3));
    // A claim of 100 is capped at the buffer size: the second request is again for 4 and brings
    // "ef".
    source.availableAnswer = 100;
    EXPECT_EQ('e', in.read());
    EXPECT_EQ((Calls{"read 4", "read 4"}), source.calls);
    in.close();
    EXPECT_EQ("close", source.calls.back());
    // Buffered bytes are still handed out after close.
    EXPECT_EQ('f', in.read());
}

}  // namespace

/*
 * Observes what the output classes send on to the stream beneath them. Target stands at the bottom
 * and logs each call it receives as a string; a test prints through PrintStream or
 * OutputStreamWriter and then compares the whole log or its end, which pins the order, grouping
 * and flushing of calls as well as the bytes. Closed streams and null targets are checked through
 * the text of the exception. The last test leaves Target out and captures real standard output
 * through a pipe.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/FileDescriptor.h"
#include "foundation/Integer.h"
#include "foundation/PrintStream.h"
#include "foundation/StandardStreams.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

using Calls = std::vector<std::string>;

// Records every call that reaches it, with the bytes of block writes.
class Target : public Object, public OutputStream {
public:
    void close() override { calls.push_back("close"); }
    void flush() override { calls.push_back("flush"); }
    void write(const Ubyte* buf, int len) override {
        // The bytes are copied by length, since the buffer belongs to the caller and need not end
        // in a zero.
        calls.push_back("write " + std::string(reinterpret_cast<const char*>(buf),
                                               static_cast<std::size_t>(len)));
    }
    // The int is logged as received, not cut to a byte, so that a value such as 0x10A appears as
    // 266.
    void write(int b) override { calls.push_back("byte " + std::to_string(b)); }

    Calls calls;
};

// With auto flush on, a block write is followed by a flush, and a line feed inside a String adds a
// second one. A single character causes a flush only if it is a line feed. println sends the text
// and the line feed as separate calls, so println(-5) flushes twice. A null String prints "null"
// and flushes even with auto flush off, whereas a null Object does not.
TEST(PrintStreamTest, AutoFlushRules) {
    const String ab("ab");
    const String lineFeed("a\n");
    // The pointer's type selects the String overload of print; the cast to const Object* further
    // down selects the other one.
    const String* none = nullptr;
    struct Case {
        bool autoFlush;
        std::function<void(PrintStream&)> print;
        Calls calls;
    } cases[] = {
        {true, [&](PrintStream& p) { p.print(&ab); }, {"write ab", "flush"}},
        {true, [&](PrintStream& p) { p.print(&lineFeed); }, {"write a\n", "flush", "flush"}},
        {false, [&](PrintStream& p) { p.print(&ab); }, {"write ab"}},
        {false, [&](PrintStream& p) { p.print(&lineFeed); }, {"write a\n"}},
        {false, [&](PrintStream& p) { p.print(none); }, {"write null", "flush"}},
        {true, [&](PrintStream& p) { p.print(none); }, {"write null", "flush", "flush"}},
        {false, [](PrintStream& p) { p.println(-5); }, {"write -5", "byte 10"}},
        {true, [](PrintStream& p) { p.println(-5); }, {"write -5", "flush", "byte 10", "flush"}},
        {false, [](PrintStream& p) { p.print('x'); }, {"byte 120"}},
        {true, [](PrintStream& p) { p.print('\n'); }, {"byte 10", "flush"}},
        {true, [](PrintStream& p) { p.print('\xE9'); }, {"byte 233"}},
        {false,
         [](PrintStream& p) { p.print(static_cast<const Object*>(nullptr)); },
         {"write null"}},
        {false, [](PrintStream& p) { p.println('c'); }, {"byte 99", "byte 10"}},
        {false, [&](PrintStream& p) { p.println(&ab); }, {"write ab", "byte 10"}},
        {true, [](PrintStream& p) { p.println(); }, {"byte 10", "flush"}},
        {true,
         [](PrintStream& p) {
             const Ubyte two[] = {1, 2};
             p.write(two, 2);
         },
         {"write \x01\x02", "flush"}},
        {false, [](PrintStream& p) { p.write(0x10A); }, {"byte 266"}},
    };
    for (const Case& c : cases) {
        // Each case gets a new log. The target is declared before the stream, so it is destroyed
        // after it.
        Target target;
        PrintStream stream(&target, c.autoFlush);
        c.print(stream);
        EXPECT_EQ(c.calls, target.calls);
    }
}

TEST(PrintStreamTest, PrintsObjectsByTheirText) {
    Target target;
    // Without a second argument auto flush is off, which is why the expected log holds no flush.
    PrintStream stream(&target);
    const Integer seven(7);
    stream.print(&seven);
    stream.println(&seven);
    EXPECT_EQ((Calls{"write 7", "write 7", "byte 10"}), target.calls);
}

TEST(PrintStreamTest, ClosedStreamRefusesEverythingButClose) {
    Target target;
    PrintStream stream(&target, true);
    stream.close();
    // The second close() must not throw and must not reach the target, whose log holds a single
    // "close". Every other operation tried after it throws.
    stream.close();
    EXPECT_EQ((Calls{"close"}), target.calls);
    const String s("x");
    const std::string closed = "IoException {message: PrintStream::checkStatus: stream closed}";
    EXPECT_EQ(closed, thrown([&] { stream.print(&s); }));
    EXPECT_EQ(closed, thrown([&] { stream.print(7); }));
    EXPECT_EQ(closed, thrown([&] { stream.println(); }));
    EXPECT_EQ(closed, thrown([&] { stream.write('x'); }));
    EXPECT_EQ(closed, thrown([&] { stream.flush(); }));
    EXPECT_EQ("NullPointerException {message: PrintStream::init}",
              thrown([] { PrintStream(nullptr); }));
}

TEST(OutputStreamWriterTest, ConvertsStringsInOneBlock) {
    Target target;
    OutputStreamWriter writer(&target);
    // A hundred characters must arrive as one write, not in pieces.
    const std::string hundred(100, 'z');
    writer.write(String(hundred.c_str()));
    // The numbers are an offset and a count: 1 and 3 pick "bcd" out of "abcdef". The character
    // array overload works alike, and with one number it takes that many characters from the
    // start. A single character also arrives as a block of one, not as a "byte" call.
    writer.write(String("abcdef"), 1, 3);
    writer.write("xyz", 1, 2);
    writer.write("pq", 1);
    writer.write('!');
    EXPECT_EQ((Calls{"write " + hundred, "write bcd", "write yz", "write p", "write !"}),
              target.calls);
    // The end is offset plus count, 2 + 5 = 7, which lies beyond the three characters of the text.
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::getChars: srcEnd=7}",
              thrown([&] { writer.write(String("abc"), 2, 5); }));
    writer.flush();
    writer.close();
    writer.close();
    // Only the last two entries are compared. Had the second close() reached the target, they
    // would be "close" and "close".
    EXPECT_EQ((Calls{"flush", "close"}), Calls(target.calls.end() - 2, target.calls.end()));
    const std::string closed =
        "IoException {message: OutputStreamWriter::checkStatus: writer closed}";
    EXPECT_EQ(closed, thrown([&] { writer.write(String("a")); }));
    EXPECT_EQ(closed, thrown([&] { writer.write('a'); }));
    EXPECT_EQ(closed, thrown([&] { writer.flush(); }));
    EXPECT_EQ("NullPointerException {message: OutputStreamWriter<init>}",
              thrown([] { OutputStreamWriter(nullptr); }));
}

TEST(OutputStreamWriterTest, WriterRefusesWhatASubclassDoesNotSupply) {
    class Minimal : public Writer {
    public:
        void close() override {}
        void flush() override {}
        void write(const char*, int, int) override {}
    } minimal;
    // The calls go through the base type because the one write declared in Minimal hides the other
    // overloads by name. Those are answered by Writer itself, which throws.
    Writer& writer = minimal;
    const std::string unsupported =
        "RuntimeException {message: Writer::write: unsupported operation}";
    EXPECT_EQ(unsupported, thrown([&] { writer.write('c'); }));
    EXPECT_EQ(unsupported, thrown([&] { writer.write("ab", 2); }));
    EXPECT_EQ(unsupported, thrown([&] { writer.write(String("ab")); }));
    EXPECT_EQ(unsupported, thrown([&] { writer.write(String("ab"), 0, 1); }));
}

TEST(StandardStreamsTest, PrintToTheStandardDescriptors) {
    // Standard output goes to a pipe while the stream prints.
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    // Keeps a second descriptor for the real standard output. It must be put back before the next
    // assertion, or the test's own report would go into the pipe.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    const String hello("hello");
    StandardStreams::out.println(&hello);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fds[1]);
    // Zeroed and larger than the text, so the bytes read are followed by a terminator for the
    // string comparison.
    char buf[16] = {};
    // Five letters and the line feed. By now both write ends of the pipe are gone, so if nothing
    // had been printed, read() would return 0 instead of blocking.
    EXPECT_EQ(6, ::read(fds[0], buf, sizeof buf));
    EXPECT_STREQ("hello\n", buf);
    ::close(fds[0]);
    EXPECT_EQ(0, FileDescriptor::in.getNativeHandle());
    StandardStreams::err.flush();
    // fcntl gives -1 for a descriptor that is not open, so this shows that standard error is still
    // usable after the flush.
    EXPECT_NE(-1, ::fcntl(STDERR_FILENO, F_GETFD));
}

}  // namespace

/*
 * Runs the nvtool program as a separate process on a temporary board folder and checks its exit
 * status, its output, the files it writes and the bytes of the simulated EEPROM. Tests name files
 * by their board path, such as /tmp/vars, and the fixture puts the root folder in front when it
 * looks at them itself. The EEPROM is an image file under the same root, so a test can read it,
 * damage it or lock it between two runs. The expected offsets are written out as numbers, which
 * pins the layout: the environment in the first 1024 bytes, then the records for the user file,
 * the password file, the admin data and the stored file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/EepromLayout.h"
#include "platform/UniqueFd.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/tools/ToolProcess.h"
#include "sim/nodes/EepromNode.h"
#include "tools/nvtool/BootEnvironment.h"
#include "tools/nvtool/Crc32.h"

namespace {

using tools::test::runTool;
using tools::test::ToolResult;
using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<std::string>;

constexpr std::size_t EEPROM_SIZE = platform::eeprom::SIZE;

// Reads a 32-bit word with its most significant byte first, the order in which the EEPROM holds
// lengths and CRCs. The caller makes sure that four bytes are there.
std::uint32_t wordAt(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Test data whose neighbouring bytes differ. As 13 is odd, the values repeat only after 256 bytes,
// so shifted or cut data shows up in a comparison, and another seed gives other bytes at each
// position.
Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return b;
}

class NvToolTest : public ::testing::Test {
protected:
    // The tests place their input and output files here, so the folder has to exist before the
    // first run.
    void SetUp() override { ::mkdir(path("/tmp").c_str(), 0755); }

    ToolResult nvtool(const std::vector<std::string>& args) {
        return runTool(KEL_PROGRAM, args, root.path());
    }

    std::string path(const std::string& boardPath) const { return root.path() + boardPath; }

    Bytes readFile(const std::string& boardPath) const {
        // A file that cannot be opened gives an empty result, not an error; where the difference
        // matters, tests ask exists as well.
        std::ifstream in(path(boardPath), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeFile(const std::string& boardPath, const Bytes& bytes) const {
        root.writeFile(boardPath, std::string(bytes.begin(), bytes.end()));
    }
    bool exists(const std::string& boardPath) const {
        struct stat st;
        return ::stat(path(boardPath).c_str(), &st) == 0;
    }

    // The EEPROM as the simulated chip keeps it; erased before first use.
    Bytes eeprom() const {
        Bytes image = readFile(sim::kernel::EEPROM_IMAGE);
        // Bytes the image file does not hold, or a file that does not exist yet, count as erased,
        // so the result has the full size in any case.
        image.resize(EEPROM_SIZE, 0xFF);
        return image;
    }
    void setEeprom(const Bytes& image) const { writeFile(sim::kernel::EEPROM_IMAGE, image); }

    Bytes environmentBytes() const {
        Bytes image = eeprom();
        return Bytes(image.begin(), image.begin() + BootEnvironment::SIZE);
    }
    Entries environment() const {
        BootEnvironment::Image image;
        Bytes bytes = environmentBytes();
        std::copy(bytes.begin(), bytes.end(), image.begin());
        BootEnvironment env(image);
        // Checks the CRC on each call, so a test that compares entries also proves that the tool
        // updated the checksum.
        EXPECT_TRUE(env.valid());
        return env.entries();
    }
    void saveEnvironment(const std::string& text) {
        root.writeFile("/tmp/vars", text);
        // ASSERT_EQ returns from the function it stands in, which is why this helper returns void.
        ASSERT_EQ(0, nvtool({"saveenv", "/tmp/vars"}).status);
    }

    // gtest makes a new fixture object for each test, so no test sees the files or the EEPROM of
    // another.
    sim::TempBoardRoot root;
};

TEST_F(NvToolTest, UsageOnNoArgumentsOrHelp) {
    const std::string usage =
        std::string("Usage: ") + KEL_PROGRAM +
        " [-switch] instruction [parm1] [parm2]\n"
        "\n"
        "switch\n"
        "  s : silent mode\n"
        "\n"
        "instructions:\n"
        "  pwd_read             : read password files from EEPROM to disk\n"
        "  pwd_save             : save password files to EEPROM\n"
        "  setenv name value    : store variable 'name' in environment of "
        "bootloader\n"
        "  saveenv file         : write contents of file to boot environment\n"
        "  getenv file          : write contents of boot environment to file\n"
        "  initenv file         : write contents of file to boot environment,\n"
        "                         if boot environment hasn't been "
        "initialised, yet\n"
        "  adminfo_store file   : store contents of file in EEPROM\n"
        "  adminfo_recall file  : restore file with contents of EEPROM\n"
        "  store  file          : store contents of file in EEPROM\n"
        "  recall file          : restore file with contents of EEPROM\n"
        "\n";
    // Help wins over an instruction that follows it, and it counts as success.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--help"}, {"-h", "getenv"}}) {
        ToolResult r = nvtool(args);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(usage, r.out);
        EXPECT_EQ("", r.err);
    }
}

TEST_F(NvToolTest, CommandLineErrors) {
    const std::string unknown = "NVDATA ERROR: Unknown command!\n";
    // An unknown instruction is reported on the error output, unless a switch beginning with s in
    // either case comes first. A wrong number of parameters fails without a message, and
    // instruction names are case-sensitive.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-s"}, ""},
        {{"bogus"}, unknown},
        {{"Getenv", "/f"}, unknown},
        {{"-s", "bogus"}, ""},
        {{"-Sloud", "bogus"}, ""},
        {{"-x", "getenv", "/f"}, unknown},
        {{"setenv"}, ""},
        {{"setenv", "a", "b", "c"}, ""},
        {{"getenv"}, ""},
        {{"saveenv", "/a", "/b"}, ""},
        {{"pwd_read", "/only-one"}, ""},
        {{"store", "/a", "/b"}, ""},
        {{"adminfo_recall"}, ""},
    };
    for (const Case& c : cases) {
        ToolResult r = nvtool(c.args);
        EXPECT_EQ(255, r.status) << c.args[0];
        EXPECT_EQ("", r.out) << c.args[0];
        EXPECT_EQ(c.err, r.err) << c.args[0];
    }
    // No image file means that none of these runs wrote to the EEPROM.
    EXPECT_FALSE(exists(sim::kernel::EEPROM_IMAGE));
}

TEST_F(NvToolTest, SaveenvWritesTheEntriesAndTheirCrc) {
    // Seven lines, of which three are kept: the first is blank and the next after bootcmd are
    // three that do not parse. Saving does not merge duplicates, so both baudrate lines stay, and
    // the last line counts without a newline.
    saveEnvironment(
        "  \t\n"
        "bootcmd \t=\t run x \r\n"
        "=skipped\n"
        "empty=  \n"
        "no equals\n"
        "baudrate=9600\n"
        "baudrate=19200");
    Bytes env = environmentBytes();
    // The explicit length keeps the NULs inside the literal: 14 + 14 + 15 = 43 bytes, each entry
    // with its own NUL. The closing NUL is covered by the check for zeros that follows.
    const std::string entries = std::string("bootcmd=run x\0baudrate=9600\0baudrate=19200\0\0", 43);
    EXPECT_EQ(entries, std::string(env.begin() + 4, env.begin() + 4 + entries.size()));
    for (std::size_t i = 4 + entries.size(); i < env.size(); ++i) ASSERT_EQ(0, env[i]) << i;
    // The CRC covers the whole area after its own word, including the zero padding, not just the
    // entries.
    EXPECT_EQ(crc32(env.data() + 4, 1020), wordAt(env, 0));
    Bytes image = eeprom();
    // The rest of the chip must still be erased: saving writes nothing past the environment.
    EXPECT_EQ(EEPROM_SIZE - BootEnvironment::SIZE,
              static_cast<std::size_t>(
                  std::count(image.begin() + BootEnvironment::SIZE, image.end(), 0xFF)));

    ASSERT_EQ(0, nvtool({"getenv", "/tmp/out"}).status);
    // The text comes back tidied, without the blanks around "=" and without the lines that were
    // skipped.
    const std::string text = "bootcmd=run x\nbaudrate=9600\nbaudrate=19200\n";
    EXPECT_EQ(Bytes(text.begin(), text.end()), readFile("/tmp/out"));
}

TEST_F(NvToolTest, LongLinesAreCutAndAFileThatCannotBeUsedChangesNothing) {
    // The "=" lies past the 1023 characters a line keeps: the line has none.
    saveEnvironment(std::string(1100, 'v') + "=1\nnext=1\n");
    EXPECT_EQ(Entries{"next=1"}, environment());

    Bytes before = eeprom();
    // Each entry would fit alone, but together they need 4 + 603 + 603 + 1 = 1211 of 1024 bytes.
    // The second append fails after the first has succeeded, and nothing of either may reach the
    // EEPROM.
    root.writeFile("/tmp/big", "a=" + std::string(600, 'x') + "\nb=" + std::string(600, 'y'));
    EXPECT_EQ(255, nvtool({"saveenv", "/tmp/big"}).status);
    EXPECT_EQ(before, eeprom());
    EXPECT_EQ(255, nvtool({"saveenv", "/tmp/missing"}).status);
    // It opens, but cannot be read: not an empty file.
    EXPECT_EQ(255, nvtool({"saveenv", "/tmp"}).status);
    EXPECT_EQ(before, eeprom());
}

TEST_F(NvToolTest, SetenvEditsTheEnvironment) {
    // The cases build on one another: each starts from the environment the one before it left, so
    // their order matters, and a refused case repeats the previous list. Names may not be empty or
    // contain "=", blanks or control characters. Values may contain "=", blanks and tabs, but no
    // other control characters. The value of 1000 characters would need 4 + 14 + 9 + 1003 + 1 =
    // 1031 bytes.
    struct Case {
        std::vector<std::string> args;
        int status;
        Entries after;
    } cases[] = {
        {{"setenv", "ip", "10.0.0.2"}, 0, {"ipaddr=1", "baudrate=9600", "ip=10.0.0.2"}},
        {{"setenv", "ipaddr", "7"}, 0, {"baudrate=9600", "ip=10.0.0.2", "ipaddr=7"}},
        {{"setenv", "ip"}, 0, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "absent", ""}, 0, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "baudrate", "4800"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "baudrate", "9600x"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "", "x"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "a=b", "x"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "a b", "x"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "a\tb", "x"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "a\x7f", "x"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "a", "x\ny"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "a", "x\ry"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "a", "x\x7fy"}, 255, {"baudrate=9600", "ipaddr=7"}},
        {{"setenv", "a", "x=y"}, 0, {"baudrate=9600", "ipaddr=7", "a=x=y"}},
        {{"setenv", "a", std::string(1000, 'z')}, 255, {"baudrate=9600", "ipaddr=7", "a=x=y"}},
        {{"setenv", "bootargs", "console=ttyS0,9600 root=/dev/ram"},
         0,
         {"baudrate=9600", "ipaddr=7", "a=x=y", "bootargs=console=ttyS0,9600 root=/dev/ram"}},
        {{"setenv", "a", " x\ty "},
         0,
         {"baudrate=9600", "ipaddr=7", "bootargs=console=ttyS0,9600 root=/dev/ram", "a= x\ty "}},
    };
    saveEnvironment("ipaddr=1\nbaudrate=9600\n");
    for (const Case& c : cases) {
        ToolResult r = nvtool(c.args);
        EXPECT_EQ(c.status, r.status) << c.args[1];
        // Refusals are told by the status alone, without a message.
        EXPECT_EQ("", r.out + r.err) << c.args[1];
        EXPECT_EQ(c.after, environment()) << c.args[1];
    }
}

TEST_F(NvToolTest, SetenvRefusesAnInvalidEnvironment) {
    // The erased chip holds no valid environment, and setenv must not start one; that is left to
    // saveenv and initenv.
    Bytes erased = eeprom();
    EXPECT_EQ(255, nvtool({"setenv", "a", "1"}).status);
    EXPECT_EQ(erased, eeprom());
}

// A pseudo-terminal that stands in for the board's serial console. The tool opens it by name
// through a link, while the object keeps its own descriptor on the same terminal to read back the
// speed that was set. If a step of the constructor fails, slave_ stays -1 and ok returns false.
class Console {
public:
    Console() {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        // ptsname may reuse its buffer on a later call, so the name is copied.
        name_ = ::ptsname(master_);
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~Console() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return slave_ >= 0; }
    const std::string& name() const { return name_; }
    // B0 stands for settings that cannot be read.
    speed_t speed() const {
        struct termios t;
        return ::tcgetattr(slave_, &t) == 0 ? cfgetospeed(&t) : B0;
    }
    // termios keeps the input speed apart from the output speed, so setting one alone would go
    // unnoticed without this.
    speed_t inputSpeed() const {
        struct termios t;
        return ::tcgetattr(slave_, &t) == 0 ? cfgetispeed(&t) : B0;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

TEST_F(NvToolTest, AnExistingBaudrateSetsTheConsoleSpeedANewOneDoesNot) {
    Console console;
    ASSERT_TRUE(console.ok());
    ::mkdir(path("/dev").c_str(), 0755);
    // The link leads out of the board folder to the real terminal device.
    ASSERT_EQ(0, ::symlink(console.name().c_str(), path("/dev/console").c_str()));
    speed_t initial = console.speed();
    // If the terminal already ran at 57600, the change expected below would prove nothing.
    ASSERT_NE(B57600, initial);

    saveEnvironment("other=1\n");
    // No baudrate is stored yet, so 300 is simply saved and the console is left alone.
    ASSERT_EQ(0, nvtool({"setenv", "baudrate", "300"}).status);
    EXPECT_EQ(initial, console.speed());

    // Now the variable exists, and changing it switches the console in both directions.
    ASSERT_EQ(0, nvtool({"setenv", "baudrate", "57600"}).status);
    EXPECT_EQ(B57600, console.speed());
    EXPECT_EQ(B57600, console.inputSpeed());
    EXPECT_EQ((Entries{"other=1", "baudrate=57600"}), environment());

    // For an existing baudrate, 4800 is refused, and both the environment and the console keep the
    // old speed.
    EXPECT_EQ(255, nvtool({"setenv", "baudrate", "4800"}).status);
    EXPECT_EQ(B57600, console.speed());
}

TEST_F(NvToolTest, GetenvAndInitenvOnADamagedEnvironment) {
    root.writeFile("/tmp/vars", "a=1\n");
    const std::string crcError = "NVDATA CRC ERROR in environment!\n";
    // An erased EEPROM counts as damaged. The message goes to the standard output, and the target
    // file is not created.
    ToolResult r = nvtool({"getenv", "/tmp/out"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(crcError, r.out);
    EXPECT_FALSE(exists("/tmp/out"));
    r = nvtool({"-S", "getenv", "/tmp/out"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.out + r.err);

    // A damaged environment is what initenv is there for: it still prints the CRC message, but
    // writes the file and succeeds.
    r = nvtool({"initenv", "/tmp/vars"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(crcError, r.out);
    EXPECT_EQ(Entries{"a=1"}, environment());

    root.writeFile("/tmp/vars", "b=2\n");
    // Now that the environment is valid, initenv fails without a message and leaves it alone.
    r = nvtool({"initenv", "/tmp/vars"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.out + r.err);
    EXPECT_EQ(Entries{"a=1"}, environment());
}

// A record is a length word, a CRC word and then the data, so the data starts 8 bytes after the
// record. The admin record ends at 1152 + 8 + 200 = 1360, exactly where the next one starts.
TEST_F(NvToolTest, RecordsAreStoredAndRecalledByteForByte) {
    struct Case {
        const char* store;
        const char* recall;
        std::size_t start;
        std::size_t limit;
    } cases[] = {
        {"adminfo_store", "adminfo_recall", 1152, 200},
        {"store", "recall", 1360, 580},
    };
    for (const Case& c : cases) {
        // The largest size goes first, so the shorter records are written over old data, and
        // recall has to go by the stored length. Size 0 is a valid record that gives back an empty
        // file.
        for (std::size_t size : {c.limit, std::size_t{0}, std::size_t{17}}) {
            Bytes data = pattern(size, static_cast<std::uint8_t>(size));
            writeFile("/tmp/in", data);
            ASSERT_EQ(0, nvtool({c.store, "/tmp/in"}).status) << c.store << size;
            Bytes image = eeprom();
            EXPECT_EQ(size, wordAt(image, c.start));
            EXPECT_EQ(crc32(data.data(), size), wordAt(image, c.start + 4));
            EXPECT_EQ(data, Bytes(image.begin() + c.start + 8, image.begin() + c.start + 8 + size));
            ASSERT_EQ(0, nvtool({c.recall, "/tmp/back"}).status) << c.recall << size;
            EXPECT_EQ(data, readFile("/tmp/back"));
        }
        Bytes before = eeprom();
        // One byte over the limit is refused, as is a missing file, and the record stored before
        // stays intact.
        writeFile("/tmp/in", pattern(c.limit + 1, 1));
        EXPECT_EQ(255, nvtool({c.store, "/tmp/in"}).status);
        EXPECT_EQ(255, nvtool({c.store, "/tmp/none"}).status);
        EXPECT_EQ(before, eeprom());
    }
    // 1360 + 8 + 580 = 1948 is the first byte after the last record, which even a store of full
    // size must not touch.
    EXPECT_EQ(0xFF, eeprom()[1948]);
}

TEST_F(NvToolTest, StoreAndRecallDefaultToAppCfgInTheWorkingDirectory) {
    // Without a parameter the tool uses app.cfg in its working directory, which is the board's
    // root here.
    writeFile("/app.cfg", pattern(40, 2));
    ASSERT_EQ(0, nvtool({"store"}).status);
    ::unlink(path("/app.cfg").c_str());
    // The file was removed first, so recall has to create it again.
    ASSERT_EQ(0, nvtool({"recall"}).status);
    EXPECT_EQ(pattern(40, 2), readFile("/app.cfg"));
}

TEST_F(NvToolTest, ARecalledFileKeepsThePermissionsOfTheFileItReplaces) {
    writeFile("/tmp/cfg", pattern(20, 4));
    ASSERT_EQ(0, nvtool({"store", "/tmp/cfg"}).status);
    // The old file differs in both length and content, so a recall that did nothing would be
    // noticed.
    writeFile("/tmp/cfg", pattern(3, 9));
    ASSERT_EQ(0, ::chmod(path("/tmp/cfg").c_str(), 0600));
    ASSERT_EQ(0, nvtool({"recall", "/tmp/cfg"}).status);
    EXPECT_EQ(pattern(20, 4), readFile("/tmp/cfg"));
    struct stat st;
    ASSERT_EQ(0, ::stat(path("/tmp/cfg").c_str(), &st));
    // The mask 07777 includes the set-id and sticky bits, which must not appear either.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_FALSE(exists("/tmp/cfg.new"));
}

TEST_F(NvToolTest, ARecallWritesThroughALinkAndTouchesNoOtherFile) {
    writeFile("/tmp/in", pattern(30, 6));
    ASSERT_EQ(0, nvtool({"store", "/tmp/in"}).status);
    // A file that happens to have this name belongs to someone else, so recalling cfg must neither
    // overwrite nor remove it.
    writeFile("/tmp/cfg.new", pattern(5, 7));
    // Longer than the 30 recalled bytes, so old bytes left at the end would show.
    writeFile("/tmp/real", pattern(50, 8));
    // The target is relative, so it resolves to the file next to the link.
    ASSERT_EQ(0, ::symlink("real", path("/tmp/link").c_str()));

    ASSERT_EQ(0, nvtool({"recall", "/tmp/cfg"}).status);
    ASSERT_EQ(0, nvtool({"recall", "/tmp/link"}).status);
    EXPECT_EQ(pattern(30, 6), readFile("/tmp/cfg"));
    EXPECT_EQ(pattern(5, 7), readFile("/tmp/cfg.new"));
    EXPECT_EQ(pattern(30, 6), readFile("/tmp/real"));
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not tell whether a plain file
    // had replaced it.
    ASSERT_EQ(0, ::lstat(path("/tmp/link").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(exists("/tmp/link.new"));
}

// A folder in which no entry can be made or removed while the object lives:
// without write permission, or for the superuser, immutable.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& path) : path_(path) {
        // Permission bits do not stop the superuser, so the immutable flag is needed in that case.
        if (::geteuid() != 0) {
            made_ = ::chmod(path.c_str(), 0555) == 0;
            return;
        }
        platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY));
        int flags = 0;
        // The comma expression adds the flag to those just read, so the folder's other flags
        // survive. made_ becomes true only if opening, reading and setting all succeed, which
        // fails on file systems without such flags.
        made_ = fd.valid() && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags |= FS_IMMUTABLE_FL, ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    ~ReadOnlyFolder() {
        // Undoes only what the constructor managed to do, so that the folder can be emptied and
        // removed afterwards.
        if (!made_) return;
        if (::geteuid() != 0) {
            ::chmod(path_.c_str(), 0755);
            return;
        }
        platform::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY));
        int flags = 0;
        // The flags are read afresh, so that only the immutable one is cleared.
        if (fd.valid() && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
        }
    }
    bool made() const { return made_; }

private:
    std::string path_;
    bool made_ = false;
};

TEST_F(NvToolTest, AWritableTargetInAReadOnlyFolderIsRecalled) {
    writeFile("/tmp/in", pattern(30, 6));
    ASSERT_EQ(0, nvtool({"adminfo_store", "/tmp/in"}).status);
    ::mkdir(path("/etc").c_str(), 0755);
    // The target has to exist before the folder is locked. No new file can then be made beside it,
    // so recall must write into the file itself.
    writeFile("/etc/admin", pattern(3, 1));
    ReadOnlyFolder folder(path("/etc"));
    // A skip, not a failure: whether a folder can be locked depends on the system the test runs
    // on.
    if (!folder.made()) GTEST_SKIP() << "no folder can be made read-only here";
    ASSERT_EQ(0, nvtool({"adminfo_recall", "/etc/admin"}).status);
    EXPECT_EQ(pattern(30, 6), readFile("/etc/admin"));
}

TEST_F(NvToolTest, ABadRecordLeavesTheTargetFileAsItWas) {
    writeFile("/tmp/keep", pattern(10, 5));
    // With the EEPROM still erased, neither record is valid. An existing target keeps its content,
    // and a missing one is not created.
    for (const char* recall : {"recall", "adminfo_recall"}) {
        EXPECT_EQ(255, nvtool({recall, "/tmp/keep"}).status) << recall;
        EXPECT_EQ(pattern(10, 5), readFile("/tmp/keep"));
        EXPECT_EQ(255, nvtool({recall, "/tmp/new"}).status) << recall;
        EXPECT_FALSE(exists("/tmp/new"));
    }
    // A record whose data no longer matches its CRC.
    writeFile("/tmp/in", pattern(30, 1));
    ASSERT_EQ(0, nvtool({"store", "/tmp/in"}).status);
    Bytes image = eeprom();
    // Flips one bit in the fourth data byte, behind the 8 bytes of length and CRC, so just the
    // checksum can reveal the damage.
    image[1360 + 8 + 3] ^= 1;
    setEeprom(image);
    EXPECT_EQ(255, nvtool({"recall", "/tmp/keep"}).status);
    EXPECT_EQ(pattern(10, 5), readFile("/tmp/keep"));
}

TEST_F(NvToolTest, WebFilesAreSavedAndRestored) {
    // 56 bytes is the most a web file record holds: 1024 + 8 + 56 = 1088, where the password
    // record starts.
    writeFile("/home/httpd/authuser", pattern(56, 3));
    root.writeFile("/home/httpd/authpw", "pw!");
    ASSERT_EQ(0, nvtool({"pwd_save"}).status);
    Bytes image = eeprom();
    EXPECT_EQ(56u, wordAt(image, 1024));
    // The password is stored with a closing NUL, so three characters make a record of four bytes.
    EXPECT_EQ(4u, wordAt(image, 1088));
    EXPECT_EQ(std::string("pw!\0", 4), std::string(image.begin() + 1096, image.begin() + 1100));

    ASSERT_EQ(0, nvtool({"-s", "pwd_read", "/tmp/user", "/tmp/pw"}).status);
    EXPECT_EQ(pattern(56, 3), readFile("/tmp/user"));
    // The NUL comes back as part of the file, which is therefore one byte longer than the one
    // saved.
    EXPECT_EQ((Bytes{'p', 'w', '!', 0}), readFile("/tmp/pw"));
    for (const char* file : {"/tmp/user", "/tmp/pw"}) {
        struct stat st;
        ASSERT_EQ(0, ::stat(path(file).c_str(), &st));
        // Files that recall creates are readable by everyone and writable by the owner.
        EXPECT_EQ(0644u, st.st_mode & 0777) << file;
    }

    // The user file first: when it cannot be created the password file is not written.
    EXPECT_EQ(255, nvtool({"pwd_read", "/missing/user", "/tmp/pw2"}).status);
    EXPECT_FALSE(exists("/tmp/pw2"));
    // In the opposite case the user file has already been written and stays.
    EXPECT_EQ(255, nvtool({"pwd_read", "/tmp/user2", "/missing/pw"}).status);
    EXPECT_EQ(pattern(56, 3), readFile("/tmp/user2"));
}

TEST_F(NvToolTest, WebFilesThatDoNotFitAreRefused) {
    // The first user file is one byte over 56. The first long password has 56 characters and needs
    // a 57th byte for its NUL. In the last case the text ends at an early NUL, but the whole file
    // of 63 bytes counts, so it is refused too.
    struct Case {
        std::string user;
        std::string password;
    } cases[] = {
        {std::string(57, 'u'), "pw"},
        {"user", std::string(56, 'p')},
        {"user", std::string("pw\0", 3) + std::string(60, 'x')},
    };
    for (const Case& c : cases) {
        root.writeFile("/tmp/u", c.user);
        root.writeFile("/tmp/p", c.password);
        Bytes before = eeprom();
        EXPECT_EQ(255, nvtool({"pwd_save", "/tmp/u", "/tmp/p"}).status);
        EXPECT_EQ(before, eeprom());
    }
    // Nothing was stored by the refused saves, so there is no valid record to read and no file may
    // appear.
    EXPECT_EQ(255, nvtool({"pwd_read", "/tmp/u2", "/tmp/p2"}).status);
    EXPECT_FALSE(exists("/tmp/u2"));
}

TEST_F(NvToolTest, AnEepromHeldByAnotherProgramFailsEveryInstruction) {
    saveEnvironment("a=1\n");
    // The lock belongs to this open file, so it lasts until the descriptor is closed after the
    // loop.
    int held = ::open(path(sim::kernel::EEPROM_IMAGE).c_str(), O_RDWR);
    // LOCK_NB makes the test fail at once instead of hanging if the lock is already taken.
    ASSERT_EQ(0, ::flock(held, LOCK_EX | LOCK_NB));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"getenv", "/tmp/out"},
                                               {"setenv", "a", "2"},
                                               {"saveenv", "/tmp/vars"},
                                               {"initenv", "/tmp/vars"},
                                               {"store", "/tmp/vars"},
                                               {"recall", "/tmp/vars"},
                                               {"pwd_read", "/tmp/u", "/tmp/p"}}) {
        ToolResult r = nvtool(args);
        EXPECT_EQ(255, r.status) << args[0];
        // A busy EEPROM is not reported as a CRC error: the status is the only sign.
        EXPECT_EQ("", r.out + r.err) << args[0];
    }
    ::close(held);
    // Checked after the lock is released: the environment is unchanged, and the failed recall has
    // left its target file as it was.
    EXPECT_EQ(Entries{"a=1"}, environment());
    EXPECT_EQ((Bytes{'a', '=', '1', '\n'}), readFile("/tmp/vars"));
}

}  // namespace

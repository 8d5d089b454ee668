/*
 * Checks the console from outside and from within. Most tests run the built program as a separate
 * process on a temporary board root, feed it selections and compare its output, exit status and
 * the whole EEPROM image, so a stray write anywhere shows up. The failure test calls debugmenuMain
 * directly instead, because faults are injected into the simulated kernel of the calling process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/tools/ToolProcess.h"
#include "sim/kernel/Kernel.h"
#include "sim/nodes/EepromNode.h"
#include "tools/debugmenu/DebugMenu.h"

namespace {

using tools::test::runTool;
using tools::test::ToolProcess;
using tools::test::ToolResult;
using Bytes = std::vector<std::uint8_t>;

// Stated as a number here instead of being taken from the layout header, so a moved record makes
// these tests fail. Its 30 bytes run from 1948 to 1977.
constexpr std::size_t RECORD = 1948;
constexpr const char* PROMPT = "Enter Debug Option to Set (Enter 99 to Exit)\n";

class DebugMenuTest : public ::testing::Test {
protected:
    std::string imagePath() const { return root.path() + sim::kernel::EEPROM_IMAGE; }

    Bytes eeprom() const {
        std::ifstream in(imagePath(), std::ios::binary);
        Bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A missing or short image is filled up with 0xFF, the erased state, so it can be compared
        // with a full one.
        image.resize(2048, 0xFF);
        return image;
    }
    void setEeprom(const Bytes& image) const {
        root.writeFile(sim::kernel::EEPROM_IMAGE, std::string(image.begin(), image.end()));
    }
    // The erased EEPROM with the given bytes of the record.
    static Bytes withRecord(const std::vector<std::pair<std::size_t, std::uint8_t>>& bytes,
                            std::uint8_t rest = 0xFF) {
        Bytes image(2048, 0xFF);
        // The record is filled with rest first, and the listed bytes then overwrite it; the pairs
        // give offsets within the record, so {5, 1} sets byte 1953.
        for (std::size_t i = RECORD; i < RECORD + 30; ++i) image[i] = rest;
        for (auto [offset, value] : bytes) image[RECORD + offset] = value;
        return image;
    }

    ToolResult debugmenu(const std::string& input) {
        return runTool(KEL_PROGRAM, {}, root.path(), input);
    }

    sim::TempBoardRoot root;
};

TEST_F(DebugMenuTest, PrintsTheMenuAndPromptsForEachSelection) {
    std::string expected =
        "+-----------------------------------------------+\n"
        "|        Halvern RYX Debug Console              |\n"
        "+-----------------------------------------------+\n"
        "|           Debug Configuration Menu            |\n"
        "+-----------------------------------------------+\n"
        "\n"
        "  DebugSwitch_NONE             =  0\n"
        "  DebugSwitch_CRITICAL_ERRORS  =  1 \n"
        "  DebugSwitch_DEZEDU_LEVEL1    =  2 \n"
        "  DebugSwitch_DEZEDU_LEVEL2    =  3 \n"
        "  DebugSwitch_BDTP_ERRORS      =  4 \n"
        "  DebugSwitch_BDTP_ALL         =  5 \n"
        "  DebugSwitch_ROUTES           =  6 \n"
        "  DebugSwitch_STATIC_DATABASE  =  7 \n"
        "  DebugSwitch_DYNAMIC_DATABASE =  8 \n"
        "  DebugSwitch_ETHERNET         =  9\n"
        "  DebugSwitch_PERIPHERAL       = 10\n"
        "  DebugSwitch_OSD_LEVEL1       = 11\n"
        "  DebugSwitch_OSD_LEVEL2       = 12\n"
        "  DebugSwitch_OSD_LEVEL3       = 13\n"
        "  DebugSwitch_OSD_LEVEL4       = 14\n"
        "  DebugSwitch_OSD_LEVEL5       = 15\n"
        "  DebugSwitch_OSD_LEVEL6       = 16\n"
        "  DebugSwitch_OSD_LEVEL7       = 17\n"
        "  DebugSwitch_DEVICE_DISCOVERY = 18\n"
        "  DebugSwitch_SOFTWARE_UPDATES = 19\n"
        "  DebugSwitch_TIMING           = 20\n"
        "  DebugSwitch_BDTP_WARNINGS    = 21 \n";
    // The reserved numbers end at 29, the last byte of the record.
    for (int n = 22; n <= 29; ++n) {
        expected += "  DebugSwitch_XXXRESERVEDXXX   = " + std::to_string(n) + " \n";
    }
    expected += "\nTo Exit: Enter 99\n";
    expected += std::string(PROMPT) + PROMPT + "Invalid Selection\n" + PROMPT;

    // 5 is accepted without a message, 30 is refused and 99 ends the run, so there are three
    // prompts and 7 is never read.
    ToolResult r = debugmenu("5\n30\n99\n7\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ("", r.err);
    // No image was set up, so the record starts out erased: it is zeroed before the marker 0xEE
    // and switch 5 are written, and the bytes around it stay 0xFF.
    EXPECT_EQ(withRecord({{0, 0xEE}, {5, 0x01}}, 0), eeprom());
}

// Each case gives the image before, the input and the image after. Existing values such as 7 and 3
// survive in a marked record, a clear removes the marker as well, and without a valid selection
// even an unmarked record is left alone. "five" ends the input, so the 5 after it has no effect.
TEST_F(DebugMenuTest, SelectionsWriteTheRecord) {
    struct Case {
        const char* name;
        Bytes before;
        std::string input;
        Bytes after;
    } cases[] = {
        {"fresh EEPROM", Bytes(2048, 0xFF), "5\n99\n", withRecord({{0, 0xEE}, {5, 1}}, 0)},
        {"switches kept", withRecord({{0, 0xEE}, {2, 7}, {22, 3}}, 0), "21\n",
         withRecord({{0, 0xEE}, {2, 7}, {22, 3}, {21, 1}}, 0)},
        {"clear then set", withRecord({{0, 0xEE}, {9, 1}}, 1), "0\n3\n",
         withRecord({{0, 0xEE}, {3, 1}}, 0)},
        {"clear only", withRecord({{0, 0xEE}, {9, 1}}, 1), "0\n", withRecord({}, 0)},
        {"invalid selections", withRecord({{0, 0xEE}}, 0), "22\n29\n98\n100\n-1\n",
         withRecord({{0, 0xEE}}, 0)},
        {"empty input", withRecord({{0, 0x12}}, 0x34), "", withRecord({{0, 0x12}}, 0x34)},
        {"a word ends it", withRecord({{0, 0xEE}}, 0), "4\nfive\n5\n",
         withRecord({{0, 0xEE}, {4, 1}}, 0)},
    };
    for (const Case& c : cases) {
        setEeprom(c.before);
        ToolResult r = debugmenu(c.input);
        EXPECT_EQ(0, r.status) << c.name;
        EXPECT_EQ("", r.err) << c.name;
        EXPECT_EQ(c.after, eeprom()) << c.name;
    }
    // A refused number leads to another prompt and does not end the run.
    ToolResult r = debugmenu("22\n-1\n");
    EXPECT_NE(std::string::npos, r.out.find("Invalid Selection\n" + std::string(PROMPT) +
                                            "Invalid Selection\n" + PROMPT));
}

// Tries to take the lock through a descriptor of its own, as flock conflicts between separate
// opens of a file. If the attempt succeeds, closing the descriptor gives the lock up again. A file
// that cannot be opened counts as unlocked.
bool imageLocked(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

TEST_F(DebugMenuTest, HoldsTheEepromWhileItRunsSoNvtoolCannotOpenIt) {
    setEeprom(Bytes(2048, 0xFF));
    ToolProcess console(KEL_PROGRAM, {}, root.path());
    console.send("6\n");
    // The console starts in its own process, so the lock appears after an unknown delay; polling
    // with a limit of 20 seconds keeps a console that never takes it from hanging the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!imageLocked(imagePath()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(imageLocked(imagePath()));
    // The console is still waiting for input here, so the other tool must fail to open the EEPROM.
    EXPECT_EQ(255, runTool(KEL_NVTOOL, {"getenv", "/env"}, root.path()).status);

    console.send("99\n");
    EXPECT_EQ(0, console.finish().status);
    EXPECT_EQ(withRecord({{0, 0xEE}, {6, 1}}, 0), eeprom());
    // Once the console has ended, the tool gets through to the data. Its CRC error comes from the
    // erased environment and shows that the node could be opened and read.
    ToolResult r = runTool(KEL_NVTOOL, {"getenv", "/env"}, root.path());
    EXPECT_EQ("NVDATA CRC ERROR in environment!\n", r.out);
}

TEST_F(DebugMenuTest, AnEepromThatCannotBeOpenedEndsWithFailure) {
    setEeprom(Bytes(2048, 0xFF));
    // The test holds the lock itself, so the console finds the device busy. The menu is still
    // printed before the error, and the selection 5 changes nothing.
    int held = ::open(imagePath().c_str(), O_RDWR);
    ASSERT_EQ(0, ::flock(held, LOCK_EX | LOCK_NB));
    ToolResult r = debugmenu("5\n");
    ::close(held);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("writeEE - open_i2c: Device or resource busy\n", r.err);
    const std::string last = "To Exit: Enter 99\nwriteEE -  failed to open the i2c eeprom driver\n";
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(last, r.out.substr(r.out.size() - last.size()));
    EXPECT_EQ(Bytes(2048, 0xFF), eeprom());
}

// Driver failures, injected into the simulated kernel of this process.
TEST_F(DebugMenuTest, ASeekReadOrWriteThatFailsEndsWithFailure) {
    sim::kernel::registerEepromNode();
    struct Case {
        sim::kernel::Service service;
        unsigned skip;
        const char* input;
        const char* line;
    } cases[] = {
        {sim::kernel::Service::CopyFromUser, 0, "0\n5\n",
         "writeEE  -  failed to write to the i2c eeprom\n"},
        {sim::kernel::Service::I2cSetParameters, 1, "0\n5\n",
         "writeEE  -  failed to seek on the i2c eeprom\n"},
        // The marker is read before the first switch is set.
        {sim::kernel::Service::I2cReadByte, 0, "5\n",
         "writeEE  -  failed to read from the i2c eeprom\n"},
    };
    for (const Case& c : cases) {
        // Every case starts from a marked record without switches, so a partial clear or a switch
        // written after the failure would show.
        setEeprom(withRecord({{0, 0xEE}}, 0));
        sim::kernel::reset();
        sim::kernel::injectFailure(c.service, c.skip);
        std::istringstream in(c.input);
        std::ostringstream out;
        EXPECT_EQ(1, debugmenuMain(in, out));
        std::string text = out.str();
        ASSERT_GE(text.size(), std::string(c.line).size());
        EXPECT_EQ(c.line, text.substr(text.size() - std::string(c.line).size()));
        EXPECT_EQ(withRecord({{0, 0xEE}}, 0), eeprom());
    }
}

}  // namespace

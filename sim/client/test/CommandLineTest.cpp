/*
 * Checks how the client turns its arguments into an invocation: the defaults, the options that
 * override them, the arguments of the commands and the lines it refuses. Accepted lines go through
 * the parser alone, and the resulting fields are compared. Refused lines go through the client's
 * whole entry point, because the exit status and the printed usage are part of what is checked.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/client/ClientOptions.h"
#include "sim/client/KelClient.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace sim::client {
namespace {

// Puts the program name in front, since the parser expects it at index 0 as in main. The vector is
// taken by value, so the insertion leaves a test table's row as it was.
ParsedCommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "kelclient");
    return parseCommandLine(static_cast<int>(args.size()), args.data());
}

std::string text(const in_addr& address) {
    // INET_ADDRSTRLEN has room for the longest dotted address, 15 characters, and its terminating
    // zero.
    char out[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, out, sizeof out);
    return out;
}

TEST(CommandLine, DefaultsAreTheUnitOfTheSimulatedBoardAndItsConfiguration) {
    const ParsedCommandLine parsed = parse({"find"});
    // An assertion, not an expectation: the lines below dereference the invocation, which is there
    // only when parsing succeeded.
    ASSERT_TRUE(parsed.invocation) << parsed.error;
    EXPECT_EQ(Command::FIND, parsed.invocation->command);
    EXPECT_EQ("10.77.0.1", text(parsed.invocation->unit));
    EXPECT_EQ("10.77.0.255", text(parsed.invocation->broadcast));
    // The digits are held as numbers, not characters. The outer parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ((std::array<std::uint8_t, 3>{0, 0, 1}), parsed.invocation->config);
    EXPECT_EQ(3000, parsed.invocation->timeoutMs);
    // Zero stands for no count given. It cannot be typed: the table of bad lines has "--answers 0"
    // refused.
    EXPECT_EQ(0, parsed.invocation->answers) << "find listens for the whole time-out";
}

// An upgrade's result comes when the upgrade is through: unless told, the
// client waits for as long as one takes.
TEST(CommandLine, AnUpgradeWaitsMinutesUnlessToldOtherwise) {
    // The default depends on the command, but a given time-out wins in both directions: 2000
    // shortens an upgrade's wait and 90000 lengthens that of info. The options come before the
    // command, so the parser cannot settle the default until it has read both.
    const struct {
        std::vector<const char*> args;
        int timeoutMs;
    } cases[] = {
        {{"upgrade", "unit"}, UPGRADE_TIMEOUT_MS},
        {{"--timeout", "2000", "upgrade", "unit"}, 2000},
        {{"info"}, DEFAULT_TIMEOUT_MS},
        {{"--timeout", "90000", "info"}, 90000},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        ASSERT_TRUE(parsed.invocation) << parsed.error;
        // The argument count names the failing row, as the four rows have 2, 4, 1 and 3 arguments.
        EXPECT_EQ(c.timeoutMs, parsed.invocation->timeoutMs) << c.args.size();
    }
    // The table compares against the constant itself, so its value is pinned here: 600000 ms is
    // ten minutes.
    EXPECT_EQ(600000, UPGRADE_TIMEOUT_MS);
}

TEST(CommandLine, OptionsAndArgumentsAreTaken) {
    // Every value differs from its default, so an option that was read but not stored would show.
    // "907" becomes the digits 9, 0 and 7, with the zero in the middle kept.
    const ParsedCommandLine parsed =
        parse({"--unit", "192.0.2.7", "--broadcast", "192.0.2.255", "--config", "907", "--timeout",
               "250", "adduser", "ann", "secret", "15"});
    ASSERT_TRUE(parsed.invocation) << parsed.error;
    const Invocation& run = *parsed.invocation;
    EXPECT_EQ(Command::ADDUSER, run.command);
    EXPECT_EQ("192.0.2.7", text(run.unit));
    EXPECT_EQ("192.0.2.255", text(run.broadcast));
    EXPECT_EQ((std::array<std::uint8_t, 3>{9, 0, 7}), run.config);
    EXPECT_EQ(250, run.timeoutMs);
    EXPECT_EQ(unicodeText("ann"), run.userName);
    EXPECT_EQ(unicodeText("secret"), run.password);
    EXPECT_EQ(15, run.level);

    // Parsed on its own because --answers is refused with any command but find.
    const ParsedCommandLine find = parse({"--answers", "2", "find"});
    ASSERT_TRUE(find.invocation) << find.error;
    EXPECT_EQ(2, find.invocation->answers);
}

// Besides the plain forms, the adduser rows sit on the accepted limits: levels 0 and 255, and a
// name of exactly 15 characters. The table of bad lines holds their neighbours, 256, -1 and a name
// of 16.
TEST(CommandLine, EachCommandTakesItsArguments) {
    const struct {
        std::vector<const char*> args;
        Command command;
    } cases[] = {
        {{"info"}, Command::INFO},
        {{"links"}, Command::LINKS},
        {{"users"}, Command::USERS},
        {{"deluser", "bob"}, Command::DELUSER},
        {{"login", "admin", "pw"}, Command::LOGIN},
        {{"reboot"}, Command::REBOOT},
        {{"adduser", "x", "y", "0"}, Command::ADDUSER},
        {{"adduser", "fifteen-chars-x", "y", "255"}, Command::ADDUSER},
        {{"upgrade", "unit"}, Command::UPGRADE},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        ASSERT_TRUE(parsed.invocation) << c.args[0] << ": " << parsed.error;
        EXPECT_EQ(c.command, parsed.invocation->command) << c.args[0];
    }
}

// The unit itself, or a device's UID as the client prints it or as bare digits.
TEST(CommandLine, AnUpgradeTargetIsTheUnitOrAUid) {
    // Eight bytes, so 16 bare hex digits. The printed form runs the fourth to sixth bytes
    // together, 0x10 0x00 0x01 as 100001, and gives the others a 0x prefix; the type DOV is the
    // 0x40. Hex letters are taken in either case.
    const UID dov(0x01, 0x0A, 0x26, 0x10, 0x00, 0x01, UID::DOV, 0x41);
    const struct {
        const char* text;
        UID target;
    } cases[] = {
        {"unit", UID(UID::THIS_UNIT)},
        {"[0x01:0x0A:0x26:100001:0x40:0x41]", dov},
        {"010a261000014041", dov},
        {"010A261000014041", dov},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parse({"upgrade", c.text});
        ASSERT_TRUE(parsed.invocation) << c.text << ": " << parsed.error;
        EXPECT_EQ(c.target, parsed.invocation->target) << c.text;
    }
}

// Every bad command line: status 2, its reason and the usage, and nothing sent.
TEST(CommandLine, ABadCommandLineExitsWithTwoAndTheUsage) {
    // Rows come in groups around one rule. A configuration is refused for two digits, four digits
    // or a letter among three. The time-out 99999999999 is all digits but does not fit a 32-bit
    // int. The bare targets have 18 digits, 14 digits, and 16 with a g among them; the bracketed
    // one lacks its last field.
    const struct {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{}, "no command"},
        {{"--timeout", "100"}, "no command"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"--verbose", "find"}, "unknown option --verbose"},
        {{"--unit"}, "--unit needs a value"},
        {{"--unit", "10.77.0", "info"}, "--unit: not an IPv4 address"},
        {{"--broadcast", "host.example", "find"}, "--broadcast: not an IPv4 address"},
        {{"--config", "01", "find"}, "--config: not three digits"},
        {{"--config", "0a1", "find"}, "--config: not three digits"},
        {{"--config", "0011", "find"}, "--config: not three digits"},
        {{"--timeout", "0", "find"}, "--timeout"},
        {{"--timeout", "-5", "find"}, "--timeout"},
        {{"--timeout", "10ms", "find"}, "--timeout"},
        {{"--timeout", "99999999999", "find"}, "--timeout"},
        {{"--answers", "0", "find"}, "--answers: not a number of units from 1: 0"},
        {{"--answers", "two", "find"}, "--answers: not a number of units from 1: two"},
        {{"--answers", "1", "info"}, "--answers is for find"},
        {{"info", "extra"}, "info takes 0 arguments"},
        {{"deluser"}, "deluser takes 1 argument"},
        {{"login", "admin"}, "login takes 2 arguments"},
        {{"adduser", "ann", "pw"}, "adduser takes 3 arguments"},
        {{"adduser", "ann", "pw", "256"}, "LEVEL \"256\""},
        {{"adduser", "ann", "pw", "-1"}, "LEVEL \"-1\""},
        {{"adduser", "ann", "pw", "admin"}, "LEVEL \"admin\""},
        {{"adduser", "sixteen-chars-xx", "pw", "1"},
         "NAME \"sixteen-chars-xx\" must be 1 to 15 characters"},
        {{"adduser", "ann", "", "1"}, "PASSWORD \"\""},
        {{"login", "ann", "a-password-too-long"}, "PASSWORD"},
        {{"deluser", ""}, "NAME \"\""},
        {{"upgrade"}, "upgrade takes 1 argument"},
        {{"upgrade", "0102030000014007aa"},
         "TARGET \"0102030000014007aa\" must be unit, or a UID of 16 hex digits"},
        {{"upgrade", "01020300000140"}, "TARGET"},
        {{"upgrade", "0102030000014g07"}, "TARGET"},
        {{"upgrade", "[0x01:0x02:0x03:000001:0x40]"}, "TARGET"},
        {{"upgrade", "self"}, "TARGET"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "kelclient");
        std::ostringstream err;
        // The stream is passed in, so the reason and the usage can be read back here. An empty row
        // still hands over one argument, the program name.
        EXPECT_EQ(2, runClient(static_cast<int>(args.size()), args.data(), err));
        EXPECT_NE(std::string::npos, err.str().find(c.reason)) << err.str();
        EXPECT_NE(std::string::npos, err.str().find("usage: kelclient [--unit ADDRESS]"))
            << err.str();
    }
}

}  // namespace
}  // namespace sim::client

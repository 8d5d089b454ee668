/*
 * Checks how the text of a board description is parsed: the default board, a text that mixes
 * settings, peers, links and comments, and texts that must be rejected. Each test hands a text and
 * an error string to parseBoardDescription and compares the fields of the result or, for a bad
 * text, the exact message. DOV-side ports count from 1 and CIP-side ports from 129, which the port
 * numbers throughout rely on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/run/BoardDescription.h"

namespace sim::run {
namespace {

TEST(BoardDescription, TheDefaultIsAFourByEightBoardWithAStationAndTwoComputers) {
    std::string error;
    const std::optional<BoardDescription> board =
        parseBoardDescription(DEFAULT_BOARD_DESCRIPTION, error);
    ASSERT_TRUE(board) << error;
    EXPECT_EQ(4, board->dovSidePorts);
    EXPECT_EQ(8, board->cipSidePorts);
    // The config setting is kept as three separate digits, leading zeros included, not as one
    // number.
    EXPECT_EQ((std::array<std::uint8_t, 3>{0, 0, 1}), board->configDigits);
    EXPECT_EQ("KEL unit", board->unitName);
    EXPECT_FALSE(board->debugSwitches);
    // Asserted before the indexing below, which would read past the end if there were fewer peers.
    ASSERT_EQ(3u, board->peers.size());
    EXPECT_EQ(PeerPlacement::DOV, board->peers[0].kind);
    EXPECT_EQ(1, board->peers[0].port);
    EXPECT_EQ("Station 1", board->peers[0].name);
    EXPECT_EQ(129, board->peers[1].port);
    EXPECT_EQ(130, board->peers[2].port);
    EXPECT_EQ("Server 2", board->peers[2].name);
}

TEST(BoardDescription, SettingsPeersAndCommentsAreRead) {
    std::string error;
    // Port 192 is 129 + 64 - 1, the last CIP-side port once cip_ports = 64 is read further down,
    // so a port can be judged only when the whole text is known. The text also has settings with
    // and without blanks around '=', a carriage return after config and blanks after the name,
    // none of which may reach the values.
    const std::optional<BoardDescription> board = parseBoardDescription(
        "  # a comment line\n"
        "\n"
        "kel 192   # a unit below, on the last port: the counts come later\n"
        "dov_ports=16\n"
        "cip_ports = 64\n"
        "hardware_revision = 3\n"
        "sync_mux_fpga_revision = 4\n"
        "data_mux_fpga_revision = 5\n"
        "data_link_fpga_revision = 255\n"
        "config = 907\r\n"
        "name = Rack A  \n"
        "dov 16 Desk with blank\n"
        "kel 2\n"
        "cip 129\n"
        "unit = 12\n"
        "debug = 6  18 29\n"
        "link 1 /tmp/rack/cable-1\n"
        "link 130 cables/down\n",
        error);
    ASSERT_TRUE(board) << error;
    EXPECT_EQ(16, board->dovSidePorts);
    EXPECT_EQ(64, board->cipSidePorts);
    EXPECT_EQ(3, board->hardwareRevision);
    EXPECT_EQ(4, board->syncMuxFpgaRevision);
    EXPECT_EQ(5, board->dataMuxFpgaRevision);
    EXPECT_EQ(255, board->dataLinkFpgaRevision);
    EXPECT_EQ((std::array<std::uint8_t, 3>{9, 0, 7}), board->configDigits);
    EXPECT_EQ("Rack A", board->unitName);
    EXPECT_EQ(12, board->unit);
    ASSERT_TRUE(board->debugSwitches);
    EXPECT_EQ((std::vector<int>{6, 18, 29}), *board->debugSwitches);
    ASSERT_EQ(2u, board->links.size());
    EXPECT_EQ(1, board->links[0].port);
    EXPECT_EQ("/tmp/rack/cable-1", board->links[0].socket);
    EXPECT_EQ(130, board->links[1].port);
    EXPECT_EQ("cables/down", board->links[1].socket);
    struct Expected {
        PeerPlacement::Kind kind;
        int port;
        const char* name;
    };
    // Peers keep the order of the text, not of their ports, and one without a name is called after
    // its kind and port, as in KEL 192.
    const std::vector<Expected> expected = {{PeerPlacement::KEL, 192, "KEL 192"},
                                            {PeerPlacement::DOV, 16, "Desk with blank"},
                                            {PeerPlacement::KEL, 2, "KEL 2"},
                                            {PeerPlacement::CIP, 129, "CIP 129"}};
    ASSERT_EQ(expected.size(), board->peers.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].kind, board->peers[i].kind) << i;
        EXPECT_EQ(expected[i].port, board->peers[i].port) << i;
        EXPECT_EQ(expected[i].name, board->peers[i].name) << i;
    }
}

TEST(BoardDescription, ABadLineIsNamedWithWhatIsWrong) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"dov_ports = 4\nports = 3\n", "line 2: unknown setting 'ports'"},
        {"dov_ports = 17\n", "line 1: a port count is a number from 1 to 16"},
        {"cip_ports = 0\n", "line 1: a port count is a number from 1 to 64"},
        {"cip_ports = -3\n", "line 1: a port count is a number from 1 to 64"},
        {"cip_ports = 8 ports\n", "line 1: a port count is a number from 1 to 64"},
        {"hardware_revision = 256\n", "line 1: a revision is a number from 0 to 255"},
        {"config = 01\n", "line 1: config is three decimal digits, e.g. 001"},
        {"config = 0x1\n", "line 1: config is three decimal digits, e.g. 001"},
        {"name = \n", "line 1: a name is 1 to 15 printable characters"},
        {"name = sixteen letters!\n", "line 1: a name is 1 to 15 printable characters"},
        {"cip 129 \x01name\n", "line 1: a name is 1 to 15 printable characters"},
        {"switch 3\n",
         "line 1: expected 'key = value', a peer line (cip, dov or kel PORT [NAME]) or link PORT "
         "SOCKET"},
        {"unit = 0\n", "line 1: a unit number is a number from 1 to 99"},
        {"unit = 100\n", "line 1: a unit number is a number from 1 to 99"},
        {"debug = 6 30\n", "line 1: debug is a list of debug switch ids from 1 to 29"},
        {"debug = 0\n", "line 1: debug is a list of debug switch ids from 1 to 29"},
        {"debug = 6,18\n", "line 1: debug is a list of debug switch ids from 1 to 29"},
        {"link 129\n", "line 1: a link is 'link PORT SOCKET', the socket a path without blanks"},
        {"link 129 a b\n",
         "line 1: a link is 'link PORT SOCKET', the socket a path without blanks"},
        {"link x a\n", "line 1: 'x' is no port number"},
        {"link 140 a\n", "line 1: port 140 is not on the board"},
        {"cip 129\nlink 129 a\n", "line 2: port 129 already has a peer (line 1)"},
        {"cip\n", "line 1: '' is no port number"},
        {"cip one\n", "line 1: 'one' is no port number"},
        {"cip 129\ncip_ports = 4\ncip 133\n", "line 3: port 133 is not on the board"},
        {"dov 5\n", "line 1: port 5 is not on the board"},
        {"dov 100\n", "line 1: port 100 is not on the board"},
        {"cip 1\n", "line 1: a computer's pod is cabled to a CIP-side port"},
        {"dov 129\n", "line 1: a user station is cabled to a DOV-side port"},
        {"cip 130\n\nkel 130\n", "line 3: port 130 already has a peer (line 1)"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message left by the case before cannot match. The text is
        // printed with a failure to tell which case it was.
        std::string error;
        EXPECT_FALSE(parseBoardDescription(c.text, error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
    }
}

}  // namespace
}  // namespace sim::run

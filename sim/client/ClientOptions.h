#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

namespace sim::client {

enum class Command { FIND, INFO, LINKS, USERS, ADDUSER, DELUSER, LOGIN, REBOOT, UPGRADE };

// How long the client waits for an answer unless --timeout says; an upgrade's
// result comes when the upgrade is through, a pod's after half a minute at
// least, a large station image's after minutes.
inline constexpr int DEFAULT_TIMEOUT_MS = 3000;
inline constexpr int UPGRADE_TIMEOUT_MS = 600000;

// One run of the client as its command line asks for it, every value checked.
struct Invocation {
    in_addr unit{};       // the unit asked over TCP
    in_addr broadcast{};  // where the discovery query goes
    std::array<std::uint8_t, 3> config{};
    int timeoutMs = 0;
    // find: how many units' answers end the wait before the time-out; 0
    // listens for the whole time-out.
    int answers = 0;
    Command command = Command::FIND;
    // What the user commands name; empty where the command takes none.
    UnicodeString userName;
    UnicodeString password;
    std::uint8_t level = 0;
    // The device an upgrade is for; the this-unit address for the unit itself.
    UID target;
};

// An invocation, or why the command line is not one.
struct ParsedCommandLine {
    std::optional<Invocation> invocation;
    std::string error;
};

// argv[0] is the program; the options come before the command.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// The text shown with every command-line error.
extern const char* const USAGE;

}  // namespace sim::client

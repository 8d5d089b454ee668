/*
 * Turns the client's command line into an Invocation whose values are all checked, or into one
 * line saying what is wrong with it. parseCommandLine() sets the defaults, lets the leading option
 * pairs replace them, looks the command up in a table and checks the number of its arguments; only
 * then does readArguments() convert them. The small read functions return false on bad text and
 * leave the wording of the error to their caller. Parsing stops at the first error, and nothing is
 * printed here.
 */
#include "sim/client/ClientOptions.h"

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sim::client {

// The defaults named at the end are plain text: they must be changed together with the values set
// in parseCommandLine() and the time-out constants in the header. The header's extern declaration
// is what makes this constant visible outside this file.
const char* const USAGE =
    "usage: kelclient [--unit ADDRESS] [--broadcast ADDRESS] [--config DIGITS] [--timeout MS] "
    "[--answers N] COMMAND [ARGS...]\n"
    "  find                          MSA discovery query by UDP broadcast; prints each reply and "
    "\"unit <address>\"\n"
    "                                listens for the whole --timeout, or until N units answered "
    "(--answers)\n"
    "  info                          System INFO; prints the reply\n"
    "  links                         StatusRequest; prints the link report, then a table of the "
    "ports\n"
    "  users                         lists the users\n"
    "  adduser NAME PASSWORD LEVEL   creates a user (LEVEL 0 to 255; 1 = user, 15 = "
    "administrator)\n"
    "  deluser NAME                  deletes a user\n"
    "  login NAME PASSWORD           login query; prints the reply\n"
    "  reboot                        Control 90 (SOFTWARE RESET)\n"
    "  upgrade TARGET                SoftwareUpgrade START UPGRADE; waits for the result "
    "(--timeout,\n"
    "                                600000 unless given: an upgrade takes from seconds to "
    "minutes)\n"
    "                                TARGET: unit (the unit itself), or a device's UID as links "
    "prints it\n"
    "                                ([0x01:0x0A:0x26:100001:0x40:0x41]) or as 16 hex digits\n"
    "defaults: --unit 10.77.0.1, --broadcast 10.77.0.255, --config 001, --timeout 3000 (upgrade: "
    "600000)\n"
    "exit status: 0 answered as asked, 1 no answer in time (fewer than N units) or refused, 2 bad "
    "command line\n";

namespace {

// `arguments` is an exact count, not a minimum. parseCommandLine() enforces it, and
// readArguments() relies on it when it indexes its arguments.
struct CommandForm {
    const char* word;
    Command command;
    std::size_t arguments;
};

// Words are matched whole and in lower case. A new command needs a row here, a case in
// readArguments() if it takes arguments, and a case where the client runs it.
const CommandForm COMMANDS[] = {
    {"find", Command::FIND, 0},       {"info", Command::INFO, 0},
    {"links", Command::LINKS, 0},     {"users", Command::USERS, 0},
    {"adduser", Command::ADDUSER, 3}, {"deluser", Command::DELUSER, 1},
    {"login", Command::LOGIN, 2},     {"reboot", Command::REBOOT, 0},
    {"upgrade", Command::UPGRADE, 1},
};

ParsedCommandLine failure(std::string why) {
    return ParsedCommandLine{std::nullopt, std::move(why)};
}

bool readAddress(const char* text, in_addr& out) {
    // inet_pton() returns 1 only for a full dotted address, so host names and short forms such as
    // "10.1" are refused. The result is in network byte order.
    return ::inet_pton(AF_INET, text, &out) == 1;
}

// Three decimal digits, each one byte of the configuration ID.
bool readDigits(const char* text, std::array<std::uint8_t, 3>& out) {
    // The length check comes first and keeps the loop inside the text. "001" becomes the values 0,
    // 0 and 1, not the characters.
    if (std::strlen(text) != out.size()) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out[i] = static_cast<std::uint8_t>(text[i] - '0');
    }
    return true;
}

// A whole decimal number from `least` to `most`.
bool readNumber(const char* text, long least, long most, long& out) {
    // strtol() would accept leading spaces and a sign, so the text must begin with a digit. This
    // also refuses an empty text.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    // strtol() sets errno on overflow but does not clear it on success; an older error would make
    // a good number fail.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The end check refuses "12x", where strtol() stops at the x. On any failure `out` keeps its
    // value.
    if (errno != 0 || *end != '\0' || value < least || value > most) return false;
    out = value;
    return true;
}

// A user name or password: what the protocol carries whole, nothing cut.
bool readName(const std::string& text, UnicodeString& out) {
    // Too long a text is refused here, before the conversion, so that the user hears of it.
    if (text.empty() || text.size() > UnicodeString::MAX_LENGTH) return false;
    out = UnicodeString(text);
    return true;
}

// "unit", or the eight bytes of a UID: 16 hex digits, alone or in the form
// a UID prints ([0xB0:0xB1:0xB2:B3B4B5:0xTT:0xB7]).
bool readTarget(const std::string& text, UID& out) {
    if (text == "unit") {
        out = UID(UID::THIS_UNIT);
        return true;
    }
    std::string digits;
    // Brackets at both ends select the printed form; its colons and 0x prefixes are dropped below.
    // [0x01:0x0A:0x26:100001:0x40:0x41] leaves 010A261000014041, the 16 digits of eight bytes.
    // Without brackets the text is taken as it stands, so an x in it fails the digit check.
    const bool printed = text.size() > 2 && text.front() == '[' && text.back() == ']';
    for (std::size_t i = printed ? 1 : 0; i < text.size() - (printed ? 1 : 0); ++i) {
        if (printed && text[i] == ':') continue;
        if (printed && text[i] == '0' && i + 1 < text.size() &&
            (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            // Steps over the 0, and the loop's own step passes the x. A 0 before anything else is
            // a digit and is kept.
            ++i;
            continue;
        }
        digits += text[i];
    }
    std::uint8_t bytes[UID::WIRE_SIZE];
    // The exact count keeps each substr() below within the text and fills the whole array.
    if (digits.size() != 2 * sizeof bytes) return false;
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        const std::string pair = digits.substr(2 * i, 2);
        // Both characters are checked because stoi() would read "1z" as 1 and throw on "zz". The
        // cast is needed because isxdigit() is undefined for negative char values.
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
            return false;
        }
        bytes[i] = static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16));
    }
    out = UID(bytes);
    return true;
}

const CommandForm* findCommand(const std::string& word) {
    for (const CommandForm& form : COMMANDS) {
        if (word == form.word) return &form;
    }
    return nullptr;
}

std::string nameError(const char* what, const std::string& text) {
    return std::string(what) + " \"" + text + "\" must be 1 to " +
           std::to_string(UnicodeString::MAX_LENGTH) + " characters";
}

// Works on its own copy of the invocation and fills in what the command's arguments say. The
// caller must have matched the argument count to the command, since the indexes are not checked
// here.
ParsedCommandLine readArguments(Invocation invocation, const std::vector<std::string>& args) {
    switch (invocation.command) {
        case Command::ADDUSER: {
            long level = 0;
            // LEVEL is checked before the password and the name, so it is the one reported when
            // several are bad. The range makes the cast to one byte exact.
            if (!readNumber(args[2].c_str(), 0, 255, level)) {
                return failure("LEVEL \"" + args[2] + "\" must be a number from 0 to 255");
            }
            invocation.level = static_cast<std::uint8_t>(level);
            if (!readName(args[1], invocation.password))
                return failure(nameError("PASSWORD", args[1]));
            if (!readName(args[0], invocation.userName)) return failure(nameError("NAME", args[0]));
            break;
        }
        case Command::LOGIN:
            if (!readName(args[1], invocation.password))
                return failure(nameError("PASSWORD", args[1]));
            if (!readName(args[0], invocation.userName)) return failure(nameError("NAME", args[0]));
            break;
        case Command::DELUSER:
            if (!readName(args[0], invocation.userName)) return failure(nameError("NAME", args[0]));
            break;
        case Command::UPGRADE:
            if (!readTarget(args[0], invocation.target)) {
                return failure("TARGET \"" + args[0] +
                               "\" must be unit, or a UID of 16 hex digits");
            }
            break;
        default:
            break;
    }
    return ParsedCommandLine{invocation, {}};
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
    Invocation invocation;
    // Set before the options are read, so that an option replaces its default. An option given
    // twice keeps its last value.
    readAddress("10.77.0.1", invocation.unit);
    readAddress("10.77.0.255", invocation.broadcast);
    invocation.config = {0, 0, 1};

    int i = 1;
    // Options go in pairs, hence the step of two. The first word without "--" is the command and
    // ends the loop; an option after it counts as an argument, so "info --timeout 5" fails because
    // info takes none.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return failure(option + " needs a value");
        const char* value = argv[i + 1];
        long timeout = 0;
        if (option == "--unit") {
            if (!readAddress(value, invocation.unit))
                return failure("--unit: not an IPv4 address: " + std::string(value));
        } else if (option == "--broadcast") {
            if (!readAddress(value, invocation.broadcast)) {
                return failure("--broadcast: not an IPv4 address: " + std::string(value));
            }
        } else if (option == "--config") {
            if (!readDigits(value, invocation.config))
                return failure("--config: not three digits: " + std::string(value));
        } else if (option == "--timeout") {
            // Starting at 1 leaves 0 free to mean that no time-out was given; the upper limit
            // makes the cast to int exact.
            if (!readNumber(value, 1, INT_MAX, timeout)) {
                return failure("--timeout: not a number of milliseconds from 1: " +
                               std::string(value));
            }
            invocation.timeoutMs = static_cast<int>(timeout);
        } else if (option == "--answers") {
            long answers = 0;
            // Here too 0 is kept free: it stands for no count given.
            if (!readNumber(value, 1, INT_MAX, answers)) {
                return failure("--answers: not a number of units from 1: " + std::string(value));
            }
            invocation.answers = static_cast<int>(answers);
        } else {
            return failure("unknown option " + option);
        }
    }
    if (i >= argc) return failure("no command");
    const CommandForm* form = findCommand(argv[i]);
    if (form == nullptr) return failure("unknown command " + std::string(argv[i]));
    const std::vector<std::string> args(argv + i + 1, argv + argc);
    if (args.size() != form->arguments) {
        return failure(std::string(form->word) + " takes " + std::to_string(form->arguments) +
                       " argument" + (form->arguments == 1 ? "" : "s"));
    }
    invocation.command = form->command;
    // Can be checked only now, because the options are read before the command is known.
    if (invocation.answers != 0 && invocation.command != Command::FIND) {
        return failure("--answers is for find: every other command asks one unit");
    }
    // The default depends on the command, so it waits until here: 600000 ms for upgrade, 3000 ms
    // for the others. A time-out from the command line is never 0 and stays.
    if (invocation.timeoutMs == 0) {
        invocation.timeoutMs =
            form->command == Command::UPGRADE ? UPGRADE_TIMEOUT_MS : DEFAULT_TIMEOUT_MS;
    }
    return readArguments(invocation, args);
}

}  // namespace sim::client

// A soak run of a three-unit rack: random plugs and unplugs of stations,
// computers and the cables between units, route requests, removals and pod
// requests for a chosen time, the tables checked every so often and at the
// end; then no unit may have stopped and no sanitizer may have reported.
//
//   rack_soak [--minutes M] [--seed S] [--check-every N] [--debug "SWITCHES"]
//
// The same seed gives the same operations (the rack's answers may differ).
// --debug gives every unit that debug line (e.g. "6 18 4") and prints what
// the rack printed after each operation and check.
// Exit status 0 when nothing was found.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RackTables.h"
#include "RackUnits.h"
#include "UnitRun.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int UNITS = 3;

// STATIONS, COMPUTERS and the cables set in Soak's constructor repeat what this text plugs in, and
// UNITS its number of units. They have to change together, or the checks compare the rack with the
// wrong model. One cable joins each pair of neighbours, so pulling it cuts the cascade there.
const char* const SOAK_RACK =
    "unit 1\ndov_ports = 4\ncip_ports = 4\ndov 1 Desk 1\ndov 2 Desk 2\ncip 130 Server 1\n"
    "unit 2\ndov_ports = 4\ncip_ports = 4\ndov 2 Desk 3\ncip 130 Server 2\n"
    "unit 3\ndov_ports = 4\ncip_ports = 4\ndov 2 Desk 4\ncip 129 Server 3\ncip 130 Server 4\n"
    "cable 1:129 2:1\ncable 2:129 3:1\n";

struct Place {
    int unit, port;
    // Orders by unit, then port, for use as a map key. The fixed order also matters to the seed:
    // operate picks peers by their position in the map.
    bool operator<(const Place& o) const { return unit != o.unit ? unit < o.unit : port < o.port; }
};

const std::vector<Place> STATIONS = {{1, 1}, {1, 2}, {2, 2}, {3, 2}};
const std::vector<Place> COMPUTERS = {{1, 130}, {2, 130}, {3, 129}, {3, 130}};

// The serial number of a peer's UID, as the board gives it, or of a unit's.
std::string serialText(int serial) {
    std::ostringstream text;
    text << std::setw(6) << std::setfill('0') << serial;
    return text.str();
}
std::string peerSerial(const Place& at) {
    // Unit 3, port 129 gives 100000 + 2 * 1000 + 129 = 102129.
    return serialText(100000 + (at.unit - 1) * 1000 + at.port);
}

struct Options {
    double minutes = 3;
    unsigned seed = 0;
    int checkEvery = 30;
    std::string debug;
};

// Each option needs a value; a word without one, an unknown word or a bad number gives false, and
// main then prints the usage. Without --seed a random one is taken, which run prints so that the
// operations can be repeated.
bool readOptions(int argc, char** argv, Options& options) {
    options.seed = std::random_device()();
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        char* end = nullptr;
        // The switches are free text, so they skip the number check at the end of the loop.
        if (word == "--debug") {
            options.debug = value;
            continue;
        }
        if (word == "--minutes") {
            options.minutes = std::strtod(value, &end);
        } else if (word == "--seed") {
            options.seed = static_cast<unsigned>(std::strtoul(value, &end, 10));
        } else if (word == "--check-every") {
            options.checkEvery = static_cast<int>(std::strtol(value, &end, 10));
        } else {
            return false;
        }
        // No digits at all leave `end` at the start; something left over, as in "30x", leaves it
        // before the terminating zero.
        if (end == value || *end != '\0') return false;
    }
    // A checkEvery of 0 would be a division by zero in run's remainder.
    return options.minutes > 0 && options.checkEvery > 0;
}

// Plays random operations against the rack and keeps its own model of what is plugged in, in
// plugged_ and cables_. operate changes rack and model together, and check compares the rack's
// tables with the model. Whatever is wrong goes into findings_ and the run goes on, so one run can
// show several faults.
class Soak {
public:
    explicit Soak(const Options& options)
        : options_(options),
          random_(options.seed),
          rack_(options.debug.empty() ? SOAK_RACK : withDebug(SOAK_RACK, options.debug),
                UnitRun::RACK) {
        for (const Place& at : STATIONS) plugged_[at] = true;
        for (const Place& at : COMPUTERS) plugged_[at] = true;
        cables_ = {{1, 129, 2, 1, true}, {2, 129, 3, 1, true}};
    }

    // Returns 0 without findings, 1 with some, and 2 when the rack did not come up.
    int run() {
        std::cout << "soak: seed " << options_.seed << ", " << options_.minutes
                  << " minutes, tables checked every " << options_.checkEvery << " operations"
                  << std::endl;
        if (!rack_.start() || !awaitRackUp(rack_, UNITS, 180s)) {
            std::cout << "soak: the rack did not come up\n" << rack_.launcher().output();
            return 2;
        }
        // Has to come before the first check, which compares the units' processes with these.
        for (int unit = 1; unit <= UNITS; ++unit)
            pids_.push_back(rack_.unitProcess(unit).value_or(0));
        check("start");
        // The period of 60 seconds lets fractions of a minute through: 0.5 becomes 30 seconds. The
        // end is looked at between operations only, so a slow check can carry the run past it.
        const auto end =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double, std::ratio<60>>(options_.minutes));
        const auto started = Clock::now();
        while (Clock::now() < end) {
            operate();
            // Each call of operate sends exactly one command through board, which counts it, so no
            // multiple of checkEvery is passed over or met twice. The checks ask the rack directly
            // and do not count.
            if (operations_ % options_.checkEvery == 0)
                check("after operation " + std::to_string(operations_));
        }
        const double ran = std::chrono::duration<double>(Clock::now() - started).count();
        check("at the end");
        const std::optional<int> stopped = rack_.stop();
        if (!stopped || *stopped != 0) findings_.push_back("the rack did not stop cleanly");
        // unitsFine compares this text to learn that the units were meant to stop, so the wording
        // must match there.
        unitsFine("after the stop");
        report(ran);
        return findings_.empty() ? 0 : 1;
    }

private:
    // A number from 0 to count - 1, both included; count must be at least 1, as the distribution
    // needs a range that is not empty.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    std::string board(const std::string& command, int unit) {
        // Printed before the command is sent, so the output left from the previous operation
        // stands above this one's line.
        echoRack();
        const std::string answer = rack_.board(command, unit);
        ++operations_;
        std::cout << "op " << operations_ << ": unit " << unit << ": " << command << " -> "
                  << (answer.empty() ? "(no answer)" : answer) << std::endl;
        if (answer.empty())
            findings_.push_back("op " + std::to_string(operations_) + ": no answer to " + command);
        return answer;
    }

    // The answer, as counted: its words up to the first number or comma.
    void count(const std::string& kind, const std::string& answer) {
        // What follows the last colon and blank: "board: unroute 1: removed" counts as "removed".
        // The colon in "3:129" has no blank after it and does not split the text.
        std::string outcome =
            answer.substr(answer.rfind(": ") == std::string::npos ? 0 : answer.rfind(": ") + 2);
        // The port is dropped, so that switches to different ports are counted together.
        if (outcome.rfind("switched", 0) == 0)
            outcome =
                outcome.find("pod") != std::string::npos ? "switched, pod" : "switched, video only";
        ++outcomes_[kind][outcome];
    }

    void operate() {
        // Out of 100: 30 routes, 15 removals, 15 pod requests, 25 plugs of a station or computer,
        // 15 plugs of a cable between units.
        const int roll = pick(100);
        if (roll < 30) {
            const Place station =
                STATIONS[static_cast<std::size_t>(pick(static_cast<int>(STATIONS.size())))];
            // A station is given computers on its own unit or further down. The list is never
            // empty, since unit 3, the lowest, has two.
            std::vector<Place> below;
            for (const Place& at : COMPUTERS) {
                if (at.unit >= station.unit) below.push_back(at);
            }
            const Place computer =
                below[static_cast<std::size_t>(pick(static_cast<int>(below.size())))];
            count("route",
                  board("route " + std::to_string(station.port) + " " +
                            std::to_string(computer.unit) + ":" + std::to_string(computer.port),
                        station.unit));
        } else if (roll < 45) {
            const Place station =
                STATIONS[static_cast<std::size_t>(pick(static_cast<int>(STATIONS.size())))];
            count("unroute", board("unroute " + std::to_string(station.port), station.unit));
        } else if (roll < 60) {
            const Place station =
                STATIONS[static_cast<std::size_t>(pick(static_cast<int>(STATIONS.size())))];
            count("pod", board("pod " + std::to_string(station.port), station.unit));
        } else if (roll < 85) {
            // Mostly plugged back when something is out, so the rack stays mostly whole.
            std::vector<Place> peers, out;
            for (const auto& [at, plugged] : plugged_) {
                peers.push_back(at);
                if (!plugged) out.push_back(at);
            }
            // With one of the eight peers out, it is plugged back with a chance of 2/3 + 1/3 *
            // 1/8, or 17 in 24.
            if (!out.empty() && pick(3) != 0) peers = out;
            const Place at = peers[static_cast<std::size_t>(pick(static_cast<int>(peers.size())))];
            const bool plug = !plugged_[at];
            board((plug ? "plug " : "unplug ") + std::to_string(at.port), at.unit);
            // The model changes whatever the board answered; a plug that did not take effect shows
            // up as a disagreement in the next check.
            plugged_[at] = plug;
            ++outcomes_["peer cable"][plug ? "plugged" : "unplugged"];
        } else {
            // Pointers, so that the change below reaches the model itself. They stay valid because
            // cables_ does not grow after the constructor.
            std::vector<UnitCable*> cables, out;
            for (UnitCable& cable : cables_) {
                cables.push_back(&cable);
                if (!cable.plugged) out.push_back(&cable);
            }
            if (!out.empty() && pick(4) != 0) cables = out;
            UnitCable& cable =
                *cables[static_cast<std::size_t>(pick(static_cast<int>(cables.size())))];
            // Either end may be named, but the model has one flag for the whole cable: a cable
            // pulled at its upper end may be plugged again at its lower one.
            const bool upperEnd = pick(2) == 0;
            const bool plug = !cable.plugged;
            board((plug ? "plug " : "unplug ") +
                      std::to_string(upperEnd ? cable.upperPort : cable.lowerPort),
                  upperEnd ? cable.upper : cable.lower);
            cable.plugged = plug;
            ++outcomes_["unit cable"][plug ? "plugged" : "unplugged"];
        }
    }

    // What should be at each port now.
    Devices devices() const {
        Devices there;
        for (const auto& [at, plugged] : plugged_) {
            if (plugged) there[at.unit][at.port] = peerSerial(at);
        }
        for (const UnitCable& cable : cables_) {
            if (!cable.plugged) continue;
            // Each end should see the unit at the other: with 1:129 to 2:1 plugged, unit 1 has
            // "000002" on port 129 and unit 2 has "000001" on port 1.
            there[cable.upper][cable.upperPort] = serialText(cable.lower);
            there[cable.lower][cable.lowerPort] = serialText(cable.upper);
        }
        return there;
    }

    // Every unit's matrix and links, until they agree or the time is up.
    void check(const std::string& when) {
        ++checks_;
        unitsFine(when);
        constexpr auto SETTLE = 60s;
        const auto deadline = Clock::now() + SETTLE;
        const auto started = Clock::now();
        std::vector<std::string> faults;
        do {
            // Only the last round counts: disagreements while the rack is still settling are
            // forgotten, and those left after 60 seconds become findings.
            faults.clear();
            std::vector<UnitTables> units(UNITS);
            for (int unit = 1; unit <= UNITS; ++unit) {
                const std::optional<std::map<int, int>> matrix =
                    readMatrix(rack_.board("matrix", unit));
                const RunResult links = rack_.client({"--unit", unitAddress(unit), "links"});
                const std::optional<std::map<int, LinkEntry>> rows = readLinks(links.output);
                if (!matrix) faults.push_back("unit " + std::to_string(unit) + " gave no matrix");
                if (!rows)
                    faults.push_back("unit " + std::to_string(unit) + " gave no link report");
                if (!matrix || !rows) continue;
                units[static_cast<std::size_t>(unit - 1)] = {*matrix, *rows};
            }
            // The tables are compared only when all units gave both of theirs; otherwise a missing
            // report would also appear as false disagreements.
            if (faults.empty()) faults = tableFaults(units, devices(), cables_);
        } while (!faults.empty() && Clock::now() < deadline);
        const double took = std::chrono::duration<double>(Clock::now() - started).count();
        echoRack();
        std::cout << "check " << when << ": "
                  << (faults.empty() ? "tables agree" : "TABLES DISAGREE") << " (" << std::fixed
                  << std::setprecision(1) << took << " s)" << std::endl;
        for (const std::string& fault : faults) {
            std::cout << "  " << fault << std::endl;
            findings_.push_back("check " + when + ": " + fault);
        }
    }

    // With debug switches on, what the rack printed since last time.
    void echoRack() {
        if (options_.debug.empty()) return;
        const std::string out = rack_.launcher().output();
        std::cout << out.substr(std::min(echoed_, out.size())) << std::flush;
        echoed_ = out.size();
    }

    // No unit stopped or started again, and no sanitizer wrote a report.
    void unitsFine(const std::string& when) {
        const std::string out = rack_.launcher().output();
        // The search starts where the last one ended, so an old report is not found again. The
        // line around a sign is cut out whole, even if it began before that point; without a
        // closing newline it runs to the end of the output.
        for (const char* sign : {"Sanitizer", "runtime error", "rebooted", "stopped (status"}) {
            for (std::size_t at = out.find(sign, scanned_); at != std::string::npos;
                 at = out.find(sign, at + 1)) {
                const std::size_t from = out.rfind('\n', at);
                const std::string line =
                    out.substr(from == std::string::npos ? 0 : from + 1,
                               out.find('\n', at) - (from == std::string::npos ? 0 : from + 1));
                // A unit that ends with status 0 is expected after the stop and a finding at any
                // other time.
                if (when == "after the stop" &&
                    line.find("stopped (status 0)") != std::string::npos)
                    continue;
                findings_.push_back(when + ": " + line);
                std::cout << "FOUND " << when << ": " << line << std::endl;
            }
        }
        scanned_ = out.size();
        // After the stop there are no running units left to compare.
        if (when == "after the stop") return;
        for (int unit = 1; unit <= UNITS; ++unit) {
            // A changed process number gives away a unit that was started again, even if no line
            // said so. A unit without a process counts as 0.
            if (rack_.unitProcess(unit).value_or(0) != pids_[static_cast<std::size_t>(unit - 1)]) {
                findings_.push_back(when + ": unit " + std::to_string(unit) +
                                    " is another process");
            }
        }
    }

    void report(double seconds) {
        std::cout << "soak: seed " << options_.seed << ", ran " << std::fixed
                  << std::setprecision(0) << seconds << " s, " << operations_ << " operations, "
                  << checks_ << " table checks" << std::endl;
        for (const auto& [kind, outcomes] : outcomes_) {
            std::cout << "  " << kind << ":";
            for (const auto& [outcome, times] : outcomes)
                std::cout << " " << times << " x " << outcome << ";";
            std::cout << std::endl;
        }
        std::cout << "soak: " << findings_.size() << " findings" << std::endl;
        for (const std::string& finding : findings_) std::cout << "  " << finding << std::endl;
    }

    const Options options_;
    std::mt19937 random_;
    UnitRun rack_;
    std::map<Place, bool> plugged_;
    std::vector<UnitCable> cables_;
    std::vector<pid_t> pids_;
    std::map<std::string, std::map<std::string, int>> outcomes_;
    std::vector<std::string> findings_;
    // This and echoed_ are positions in the launcher's output, kept apart because the scan runs at
    // checks and the echo also before each command.
    std::size_t scanned_ = 0;
    std::size_t echoed_ = 0;
    int operations_ = 0;
    int checks_ = 0;
};

}  // namespace
}  // namespace sim::run::test

int main(int argc, char** argv) {
    sim::run::test::Options options;
    if (!sim::run::test::readOptions(argc, argv, options)) {
        std::cerr << "usage: rack_soak [--minutes M] [--seed S] [--check-every N] [--debug "
                     "\"SWITCHES\"]\n";
        // The same status as for a rack that did not come up: in both cases nothing was tested.
        return 2;
    }
    return sim::run::test::Soak(options).run();
}

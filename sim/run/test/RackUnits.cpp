/*
 * Prepares the text of a rack description, optionally with debug lines, and polls a running rack
 * until its units answer.
 */
#include "RackUnits.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace sim::run::test {

std::string withDebug(const std::string& rack, const std::string& switches) {
    std::istringstream lines(rack);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        out += line + "\n";
        // Matches only at the start of a line, so "unit " further along adds nothing.
        if (line.rfind("unit ", 0) == 0) out += "debug = " + switches + "\n";
    }
    return out;
}

std::string shippedRack() {
    std::ifstream file(KEL_CASCADE_RACK);
    const std::string rack{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const char* debug = std::getenv("KEL_RACK_DEBUG");
    // A variable that is set but empty still counts as set.
    return debug == nullptr ? rack : withDebug(rack, debug);
}

std::string unitAddress(int unit) {
    return "10.77.0." + std::to_string(unit);
}

bool awaitRackUp(const UnitRun& rack, int units, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    // Asks at least once, even with no time allowed.
    do {
        const RunResult found = rack.client({"find"});
        // Counted afresh each round: all units must appear in the same output.
        int answered = 0;
        for (int unit = 1; unit <= units; ++unit) {
            if (found.output.find("unit " + unitAddress(unit) + "\n") != std::string::npos)
                ++answered;
        }
        if (answered == units) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace sim::run::test

#include "RackUnits.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim::run::test {

std::string shippedRack() {
    std::ifstream file(KEL_CASCADE_RACK);
    std::ostringstream text;
    text << file.rdbuf();
    std::string rack = text.str();
    if (const char* debug = std::getenv("KEL_RACK_DEBUG")) {
        for (std::size_t at = rack.find("\nunit "); at != std::string::npos; at = rack.find("\nunit ", at + 1)) {
            const std::size_t end = rack.find('\n', at + 1);
            rack.insert(end + 1, std::string("debug = ") + debug + "\n");
        }
    }
    return rack;
}

std::string unitAddress(int unit) { return "10.77.0." + std::to_string(unit); }

bool awaitRackUp(const UnitRun& rack, int units, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    do {
        const RunResult found = rack.client({"find"});
        int answered = 0;
        for (int unit = 1; unit <= units; ++unit) {
            if (found.output.find("unit " + unitAddress(unit) + "\n") != std::string::npos) ++answered;
        }
        if (answered == units) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace sim::run::test

#include "RackUnits.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace sim::run::test {

std::string shippedRack() {
    std::ifstream file(KEL_CASCADE_RACK);
    const char* debug = std::getenv("KEL_RACK_DEBUG");
    std::string rack;
    for (std::string line; std::getline(file, line);) {
        rack += line + "\n";
        if (debug != nullptr && line.rfind("unit ", 0) == 0) rack += std::string("debug = ") + debug + "\n";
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

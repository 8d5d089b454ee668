#pragma once

#include <string>

#include "app/KelApp.h"
#include "dezedu/UID.h"
#include "sim/TempBoardRoot.h"

namespace sim {

// Gives the unit the UID a test names, stored in a blank EEPROM of a board
// root of its own, so the messages it builds carry it as their source.
class ScopedSystemUid {
public:
    static constexpr int EEPROM_SIZE = 2048;

    explicit ScopedSystemUid(const UID& uid) {
        root.writeFile("/dev/i2c1a", std::string(EEPROM_SIZE, '\0'));
        set(uid);
    }
    void set(const UID& uid) { KelApp::instance().setSystemUID(uid); }

private:
    TempBoardRoot root;
};

}  // namespace sim

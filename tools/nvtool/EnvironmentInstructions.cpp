#include <fcntl.h>

#include <algorithm>
#include <iostream>

#include "tools/nvtool/BootEnvironment.h"
#include "tools/nvtool/Console.h"
#include "tools/nvtool/Files.h"
#include "tools/nvtool/Instructions.h"
#include "tools/nvtool/VariablesFile.h"

namespace {

constexpr const char* BAUDRATE = "baudrate";

bool readEnvironment(BootEnvironment* environment) {
    BootEnvironment::Image image;
    Eeprom eeprom(O_RDONLY);
    if (!eeprom.isOpen() || !eeprom.readAt(0, image.data(), image.size())) return false;
    *environment = BootEnvironment(image);
    return true;
}

bool isControl(unsigned char c) {
    return c < ' ' || c == 127;
}

// A name ends at "=" for the boot loader and may hold no white space.
bool acceptableName(const std::string& name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c == ' ' || c == '=' || isControl(c);
    });
}

// A value may hold blanks, as saveenv keeps them (a boot-argument line is the
// everyday case); other control characters would split the entry.
bool acceptableValue(const std::string& value) {
    return std::none_of(value.begin(), value.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c != '\t' && isControl(c);
    });
}

void reportCrcError(bool silent) {
    if (!silent) std::cout << "NVDATA CRC ERROR in environment!" << std::endl;
}

}  // namespace

int setEnv(const std::string& name, const std::string& value) {
    if (!acceptableName(name) || !acceptableValue(value)) return -1;
    BootEnvironment environment;
    if (!readEnvironment(&environment) || !environment.valid()) return -1;

    std::string current;
    speed_t speed = 0;
    bool newSpeed = name == BAUDRATE && environment.find(name, &current);
    if (newSpeed && !consoleSpeedFor(value, &speed)) return -1;

    BootEnvironment::Change change = environment.set(name, value);
    if (!change.fits) return -1;
    environment.updateCrc();

    // The data before the CRC: a write cut short leaves a CRC that does not match.
    const BootEnvironment::Image& image = environment.image();
    Eeprom eeprom(O_WRONLY);
    if (!eeprom.isOpen() ||
        !eeprom.writeAt(change.changedFrom, image.data() + change.changedFrom,
                        image.size() - change.changedFrom) ||
        !eeprom.writeAt(0, image.data(), BootEnvironment::AREA)) {
        return -1;
    }
    if (newSpeed) setConsoleSpeed(speed);
    return 0;
}

int saveEnv(const std::string& file) {
    BootEnvironment environment;
    if (!readVariables(file, &environment)) return -1;
    environment.updateCrc();
    Eeprom eeprom(O_WRONLY);
    const BootEnvironment::Image& image = environment.image();
    if (!eeprom.isOpen() || !eeprom.writeAt(0, image.data(), image.size())) return -1;
    return 0;
}

int getEnv(bool silent, const std::string* file) {
    BootEnvironment environment;
    if (!readEnvironment(&environment)) return -1;
    if (!environment.valid()) {
        reportCrcError(silent);
        return -1;
    }
    if (file == nullptr) return 0;
    const std::string text = variablesText(environment);
    return writeFile(*file, std::vector<std::uint8_t>(text.begin(), text.end())) ? 0 : -1;
}

int initEnv(bool silent, const std::string& file) {
    BootEnvironment environment;
    // Only an environment read and found damaged is replaced.
    if (!readEnvironment(&environment) || environment.valid()) return -1;
    reportCrcError(silent);
    return saveEnv(file);
}

/*
 * Checks a baud rate given as text and applies a rate to the console device.
 */
#include "tools/nvtool/Console.h"

#include <fcntl.h>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"

bool consoleSpeedFor(const std::string& value, speed_t* speed) {
    static const struct {
        const char* text;
        speed_t speed;
    } rates[] = {
        {"9600", B9600},   {"19200", B19200},   {"38400", B38400},
        {"57600", B57600}, {"115200", B115200},
    };
    for (const auto& rate : rates) {
        // The text must match exactly, so "09600" is refused.
        if (value == rate.text) {
            *speed = rate.speed;
            return true;
        }
    }
    return false;
}

void setConsoleSpeed(speed_t speed) {
    // O_NOCTTY keeps the console from becoming the process's controlling terminal.
    platform::UniqueFd console(platform::open("/dev/console", O_RDWR | O_NOCTTY | O_NONBLOCK));
    if (!console.valid()) return;
    struct termios settings;
    // The current settings are read first so that only the two speeds change.
    if (platform::tcgetattr(console.get(), &settings) != 0) return;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    platform::tcsetattr(console.get(), TCSANOW, &settings);
}

#pragma once

#include <termios.h>

#include <string>

// The console's speed, which the boot loader takes from "baudrate".

// The speed for a value that is one of the rates the console supports
// (9600, 19200, 38400, 57600, 115200, written in decimal); false for others.
bool consoleSpeedFor(const std::string& value, speed_t* speed);

// Sets the console's input and output speed at once; a console that cannot be
// opened or set is left alone.
void setConsoleSpeed(speed_t speed);

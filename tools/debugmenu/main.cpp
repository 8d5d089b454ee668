/*
 * Runs the console on standard input and output and returns its status.
 */
#include <iostream>

#include "tools/debugmenu/DebugMenu.h"

int main() {
    return debugmenuMain(std::cin, std::cout);
}

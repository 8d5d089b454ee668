#pragma once

#include <string>

namespace sim::run {

// A line of the board host: "board: " and the text.
std::string boardLine(const std::string& text);

// One line of the board host on standard output, written at once so that it
// never mixes with the unit's own lines.
void writeBoardLine(const std::string& text);

}  // namespace sim::run

#pragma once

#include <string>

namespace sim::run {

// One line of the board host on standard output, "board: " and the text,
// written at once so that it never mixes with the unit's own lines.
void writeBoardLine(const std::string& text);

}  // namespace sim::run

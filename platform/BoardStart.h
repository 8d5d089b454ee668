#pragma once

namespace platform {

// Brings up what the firmware expects to find on the board before start-up.
// On the target the kernel and its drivers have done so already. In the host
// builds the program that runs the unit links the board host, which builds the
// simulated board from its description under the board root. False, after a
// line saying why, when there is no board to run on.
bool startBoard();

}  // namespace platform

#include "app/KelApp.h"
#include "platform/BoardStart.h"
#include "startup/OrderlyStop.h"

// The unit's program. The main thread waits for the stop signals from
// start-up on and ends the process once the unit stopped, so returning here
// means start-up failed.
int main() {
    // Before the board starts any thread of its own.
    OrderlyStop::blockSignals();
    if (!platform::startBoard()) return 1;
    KelApp::instance().init();
    return 1;
}

#include "app/KelApp.h"
#include "startup/OrderlyStop.h"
#include "platform/BoardStart.h"

// The unit's program. Start-up ends the main thread when it succeeds; the
// unit's threads carry it from there, so returning here means it failed.
int main() {
    // Before the board starts any thread of its own.
    OrderlyStop::blockSignals();
    if (!platform::startBoard()) return 1;
    KelApp::instance().init();
    return 1;
}

#include "app/KelApp.h"
#include "startup/OrderlyStop.h"
#include "startup/StartUp.h"

// The thread that calls it (the program's main thread) runs the unit's
// program from here on: it waits for the stop signals while start-up and
// then the unit run.
int KelApp::init() {
    StartUp startUp(*this);
    return OrderlyStop::run(startUp);
}

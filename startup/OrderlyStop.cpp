#include "startup/OrderlyStop.h"

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "startup/Unit.h"
#include "diag/DebugLog.h"

namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

void* awaitStop(void* unit) {
    const sigset_t signals = stopSignals();
    int sig = 0;
    while (sigwait(&signals, &sig) != 0) {
    }
    DebugLog(DebugLog::ALWAYS) << "KelApp::stop  -  signal " << sig << ": stopping the unit";
    static_cast<Unit*>(unit)->stop();
    DebugLog(DebugLog::ALWAYS) << "KelApp::stop  -  stopped";
    std::exit(0);
}

}  // namespace

void OrderlyStop::blockSignals() {
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool OrderlyStop::start(Unit& unit) {
    pthread_t thread{};
    const int error = pthread_create(&thread, nullptr, &awaitStop, &unit);
    if (error != 0) {
        DebugLog(DebugLog::ALWAYS) << "KelApp::init  -  the stop thread cannot be started: " << std::strerror(error);
        return false;
    }
    pthread_detach(thread);
    return true;
}

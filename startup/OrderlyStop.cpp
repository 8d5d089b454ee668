#include "startup/OrderlyStop.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "diag/DebugLog.h"
#include "startup/StartUp.h"
#include "startup/Unit.h"

namespace {

// How often the waiting thread looks whether start-up has ended: only its
// end waits this long, a stop signal is taken as it comes.
constexpr long START_UP_CHECK_NS = 50 * 1000 * 1000;

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// What the start-up thread runs and leaves behind.
struct StartUpThread {
    explicit StartUpThread(StartUp& sequence) : startUp(sequence) {}
    StartUp& startUp;
    StartUp::Outcome outcome = StartUp::Outcome::FAILED;
    std::atomic<bool> ended{false};
};

void* runStartUp(void* argument) {
    auto* thread = static_cast<StartUpThread*>(argument);
    thread->outcome = thread->startUp.run();
    thread->ended.store(true);
    return nullptr;
}

// The stop signal taken within one check of start-up, or 0.
int stopSignalDuringStartUp(const sigset_t& signals) {
    const timespec check{0, START_UP_CHECK_NS};
    const int sig = sigtimedwait(&signals, nullptr, &check);
    return sig > 0 ? sig : 0;
}

int stopSignal(const sigset_t& signals) {
    int sig = 0;
    while (sigwait(&signals, &sig) != 0) {
    }
    return sig;
}

[[noreturn]] void stopUnit() {
    if (Unit* unit = Unit::built()) unit->stop();
    DebugLog(DebugLog::ALWAYS) << "KelApp::stop  -  stopped";
    std::exit(0);
}

void reportStop(int sig) {
    DebugLog(DebugLog::ALWAYS) << "KelApp::stop  -  signal " << sig << ": stopping the unit";
}

}  // namespace

void OrderlyStop::blockSignals() {
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int OrderlyStop::run(StartUp& startUp) {
    // Before the first thread of the unit: all of them inherit it.
    blockSignals();
    const sigset_t signals = stopSignals();
    StartUpThread thread(startUp);
    pthread_t id{};
    const int error = pthread_create(&id, nullptr, &runStartUp, &thread);
    if (error != 0) {
        DebugLog(DebugLog::ALWAYS)
            << "KelApp::init  -  the start-up thread cannot be started: " << std::strerror(error);
        return 0;
    }
    while (!thread.ended.load()) {
        const int sig = stopSignalDuringStartUp(signals);
        if (sig == 0) continue;
        reportStop(sig);
        // The cancel ends a pause at once and waits for the end of any step.
        startUp.askStop();
        pthread_cancel(id);
        pthread_join(id, nullptr);
        stopUnit();
    }
    pthread_join(id, nullptr);
    if (thread.outcome != StartUp::Outcome::RUNNING) return 0;
    reportStop(stopSignal(signals));
    stopUnit();
}

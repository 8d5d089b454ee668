#pragma once

class StartUp;

// SIGINT and SIGTERM stop the unit in order: the hot-plug thread, then
// communications, then the process ends with status 0. The signals are
// blocked in every thread, so that a signal sent to the process stays
// pending until the thread that waits for them takes it: the one that runs
// the unit's program, from start-up on.
class OrderlyStop {
public:
    // Blocks the stop signals in the calling thread, and so in every thread
    // it starts afterwards.
    static void blockSignals();
    // Runs `startUp` on a thread of its own while the calling thread waits
    // for a stop signal, and goes on waiting once the unit runs. A signal
    // asks start-up to stop, waits until it has (at once in its pauses, after
    // the step under way otherwise), stops what runs in order and ends the
    // process. Returns 0 only when start-up fails or cannot be started.
    static int run(StartUp& startUp);
};

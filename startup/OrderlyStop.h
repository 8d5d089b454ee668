#pragma once

class Unit;

// SIGINT and SIGTERM stop the unit in order: the hot-plug thread, then
// communications, then the process ends with status 0. The signals are
// blocked in every thread, so that a signal sent to the process stays
// pending until the one thread that waits for them takes it.
class OrderlyStop {
public:
    // Blocks the stop signals in the calling thread, and so in every thread
    // it starts afterwards.
    static void blockSignals();
    // Starts the thread that waits for a stop signal and then stops `unit`;
    // false, after a line, when it cannot be started.
    static bool start(Unit& unit);
};

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class KelApp;

// The start-up sequence of the unit: links off, the identity and the debug
// switches from the EEPROM, the board's record, the system information, the
// database, the unit built and its communications started, the LEDs, the CIP
// side on, the initial scan and the wait for the computers' names, the DOV
// side on, the hot-plug thread.
//
// A stop may be asked while it runs (askStop, from another thread): the
// sequence then ends before its next step. Its pauses (the LED test, the name
// wait) are the only places where the thread that runs it may be cancelled,
// so the one that asked the stop cancels it as well to end a pause at once. A
// step under way is finished first, so a flash write (the database's) is
// never cut short. What was started is left for the caller to stop in order.
class StartUp {
public:
    enum class Outcome {
        FAILED,   // after the failure's lines; communications stopped again if they had started
        RUNNING,  // the unit runs, its hot-plug thread too
        STOPPED,  // a stop was asked: ended before a step, the unit as far as it got
    };

    // How often the wait for the computers' names looks at their count.
    static constexpr std::chrono::milliseconds NAME_POLL{20};

    explicit StartUp(KelApp& app) : app_(app) {}
    virtual ~StartUp() = default;
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;

    // Runs the sequence on the calling thread, a thread of its own that ends
    // when this returns: cancellation stays off on it from here on except in
    // the pauses. Once only.
    virtual Outcome run();
    // Asks the sequence to end before its next step; from any thread.
    void askStop() { stop_.store(true); }

private:
    bool stopAsked() const { return stop_.load(); }
    // Waits for the initial scan's devices to name themselves, or for a stop.
    void awaitNameReports(std::uint8_t devices);

    KelApp& app_;
    std::atomic<bool> stop_{false};
};

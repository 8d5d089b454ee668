#pragma once

#include "platform/Clock.h"

// How far the identification of the device on one CIP-side port has come,
// and when it was last pinged. The ping timer runs on the monotonic clock.
class CipPortState {
public:
    enum State { NONE = 0, PING_TX = 1, ECHO_RX = 2, NAME_TX = 3, NAME_RX = 4 };

    // An unidentified port is pinged again this often.
    static constexpr double PING_INTERVAL_MS = 6000.0;

    CipPortState() { reset(); }

    // Back to NONE with the LED off and the ping timer restarted.
    void reset();
    void setPingSent();
    void setNameRx() { state_ = NAME_RX; }
    // True, restarting the timer, once a ping is PING_INTERVAL_MS old.
    bool isPingOverdue();

    int state() const { return state_; }
    int led() const { return led_; }
    double elapsedMs() const;
    static const char* stateName(int state);

private:
    void restartTimer() { pingStart_ = platform::clock().now(); }

    int state_ = NONE;
    int led_ = 0;
    platform::Clock::Duration pingStart_{0};
};

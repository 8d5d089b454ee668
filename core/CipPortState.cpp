/*
 * Tracks one port's identification state, LED and ping time. Resetting and sending a ping both
 * restart the timer, so an overdue check measures from whichever came last.
 */
#include "core/CipPortState.h"

#include <chrono>

void CipPortState::reset() {
    state_ = NONE;
    led_ = 0;
    restartTimer();
}

void CipPortState::setPingSent() {
    state_ = PING_TX;
    led_ = 1;
    restartTimer();
}

bool CipPortState::isPingOverdue() {
    // At exactly 6000 ms the ping is overdue. Each true answer opens a new interval, whether or
    // not the caller then pings.
    if (elapsedMs() < PING_INTERVAL_MS) return false;
    restartTimer();
    return true;
}

double CipPortState::elapsedMs() const {
    return std::chrono::duration<double, std::milli>(platform::clock().now() - pingStart_).count();
}

const char* CipPortState::stateName(int state) {
    switch (state) {
        case NONE:
            return "NONE";
        case PING_TX:
            return "PING_TX";
        case ECHO_RX:
            return "ECHO_RX";
        case NAME_TX:
            return "NAME_TX";
        case NAME_RX:
            return "NAME_RX";
        default:
            return "UNKNOWN";
    }
}

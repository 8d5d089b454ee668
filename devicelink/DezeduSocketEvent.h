#pragma once

#include "foundation/String.h"

// Base of the library's event classes; it holds nothing.
class Event : public Object {};

// Something the acknowledged link socket reports to its listeners.
class DezeduSocketEvent : public Event {
public:
    static constexpr int FAILED_TO_SEND = 0;
    static constexpr int INVALID_CHECKSUM = 1;
    static constexpr int EXCEPTION = 2;

    static bool isValidType(int type) { return static_cast<unsigned int>(type) < 3; }

    // A type that is none of the three throws IllegalArgumentException.
    DezeduSocketEvent(int type, const String& message);

    int getType() const { return type_; }
    String getMessage() const { return message_; }
    // "DezeduSocketEvent [FAILED_TO_SEND <message>]", "... [INVALID_CHECKSUM]",
    // "... [EXCEPTION <message>]".
    String toString() const override;

private:
    String message_;
    int type_;
};

// Told of the socket's events on its receiver thread, with the listener lock
// held: it must not add or remove listeners or switch events from there.
class DezeduSocketEventListener {
public:
    DezeduSocketEventListener() = default;
    virtual ~DezeduSocketEventListener() = default;
    // The listener owns the event from here on.
    virtual void handleEvent(DezeduSocketEvent* event) = 0;

protected:
    DezeduSocketEventListener(const DezeduSocketEventListener&) = default;
    DezeduSocketEventListener& operator=(const DezeduSocketEventListener&) = default;
};

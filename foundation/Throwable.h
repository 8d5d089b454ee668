#pragma once

#include "foundation/String.h"

// Root of the exception classes. Exceptions are heap objects thrown as
// pointers (`throw new IoException(...)`); the handler that catches one owns
// it and deletes it, or throws the same pointer on.
class Throwable : public Object {
public:
    Throwable() = default;
    explicit Throwable(const String& message) : message_(message) {}
    Throwable(const Throwable& other) : Object(other), message_(other.message_) {}
    Throwable& operator=(const Throwable&) = delete;

    String getMessage() const { return message_; }
    // The class name, then " {}" or " {message: <message>}".
    String toString() const override;

private:
    String message_;
};

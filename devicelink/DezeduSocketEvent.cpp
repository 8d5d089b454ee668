/*
 * Refuses an unknown event type at construction, which lets toString treat whatever is neither of
 * the first two types as EXCEPTION.
 */
#include "devicelink/DezeduSocketEvent.h"

#include "foundation/Exceptions.h"

DezeduSocketEvent::DezeduSocketEvent(int type, const String& message)
    : message_(message), type_(type) {
    // The check compares as unsigned, so -1 becomes a very large number and is refused just like
    // 3.
    if (!isValidType(type)) throw new IllegalArgumentException("DezeduSocketEvent::<init>");
}

String DezeduSocketEvent::toString() const {
    String text = getClassName() + " [";
    switch (type_) {
        case FAILED_TO_SEND:
            text += "FAILED_TO_SEND ";
            text += message_;
            break;
        case INVALID_CHECKSUM:
            text += "INVALID_CHECKSUM";
            break;
        default:
            text += "EXCEPTION ";
            text += message_;
            break;
    }
    return text += "]";
}

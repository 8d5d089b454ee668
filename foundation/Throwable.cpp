/*
 * Builds the text from the overridable class name, so subclasses can share it.
 */
#include "foundation/Throwable.h"

String Throwable::toString() const {
    String text = getClassName();
    if (message_.isEmpty()) {
        return text += " {}";
    }
    text += " {message: ";
    text += message_;
    return text += "}";
}

#pragma once

#include "foundation/String.h"

// A boxed int (a key of the library's HashMap), and the library's
// conversions between numbers and text.
class Integer : public Object {
public:
    static constexpr int MAX_VALUE = 2147483647;

    explicit Integer(int value) : value_(value) {}

    int intValue() const { return value_; }
    static bool isInstance(const Object* o);

    Object* clone() const override { return new Integer(value_); }
    bool equals(const Object* o) const override;
    int hashCode() const override { return value_; }
    String toString() const override { return String(value_); }

    // Digits of the radix after an optional "-". The whole unsigned 32-bit
    // range is accepted and wraps into the int ("ffffffff" in radix 16 is -1).
    static int parseInt(const String& text, int radix);
    // An optional "-", then "0x" for hexadecimal, "0" for octal, or decimal.
    static int decode(const String& text);
    static String toString(int value);
    // Lower-case digits; a radix outside 2 to 36 is refused.
    static String toString(int value, int radix);
    // The value taken unsigned, in radix 2 to the power shift (1 to 5).
    static String toUnsignedString(int value, int shift);

private:
    int value_;
};

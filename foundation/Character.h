#pragma once

#include <cstdint>

#include "foundation/String.h"

// One boxed 8-bit character, and the character tests of the "C" locale.
// Characters are taken as unsigned bytes, so a byte from 0x80 up is no
// letter, digit or blank on any build.
class Character : public Object {
public:
    static constexpr std::uint8_t MIN_RADIX = 2;
    static constexpr std::uint8_t MAX_RADIX = 36;

    explicit Character(char value) : value_(static_cast<unsigned char>(value)) {}

    char charValue() const { return static_cast<char>(value_); }
    static bool isInstance(const Object* o);

    bool equals(const Object* o) const override;
    int hashCode() const override { return value_; }
    String toString() const override { return String::valueOf(charValue()); }

    // The value of c as a digit of radix, or -1.
    static int digit(char c, int radix);
    static bool isDigit(char c);
    static bool isLowerCase(char c);
    static bool isUpperCase(char c);
    static bool isLetter(char c);
    static bool isLetterOrDigit(char c);
    static bool isWhitespace(char c);
    // Anything but 0x21 to 0x7E.
    static bool isNotGraphic(char c);
    static char toLowerCase(char c);
    static char toUpperCase(char c);

private:
    unsigned char value_;
};

/*
 * Classifies and converts single characters by plain ASCII range comparisons, so results do not
 * depend on the process locale. The tests build on each other: letters are the two case ranges,
 * and digit relies on the digit and letter tests before it does any arithmetic.
 */
#include "foundation/Character.h"

namespace {

// Where char is signed, a byte such as 0xE9 would compare as a negative number; this makes it 233.
unsigned char byte(char c) {
    return static_cast<unsigned char>(c);
}

}  // namespace

bool Character::isInstance(const Object* o) {
    return dynamic_cast<const Character*>(o) != nullptr;
}

bool Character::equals(const Object* o) const {
    const Character* other = dynamic_cast<const Character*>(o);
    return other != nullptr && other->value_ == value_;
}

int Character::digit(char c, int radix) {
    if (radix < MIN_RADIX || radix > MAX_RADIX) {
        return -1;
    }
    // Stays -1 for a character that is neither digit nor letter, which also passes the final
    // comparison unchanged. In radix 16, 'F' is lowered and gives 5 + 10 = 15, while 'g' gives 16
    // and is refused.
    int value = -1;
    if (isDigit(c)) {
        value = byte(c) - '0';
    } else if (isLetter(c)) {
        value = byte(toLowerCase(c)) - 'a' + 10;
    }
    return value < radix ? value : -1;
}

bool Character::isDigit(char c) {
    return byte(c) >= '0' && byte(c) <= '9';
}

bool Character::isLowerCase(char c) {
    return byte(c) >= 'a' && byte(c) <= 'z';
}

bool Character::isUpperCase(char c) {
    return byte(c) >= 'A' && byte(c) <= 'Z';
}

bool Character::isLetter(char c) {
    return isLowerCase(c) || isUpperCase(c);
}

bool Character::isLetterOrDigit(char c) {
    return isLetter(c) || isDigit(c);
}

bool Character::isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool Character::isNotGraphic(char c) {
    return byte(c) < 0x21 || byte(c) > 0x7E;
}

char Character::toLowerCase(char c) {
    return isUpperCase(c) ? static_cast<char>(byte(c) - 'A' + 'a') : c;
}

char Character::toUpperCase(char c) {
    return isLowerCase(c) ? static_cast<char>(byte(c) - 'a' + 'A') : c;
}

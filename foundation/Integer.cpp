/*
 * Boxes an int and converts between ints and text in a given radix. Parsing collects digits in an
 * unsigned 32-bit number, with decode choosing the radix from a prefix and leaving the digits to
 * parseInt. Formatting goes the other way, filling a local buffer from its end because the lowest
 * digit comes out first.
 */
#include "foundation/Integer.h"

#include <cstdint>

#include "foundation/Character.h"
#include "foundation/Exceptions.h"

namespace {

const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// 32 binary digits and a sign.
constexpr int BUFFER = 33;

}  // namespace

bool Integer::isInstance(const Object* o) {
    return dynamic_cast<const Integer*>(o) != nullptr;
}

bool Integer::equals(const Object* o) const {
    const Integer* other = dynamic_cast<const Integer*>(o);
    return other != nullptr && other->value_ == value_;
}

int Integer::parseInt(const String& text, int radix) {
    if (text.isEmpty()) {
        throw new NumberFormatException("Integer::parseInt: null");
    }
    if (radix < Character::MIN_RADIX || radix > Character::MAX_RADIX) {
        throw new NumberFormatException("Integer::parseInt: invalid radix");
    }
    const bool negative = text.charAt(0) == '-';
    const int start = negative ? 1 : 0;
    const std::uint32_t max = 0xFFFFFFFFu;
    // With the test in the loop this catches overflow before it wraps. In radix 10 the limit is
    // 429496729: 4294967295 still passes, as 4294967290 is not above max - 5, but a last digit of
    // 6 is refused.
    const std::uint32_t limit = max / static_cast<std::uint32_t>(radix);
    std::uint32_t result = 0;
    for (int i = start; i < text.length(); ++i) {
        const int d = Character::digit(text.charAt(i), radix);
        if (d < 0) {
            throw new NumberFormatException("Integer::parseInt: not a digit");
        }
        const std::uint32_t digit = static_cast<std::uint32_t>(d);
        if (result > limit || result * static_cast<std::uint32_t>(radix) > max - digit) {
            throw new NumberFormatException("Integer::parseInt: overflow");
        }
        result = result * static_cast<std::uint32_t>(radix) + digit;
    }
    // Reached by a lone "-", which has a sign but no digits.
    if (start == text.length()) {
        throw new NumberFormatException("Integer::parseInt");
    }
    if (negative) {
        result = 0u - result;
    }
    return static_cast<int>(result);
}

int Integer::decode(const String& text) {
    const bool negative = text.charAt(0) == '-';
    int index = negative ? 1 : 0;
    int radix = 10;
    // Tested before "0", which also starts every "0x" text. "0x1F" gives 31 and "-017" gives -15.
    if (text.startsWith("0x", index)) {
        radix = 16;
        index += 2;
    } else if (text.startsWith("0", index)) {
        radix = 8;
        index += 1;
    }
    const std::uint32_t value = static_cast<std::uint32_t>(parseInt(text.substring(index), radix));
    return static_cast<int>(negative ? 0u - value : value);
}

String Integer::toString(int value) {
    return String(value);
}

String Integer::toString(int value, int radix) {
    if (radix < Character::MIN_RADIX || radix > Character::MAX_RADIX) {
        throw new IllegalArgumentException(String("Integer::toString: radix=") + radix);
    }
    char buffer[BUFFER];
    int pos = BUFFER;
    // Worked on the negative side, where the smallest int has its magnitude.
    int rest = value < 0 ? value : -value;
    // Runs at least once, so that zero gives "0".
    do {
        // The remainder is zero or negative here, hence the minus. -26 in radix 16 gives "a", then
        // "1", then the sign: "-1a".
        buffer[--pos] = DIGITS[-(rest % radix)];
        rest /= radix;
    } while (rest != 0);
    if (value < 0) {
        buffer[--pos] = '-';
    }
    return String(buffer, pos, BUFFER - pos);
}

String Integer::toUnsignedString(int value, int shift) {
    if (shift < 1 || shift > 5) {
        throw new IllegalArgumentException(String("Integer::toUnsignedString: shift=") + shift);
    }
    char buffer[BUFFER];
    int pos = BUFFER;
    const std::uint32_t mask = (1u << shift) - 1;
    // Unsigned, so the shift brings in zeros and the loop ends: -1 with shift 4 gives "ffffffff".
    std::uint32_t rest = static_cast<std::uint32_t>(value);
    do {
        buffer[--pos] = DIGITS[rest & mask];
        rest >>= shift;
    } while (rest != 0);
    return String(buffer, pos, BUFFER - pos);
}

/*
 * Implements a mutable text value that owns one heap array of count_ + 1 bytes, the last of them
 * NUL. Constructors, assignment and appendBytes install a new array, setCharAt writes inside the
 * present one, and the other operations read it or build a new String. Numbers become text through
 * digitsOf and decimal; the += overloads all end in appendBytes, and the + operators rest on them.
 * Comparison and hashing go by count_, so they see characters behind an inner NUL, while the
 * searches and the stream output stop at it.
 */
#include "foundation/String.h"

#include <cstdint>
#include <cstring>

#include "foundation/Character.h"
#include "foundation/Exceptions.h"

namespace {

// Room for the digits of the largest 64-bit magnitude and a sign.
constexpr int DIGITS = 21;

// Writes the decimal digits of `value` right to left, ending before `end`; returns the first.
char* digitsOf(unsigned long long value, char* end) {
    char* p = end;
    // The body runs once even for 0, which therefore gives "0" and not an empty text. For 305 it
    // stores 5, then 0, then 3, moving left each time.
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return p;
}

// For -42 the cast wraps to 2^64 - 42, and subtracting that from 0 gives 42; the digits are
// written first and the sign goes in front of them. Negating the signed value instead would
// overflow for the smallest long long.
String decimal(long long value) {
    char buffer[DIGITS];
    char* const end = buffer + DIGITS;
    // The magnitude taken unsigned, so the smallest value is exact.
    const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                   : static_cast<unsigned long long>(value);
    char* p = digitsOf(magnitude, end);
    if (value < 0) {
        *--p = '-';
    }
    return String(p, 0, static_cast<int>(end - p));
}

String decimal(unsigned long long value) {
    char buffer[DIGITS];
    char* const end = buffer + DIGITS;
    char* p = digitsOf(value, end);
    return String(p, 0, static_cast<int>(end - p));
}

}  // namespace

String::String() : chars_(new char[1]), count_(0) {
    chars_[0] = '\0';
}

String::String(const char* text) : String(text, 0, static_cast<int>(std::strlen(text))) {}

// The error texts below use this same constructor with offset 0 and a strlen count, so building
// them cannot fail the same checks and recurse.
String::String(const char* data, int offset, int count) : chars_(nullptr), count_(0) {
    if (offset < 0) {
        throw new StringIndexOutOfBoundsException(String("offset=") + offset);
    }
    if (count < 0) {
        throw new StringIndexOutOfBoundsException(String("count=") + count);
    }
    chars_ = new char[count + 1];
    // As strncpy copies: a NUL in the source ends the copying and fills the rest.
    const char* source = data + offset;
    int i = 0;
    for (; i < count && source[i] != '\0'; ++i) {
        chars_[i] = source[i];
    }
    // Clears the unfilled tail and the terminator together. With "ab" and count 5 the loop stops
    // at i = 2 and four bytes are zeroed, indexes 2 to 5; the length is still 5.
    std::memset(chars_ + i, 0, static_cast<std::size_t>(count - i) + 1);
    count_ = count;
}

String::String(const String& other)
    : Object(other), chars_(new char[other.count_ + 1]), count_(other.count_) {
    // Copies by count and not by strlen, so characters behind an inner NUL survive, and the
    // terminator comes along as the extra byte.
    std::memcpy(chars_, other.chars_, static_cast<std::size_t>(count_) + 1);
}

String::String(unsigned int value) : String(decimal(static_cast<unsigned long long>(value))) {}

String::String(int value) : String(decimal(static_cast<long long>(value))) {}

String::~String() {
    delete[] chars_;
}

String String::valueOf(char c) {
    String s;
    // Appending one byte gives length 1 even for a NUL character, which a strlen-based constructor
    // would turn into an empty string.
    s.appendBytes(&c, 1);
    return s;
}

String String::valueOf(const char* text) {
    return String(text);
}

String String::valueOf(const char* data, int offset, int count) {
    return String(data, offset, count);
}

String String::valueOf(int value) {
    return String(value);
}

String String::valueOf(long value) {
    return decimal(static_cast<long long>(value));
}

String String::valueOf(unsigned int value) {
    return String(value);
}

String String::valueOf(const Object& o) {
    return o.toString();
}

bool String::isInstance(const Object* o) {
    return dynamic_cast<const String*>(o) != nullptr;
}

Object* String::clone() const {
    return new String(*this);
}

bool String::equals(const Object* o) const {
    if (o == this) {
        return true;
    }
    // The cast gives null both for a null o and for an object that is not a String, so either
    // compares as unequal.
    const String* other = dynamic_cast<const String*>(o);
    return other != nullptr && other->count_ == count_ &&
           std::memcmp(chars_, other->chars_, static_cast<std::size_t>(count_)) == 0;
}

int String::hashCode() const {
    std::uint32_t h = 0;
    // Read as unsigned, so characters from 0x80 up add 128 to 255 whatever the sign of char; h is
    // unsigned too, so overflow wraps. "ab" gives 97 * 37 + 98 = 3687.
    const unsigned char* c = reinterpret_cast<const unsigned char*>(chars_);
    if (count_ <= 15) {
        for (int i = 0; i < count_; ++i) {
            h = h * 37 + c[i];
        }
    } else {
        // Long strings: a sample of 8 to 12 characters.
        const int step = count_ / 8;
        for (int i = 0; i < count_; i += step) {
            h = h * 39 + c[i];
        }
    }
    return static_cast<int>(h);
}

String String::toString() const {
    return *this;
}

void String::checkIndex(int index) const {
    // An index equal to count_ is refused as well, which keeps setCharAt from overwriting the
    // terminator.
    if (index < 0 || index >= count_) {
        throw new StringIndexOutOfBoundsException(String("index=") + index);
    }
}

char String::charAt(int index) const {
    checkIndex(index);
    return chars_[index];
}

void String::setCharAt(int index, char c) {
    checkIndex(index);
    chars_[index] = c;
}

// Both bounds may equal count_, so an empty range at the end is accepted. No NUL is added, and dst
// must have room for srcEnd - srcBegin characters from dstBegin on, since its size is not known
// here.
void String::getChars(int srcBegin, int srcEnd, char* dst, int dstBegin) const {
    if (srcBegin < 0 || srcBegin > count_) {
        throw new StringIndexOutOfBoundsException(String("String::getChars: srcBegin=") + srcBegin);
    }
    if (srcEnd < 0 || srcEnd > count_) {
        throw new StringIndexOutOfBoundsException(String("String::getChars: srcEnd=") + srcEnd);
    }
    if (srcEnd < srcBegin) {
        throw new Exception("String::getChars: srcEnd < srcBegin");
    }
    std::memcpy(dst + dstBegin, chars_ + srcBegin, static_cast<std::size_t>(srcEnd - srcBegin));
}

char* String::toCharArray() const {
    char* copy = new char[count_ + 1];
    std::memcpy(copy, chars_, static_cast<std::size_t>(count_) + 1);
    return copy;
}

String String::substring(int beginIndex, int endIndex) const {
    if (beginIndex < 0 || beginIndex > count_) {
        throw new StringIndexOutOfBoundsException(String("String::substring: beginIndex=") +
                                                  beginIndex);
    }
    if (endIndex < 0 || endIndex > count_) {
        throw new StringIndexOutOfBoundsException(String("String::substring: endIndex=") +
                                                  endIndex);
    }
    if (endIndex < beginIndex) {
        throw new Exception("String::substring: endIndex < beginIndex");
    }
    // The constructor copies only up to a NUL, so one inside the range makes the rest of the
    // result NUL, though its length stays endIndex - beginIndex.
    return String(chars_, beginIndex, endIndex - beginIndex);
}

String String::substring(int beginIndex) const {
    return substring(beginIndex, count_);
}

String String::trim() const {
    int first = 0;
    while (first < count_ && Character::isNotGraphic(chars_[first])) {
        ++first;
    }
    int last = count_ - 1;
    while (last >= first && Character::isNotGraphic(chars_[last])) {
        --last;
    }
    // When nothing graphic is found, first has reached count_ and last is one below it, also for
    // an empty string. For "  ab " first is 2 and last is 3, so the result is substring(2, 4).
    if (first > last) {
        return String();
    }
    return substring(first, last + 1);
}

String String::toLowerCase() const {
    String s(*this);
    for (int i = 0; i < count_; ++i) {
        s.chars_[i] = Character::toLowerCase(chars_[i]);
    }
    return s;
}

String String::toUpperCase() const {
    String s(*this);
    for (int i = 0; i < count_; ++i) {
        s.chars_[i] = Character::toUpperCase(chars_[i]);
    }
    return s;
}

String String::reverse() const {
    String s(*this);
    for (int i = 0; i < count_; ++i) {
        // Reads from this object and writes to the copy, so no character is overwritten before it
        // is read.
        s.chars_[i] = chars_[count_ - 1 - i];
    }
    return s;
}

bool String::startsWith(const String& prefix, int offset) const {
    if (offset < 0) {
        throw new StringIndexOutOfBoundsException(String("String::startsWith: offset=") + offset);
    }
    // The sum is widened because offset + count could overflow an int. An offset past the end
    // gives false, not an exception, and an empty prefix still matches at offset count_.
    if (static_cast<long long>(offset) + prefix.count_ > count_) {
        return false;
    }
    return std::memcmp(chars_ + offset, prefix.chars_, static_cast<std::size_t>(prefix.count_)) ==
           0;
}

bool String::startsWith(const String& prefix) const {
    return startsWith(prefix, 0);
}

bool String::endsWith(const String& suffix) const {
    // Without this test a longer suffix would give a negative offset, and startsWith would throw
    // where the answer is simply false.
    if (suffix.count_ > count_) {
        return false;
    }
    return startsWith(suffix, count_ - suffix.count_);
}

bool String::regionMatches(int thisOffset, const String& other, int otherOffset, int len) const {
    // Negative values are refused like ranges past the end, never read.
    if (thisOffset < 0 || len < 0 || static_cast<long long>(thisOffset) + len > count_) {
        throw new StringIndexOutOfBoundsException("String::regionMatches: thisOffset");
    }
    if (otherOffset < 0 || static_cast<long long>(otherOffset) + len > other.count_) {
        throw new StringIndexOutOfBoundsException("String::regionMatches: otherOffset");
    }
    // Both ranges are known to fit here, so false means different characters; a range that does
    // not fit has thrown. A len of 0 matches.
    return std::memcmp(chars_ + thisOffset, other.chars_ + otherOffset,
                       static_cast<std::size_t>(len)) == 0;
}

int String::indexOf(char c, int fromIndex) const {
    if (fromIndex < 0 || (count_ > 0 && fromIndex >= count_)) {
        throw new StringIndexOutOfBoundsException(String("String::indexOf: fromIndex=") +
                                                  fromIndex);
    }
    // An empty string accepts any fromIndex that is not negative and answers -1, where a longer
    // one throws for an index at or past its end.
    if (count_ == 0) {
        return -1;
    }
    // The loop needs no bound because the terminator at count_ ends it. The match is tested before
    // the NUL, so looking for a NUL in "abc" gives 3.
    for (int i = fromIndex;; ++i) {
        if (chars_[i] == c) {
            return i;
        }
        if (chars_[i] == '\0') {
            return -1;
        }
    }
}

int String::indexOf(char c) const {
    return indexOf(c, 0);
}

// Scans forward so that it can stop at the first NUL, letting each later match replace the earlier
// one: for 'a' in "abca" found goes from 0 to 3.
int String::lastIndexOf(char c) const {
    int found = -1;
    for (int i = 0; i < count_ && chars_[i] != '\0'; ++i) {
        if (chars_[i] == c) {
            found = i;
        }
    }
    return found;
}

String& String::operator=(const String& other) {
    if (this != &other) {
        // The copy is made before the old array is freed, so a failed allocation leaves this
        // string as it was.
        char* copy = other.toCharArray();
        delete[] chars_;
        chars_ = copy;
        count_ = other.count_;
    }
    return *this;
}

String& String::operator=(const char* text) {
    // The text is copied into a temporary first, so it may point into this string's own
    // characters.
    return *this = String(text);
}

void String::appendBytes(const char* bytes, int n) {
    char* joined = new char[count_ + n + 1];
    std::memcpy(joined, chars_, static_cast<std::size_t>(count_));
    std::memcpy(joined + count_, bytes, static_cast<std::size_t>(n));
    joined[count_ + n] = '\0';
    // Freed only after both copies, because bytes may lie in this very array: with s = "ab", s +=
    // s reads its own "ab" and ends as "abab" with count_ 4.
    delete[] chars_;
    chars_ = joined;
    count_ += n;
}

String& String::operator+=(const String& s) {
    appendBytes(s.chars_, s.count_);
    return *this;
}

String& String::operator+=(char c) {
    appendBytes(&c, 1);
    return *this;
}

String& String::operator+=(const char* text) {
    appendBytes(text, static_cast<int>(std::strlen(text)));
    return *this;
}

String& String::operator+=(int value) {
    // Appends decimal digits, not a character code: adding the int 65 gives "65", adding the char
    // 'A' gives "A".
    return *this += String(value);
}

String& String::operator+=(long value) {
    return *this += valueOf(value);
}

String& String::operator+=(unsigned int value) {
    return *this += String(value);
}

String& String::operator+=(const Object& o) {
    return *this += o.toString();
}

String& String::append(const char* data, int offset, int count) {
    // The temporary is built first, so a negative offset or count throws before this string
    // changes.
    return *this += String(data, offset, count);
}

String operator+(const String& left, const String& right) {
    // Appends to a copy, so left is unchanged; the other + overloads work the same way.
    return String(left) += right;
}

String operator+(const String& left, char right) {
    return String(left) += right;
}

String operator+(const String& left, const char* right) {
    return String(left) += right;
}

String operator+(const String& left, int right) {
    return String(left) += right;
}

String operator+(const String& left, long right) {
    return String(left) += right;
}

String operator+(const String& left, unsigned int right) {
    return String(left) += right;
}

String operator+(const String& left, const Object& right) {
    return String(left) += right;
}

std::ostream& operator<<(std::ostream& os, const String* s) {
    if (s == nullptr) {
        os << "null";
    } else if (s->length() > 0) {
        // Handed over as a C string, so output ends at the first NUL. An empty string inserts
        // nothing, which leaves a field width set on the stream in force for the next item.
        os << s->chars_;
    }
    return os << std::flush;
}

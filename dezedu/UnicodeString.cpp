/*
 * Builds, edits and serialises a character string kept in a fixed array with a separate length.
 * Assignments clear the length and then refill through the append or push loops, and each loop
 * tests full() before push, which has no bound of its own. No terminator is stored, so length_
 * alone marks the end, and slots beyond it can still hold old characters.
 */
#include "dezedu/UnicodeString.h"

#include <algorithm>

namespace {

// High byte first: the slot 0x01 0x2C gives 0x012C, which is 300.
std::uint32_t wireChar(const std::uint8_t* slot) {
    return static_cast<std::uint32_t>(slot[0]) << 8 | slot[1];
}

}  // namespace

UnicodeString::UnicodeString(const std::uint8_t* wire) {
    append(wire);
}

UnicodeString::UnicodeString(const std::uint8_t* wire, std::size_t count) {
    for (std::size_t i = 0; i < count && !full(); ++i) push(wireChar(wire + 2 * i));
}

UnicodeString::UnicodeString(const std::uint32_t* chars) {
    append(chars);
}

UnicodeString::UnicodeString(const std::string& bytes) {
    for (char c : bytes) {
        if (full()) break;
        // Going through unsigned char keeps byte 0xE9 as 233; a signed char would be widened to
        // 0xFFFFFFE9.
        push(static_cast<unsigned char>(c));
    }
}

UnicodeString& UnicodeString::operator=(const std::uint8_t* wire) {
    clear();
    return append(wire);
}

UnicodeString& UnicodeString::operator=(const std::uint32_t* chars) {
    clear();
    return append(chars);
}

// A value of 0 gives a one-character string, not an empty one, because the counted append looks
// for no terminator.
UnicodeString& UnicodeString::operator=(std::uint32_t c) {
    return assign(1, c);
}

UnicodeString& UnicodeString::assign(const char* text) {
    clear();
    for (; *text != '\0' && !full(); ++text) push(static_cast<unsigned char>(*text));
    return *this;
}

UnicodeString& UnicodeString::assign(const UnicodeString& other, std::size_t pos, std::size_t n) {
    // Clearing first would set the source's length to 0 as well, so taking part of itself goes
    // through a copy.
    if (&other == this) {
        const UnicodeString copy(other);
        return assign(copy, pos, n);
    }
    clear();
    return append(other, pos, n);
}

UnicodeString& UnicodeString::assign(std::size_t n, std::uint32_t c) {
    clear();
    return append(n, c);
}

UnicodeString& UnicodeString::append(const std::uint32_t* chars) {
    for (; *chars != 0 && !full(); ++chars) push(*chars);
    return *this;
}

UnicodeString& UnicodeString::append(const std::uint32_t* chars, std::size_t n) {
    for (std::size_t i = 0; i < n && !full(); ++i) push(chars[i]);
    return *this;
}

UnicodeString& UnicodeString::append(const UnicodeString& other, std::size_t pos, std::size_t n) {
    // This also keeps the subtraction below from wrapping. With length 14, pos 12 and n 5, min(5,
    // 2) appends two characters.
    if (pos >= other.length_) return *this;
    const UnicodeString copy(other);
    return append(copy.chars_ + pos, std::min(n, copy.length_ - pos));
}

UnicodeString& UnicodeString::append(const UnicodeString& other) {
    return append(other, 0, other.length_);
}

UnicodeString& UnicodeString::append(std::size_t n, std::uint32_t c) {
    for (std::size_t i = 0; i < n && !full(); ++i) push(c);
    return *this;
}

UnicodeString& UnicodeString::append(const std::uint8_t* wire) {
    for (int slot = 0; slot < static_cast<int>(MAX_LENGTH) && !full(); ++slot) {
        const std::uint32_t c = wireChar(wire + 2 * slot);
        if (c == 0) break;
        push(c);
    }
    return *this;
}

UnicodeString& UnicodeString::erase(std::size_t pos, std::size_t n) {
    if (pos >= length_) return *this;
    // Cut by subtraction, so a huge n cannot overflow pos + n. With length 10, pos 7 and n 5, n
    // becomes 3 and the length ends at 7.
    n = std::min(n, length_ - pos);
    std::copy(chars_ + pos + n, chars_ + length_, chars_ + pos);
    length_ -= n;
    return *this;
}

void UnicodeString::getBytes(std::uint8_t* wire) const {
    // Writes all 15 slots, with zeros past the length, so characters left behind by clear or erase
    // do not reach the wire. Bits above the low 16 of a character are dropped.
    for (std::size_t i = 0; i < MAX_LENGTH; ++i) {
        const std::uint32_t c = i < length_ ? chars_[i] : 0;
        wire[2 * i] = static_cast<std::uint8_t>(c >> 8);
        wire[2 * i + 1] = static_cast<std::uint8_t>(c);
    }
}

void UnicodeString::toString(std::string& out) const {
    out.clear();
    for (std::size_t i = 0; i < length_; ++i) out.push_back(static_cast<char>(chars_[i] & 0xFF));
}

void UnicodeString::toCString(char* out) const {
    for (std::size_t i = 0; i < length_; ++i) out[i] = static_cast<char>(chars_[i] & 0xFF);
    out[length_] = '\0';
}

bool UnicodeString::operator==(const UnicodeString& other) const {
    return length_ == other.length_ && std::equal(chars_, chars_ + length_, other.chars_);
}

void UnicodeString::push(std::uint32_t c) {
    chars_[length_++] = c;
}

bool operator<(const UnicodeString& a, const UnicodeString& b) {
    for (std::size_t i = 0; i < a.length() && i < b.length(); ++i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return a.length() < b.length();
}

std::ostream& operator<<(std::ostream& os, const UnicodeString& s) {
    std::string text;
    s.toString(text);
    return os << text;
}

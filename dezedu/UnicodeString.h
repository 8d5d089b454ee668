#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// The protocol's name type: at most 15 characters, carried as 30 bytes (two
// bytes a character, high byte first, zero-padded). Every operation that
// builds or extends a string stops at 15 characters and drops the rest.
class UnicodeString {
public:
    static constexpr std::size_t MAX_LENGTH = 15;
    static constexpr int WIRE_SIZE = 30;

    UnicodeString() = default;
    // The 30-byte wire form: characters up to the first 0x00 0x00 slot.
    explicit UnicodeString(const std::uint8_t* wire);
    // `count` two-byte characters, with no terminator looked for.
    UnicodeString(const std::uint8_t* wire, std::size_t count);
    // Zero-terminated characters.
    explicit UnicodeString(const std::uint32_t* chars);
    // Each byte as a character 0 to 255.
    explicit UnicodeString(const std::string& bytes);

    UnicodeString& operator=(const std::uint8_t* wire);
    UnicodeString& operator=(const std::uint32_t* chars);
    UnicodeString& operator=(std::uint32_t c);

    UnicodeString& assign(const char* text);
    UnicodeString& assign(const UnicodeString& other, std::size_t pos, std::size_t n);
    UnicodeString& assign(std::size_t n, std::uint32_t c);

    UnicodeString& append(const std::uint32_t* chars);
    UnicodeString& append(const std::uint32_t* chars, std::size_t n);
    UnicodeString& append(const UnicodeString& other, std::size_t pos, std::size_t n);
    UnicodeString& append(const UnicodeString& other);
    UnicodeString& append(std::size_t n, std::uint32_t c);
    UnicodeString& append(std::uint32_t c) { return append(1, c); }
    UnicodeString& append(const std::uint8_t* wire);

    UnicodeString& operator+=(const std::uint32_t* chars) { return append(chars); }
    UnicodeString& operator+=(const UnicodeString& other) { return append(other); }
    UnicodeString& operator+=(std::uint32_t c) { return append(c); }
    UnicodeString& operator+=(const std::uint8_t* wire) { return append(wire); }

    std::size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }
    void clear() { length_ = 0; }
    // Removes characters pos to pos+n-1, as far as the string reaches.
    UnicodeString& erase(std::size_t pos, std::size_t n);

    std::uint32_t& operator[](std::size_t i) { return chars_[i]; }
    std::uint32_t operator[](std::size_t i) const { return chars_[i]; }

    void getBytes(std::uint8_t* wire) const;
    // The low 8 bits of each character.
    void toString(std::string& out) const;
    // The low 8 bits of each character and a terminating zero; `out` holds 16 bytes.
    void toCString(char* out) const;

    bool operator==(const UnicodeString& other) const;
    bool operator!=(const UnicodeString& other) const { return !(*this == other); }

private:
    void push(std::uint32_t c);
    bool full() const { return length_ == MAX_LENGTH; }

    std::uint32_t chars_[MAX_LENGTH] = {};
    std::size_t length_ = 0;
};

// Character order; a prefix sorts before the longer string.
bool operator<(const UnicodeString& a, const UnicodeString& b);

// The low 8 bits of each character as text, nothing else.
std::ostream& operator<<(std::ostream& os, const UnicodeString& s);

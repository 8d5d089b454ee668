#pragma once

#include <ostream>

#include "foundation/Object.h"

// The libraries' text: 8-bit characters (each 0 to 255) with deep copies.
// The characters are always followed by a NUL so that they can be handed to
// the C string functions; characters inside the length may be NUL too.
// Every failure is a heap exception thrown as a pointer.
class String : public Object {
public:
    String();
    // A NUL-terminated text; the pointer must not be null.
    String(const char* text);  // NOLINT(google-explicit-constructor): text literals read as Strings
    // `count` characters from data + offset, copied as strncpy copies: a NUL
    // met before `count` characters makes the rest NUL.
    String(const char* data, int offset, int count);
    String(const String& other);
    explicit String(unsigned int value);
    explicit String(int value);
    ~String() override;

    static String valueOf(char c);
    static String valueOf(const char* text);
    static String valueOf(const char* data, int offset, int count);
    static String valueOf(int value);
    static String valueOf(long value);
    static String valueOf(unsigned int value);
    static String valueOf(const Object& o);
    static bool isInstance(const Object* o);

    Object* clone() const override;
    bool equals(const Object* o) const override;
    int hashCode() const override;
    String toString() const override;

    int length() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    char charAt(int index) const;
    void setCharAt(int index, char c);
    void getChars(int srcBegin, int srcEnd, char* dst, int dstBegin) const;
    // A new NUL-terminated array of length() + 1 bytes; the caller frees it with delete[].
    char* toCharArray() const;
    String substring(int beginIndex, int endIndex) const;
    String substring(int beginIndex) const;
    // Without the non-graphic characters (blanks, controls, 0x80 to 0xFF) at both ends.
    String trim() const;
    String toLowerCase() const;
    String toUpperCase() const;
    String reverse() const;
    bool startsWith(const String& prefix, int offset) const;
    bool startsWith(const String& prefix) const;
    bool endsWith(const String& suffix) const;
    bool regionMatches(int thisOffset, const String& other, int otherOffset, int len) const;
    // Searches stop at the first NUL.
    int indexOf(char c, int fromIndex) const;
    int indexOf(char c) const;
    int lastIndexOf(char c) const;

    String& operator=(const String& other);
    String& operator=(const char* text);
    String& operator+=(const String& s);
    String& operator+=(char c);
    String& operator+=(const char* text);
    String& operator+=(int value);
    String& operator+=(long value);
    String& operator+=(unsigned int value);
    String& operator+=(const Object& o);
    // Appends what String(data, offset, count) holds.
    String& append(const char* data, int offset, int count);

private:
    friend std::ostream& operator<<(std::ostream& os, const String* s);

    void appendBytes(const char* bytes, int n);
    void checkIndex(int index) const;

    char* chars_;
    int count_;
};

String operator+(const String& left, const String& right);
String operator+(const String& left, char right);
String operator+(const String& left, const char* right);
String operator+(const String& left, int right);
String operator+(const String& left, long right);
String operator+(const String& left, unsigned int right);
String operator+(const String& left, const Object& right);

// Writes "null", or the characters up to the first NUL; then flushes.
std::ostream& operator<<(std::ostream& os, const String* s);

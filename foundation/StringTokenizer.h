#pragma once

#include "foundation/String.h"

// Splits a text into tokens at delimiter characters, one token a call;
// optionally each delimiter is a token of its own.
class StringTokenizer : public Object {
public:
    StringTokenizer(const String& str, const String& delimiters, bool returnDelims);

    // How many tokens nextToken would still return.
    int countTokens() const;
    String nextToken();
    // Replaces the delimiter set, then returns the next token.
    String nextToken(const String& delimiters);

private:
    bool isDelimiter(char c) const;
    int skipDelimiters(int position) const;
    int scanToken(int position) const;
    void setDelimiters(const String& delimiters);

    int currentPosition_;
    int maxPosition_;
    String str_;
    String delimiters_;
    bool retDelims_;
    unsigned char maxDelimChar_;
};

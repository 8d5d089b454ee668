/*
 * Splits a text by moving a position over it: skipDelimiters finds where the next token starts and
 * scanToken where it ends. Both return a new position without changing the object, so countTokens
 * can walk ahead on a local copy while nextToken stores its progress. A new delimiter set applies
 * only from the current position on.
 */
#include "foundation/StringTokenizer.h"

#include "foundation/Exceptions.h"

StringTokenizer::StringTokenizer(const String& str, const String& delimiters, bool returnDelims)
    : currentPosition_(0),
      maxPosition_(str.length()),
      str_(str),
      retDelims_(returnDelims),
      maxDelimChar_(0) {
    setDelimiters(delimiters);
}

void StringTokenizer::setDelimiters(const String& delimiters) {
    delimiters_ = delimiters;
    maxDelimChar_ = 0;
    for (int i = 0; i < delimiters_.length(); ++i) {
        // Compared as unsigned, so that a character above 127 raises the bound instead of counting
        // as negative.
        const unsigned char c = static_cast<unsigned char>(delimiters_.charAt(i));
        if (c > maxDelimChar_) {
            maxDelimChar_ = c;
        }
    }
}

bool StringTokenizer::isDelimiter(char c) const {
    // The delimiter search ends at the set's terminator, so NUL counts as a
    // delimiter whenever the set is not empty.
    return static_cast<unsigned char>(c) <= maxDelimChar_ && delimiters_.indexOf(c) >= 0;
}

int StringTokenizer::skipDelimiters(int position) const {
    while (!retDelims_ && position < maxPosition_ && isDelimiter(str_.charAt(position))) {
        ++position;
    }
    return position;
}

int StringTokenizer::scanToken(int position) const {
    const int start = position;
    while (position < maxPosition_ && !isDelimiter(str_.charAt(position))) {
        ++position;
    }
    // Callers pass a position inside the text, so an unmoved position means a delimiter stands
    // there; it becomes a one-character token. With delimiters returned, "a,b" split at "," gives
    // "a", "," and "b".
    if (retDelims_ && position == start) {
        ++position;
    }
    return position;
}

int StringTokenizer::countTokens() const {
    int count = 0;
    int position = currentPosition_;
    for (;;) {
        position = skipDelimiters(position);
        if (position >= maxPosition_) {
            return count;
        }
        position = scanToken(position);
        ++count;
    }
}

String StringTokenizer::nextToken() {
    currentPosition_ = skipDelimiters(currentPosition_);
    // Trailing delimiters are already skipped here, so without returned delimiters "a," gives "a"
    // and then throws.
    if (currentPosition_ >= maxPosition_) {
        throw new NoSuchElementException("StringTokenizer::nextToken");
    }
    const int start = currentPosition_;
    currentPosition_ = scanToken(currentPosition_);
    return str_.substring(start, currentPosition_);
}

String StringTokenizer::nextToken(const String& delimiters) {
    setDelimiters(delimiters);
    return nextToken();
}

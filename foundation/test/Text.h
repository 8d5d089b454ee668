#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "foundation/Exceptions.h"
#include "foundation/String.h"

// All the characters of a String, NULs included.
inline std::string text(const String& s) {
    std::string out(static_cast<std::size_t>(s.length()), '\0');
    if (s.length() > 0) {
        s.getChars(0, s.length(), &out[0], 0);
    }
    return out;
}

inline void PrintTo(const String& s, std::ostream* os) {
    *os << '"' << text(s) << '"';
}

// The text of the exception `f` throws ("Class {message: ...}"), which names
// its exact class; the exception is deleted as its catcher must.
template <class F>
std::string thrown(F&& f) {
    try {
        f();
    } catch (Throwable* t) {
        const std::unique_ptr<Throwable> owned(t);
        return text(t->toString());
    }
    return "nothing thrown";
}

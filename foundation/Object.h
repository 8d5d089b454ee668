#pragma once

#include <cstdint>
#include <ostream>

class String;

// Root of the foundation and device-link class libraries: every class with
// state can be copied, compared, hashed, named and printed through these
// operations, and can be held in the library's collections.
class Object {
public:
    Object() = default;
    virtual ~Object();

    // A new heap object the caller owns. By default a plain Object, not a
    // copy of the dynamic class; value classes override it.
    virtual Object* clone() const;
    // By default identity.
    virtual bool equals(const Object* o) const;
    // By default the object's address taken as a 32-bit integer.
    virtual int hashCode() const;
    // The plain name of the dynamic class ("String"); nested classes give
    // their qualified name ("LinkedList::Entry").
    virtual String getClassName() const;
    // By default the class name, "@" and the address as a signed decimal.
    virtual String toString() const;

protected:
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
};

// The address of an object as the 32-bit target sees it: hashes and prints
// agree between the host and the board.
std::int32_t addressAsInt(const void* p);

// Writes o's toString, or "null", and flushes the stream.
std::ostream& operator<<(std::ostream& os, const Object* o);

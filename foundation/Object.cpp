/*
 * Supplies the defaults that derived classes inherit: identity for equality, the address for
 * hashing, and the dynamic type's name joined to that address for text.
 */
#include "foundation/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "foundation/String.h"

Object::~Object() = default;

Object* Object::clone() const {
    return new Object();
}

bool Object::equals(const Object* o) const {
    return o == this;
}

int Object::hashCode() const {
    return addressAsInt(this);
}

String Object::getClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    // The demangled text comes from malloc, hence the free deleter; on failure it is null and the
    // mangled name stands in.
    return String(status == 0 ? demangled.get() : mangled);
}

String Object::toString() const {
    return getClassName() + "@" + addressAsInt(this);
}

std::int32_t addressAsInt(const void* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)));
}

std::ostream& operator<<(std::ostream& os, const Object* o) {
    if (o == nullptr) {
        return os << "null" << std::flush;
    }
    const String text = o->toString();
    // Passing a const String pointer picks String's own overload; an Object pointer would call
    // this function again without end.
    return os << &text;
}

#pragma once

#include "foundation/Exceptions.h"
#include "foundation/String.h"

// A value of a code and its display name, compared and hashed by the code
// alone; Derived is the class of the value, and only its objects (and those
// of classes derived from it) compare equal to it.
template <class Derived>
class NamedCode : public Object {
public:
    int getValue() const { return code_; }
    String getName() const { return name_; }

    Object* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    bool equals(const Object* o) const override {
        const auto* other = dynamic_cast<const Derived*>(o);
        return other != nullptr && other->getValue() == code_;
    }
    int hashCode() const override { return code_; }
    // The class name and " [name]".
    String toString() const override { return getClassName() + " [" + name_ + "]"; }

protected:
    NamedCode(const String& name, int code) : name_(name), code_(code) {}
    NamedCode(const NamedCode& other) : Object(other), name_(other.name_), code_(other.code_) {}
    NamedCode& operator=(const NamedCode& other) {
        name_ = other.name_;
        code_ = other.code_;
        return *this;
    }

    // Name and code of other; a null pointer throws NullPointerException with nullMessage.
    void copyFrom(const Derived* other, const char* nullMessage) {
        if (other == nullptr) {
            throw new NullPointerException(nullMessage);
        }
        *this = *other;
    }

private:
    String name_;
    int code_;
};

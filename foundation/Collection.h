#pragma once

#include "foundation/Iterator.h"

// A group of elements. Elements are Object pointers the collection never
// owns; null elements are allowed. Elements match when the argument's
// equals accepts the element (a null argument matches null elements).
// Handing out an iterator does not change a collection, so it is a const
// operation, but the iterator can change the collection.
class Collection {
public:
    Collection() = default;
    virtual ~Collection() = default;

    virtual void clear() = 0;
    virtual bool isEmpty() const = 0;
    virtual bool contains(const Object* o) const = 0;
    // Whether the collection changed.
    virtual bool add(Object* o) = 0;
    // Whether an element was removed.
    virtual bool remove(const Object* o) = 0;
    virtual bool containsAll(const Collection* c) const = 0;
    virtual bool addAll(const Collection* c) = 0;
    virtual bool removeAll(const Collection* c) = 0;
    virtual bool retainAll(const Collection* c) = 0;
    virtual bool equals(const Object* o) const = 0;
    virtual int size() const = 0;
    virtual int hashCode() const = 0;
    // A new iterator the caller deletes.
    virtual Iterator* iterator() const = 0;

protected:
    Collection(const Collection&) = default;
    Collection& operator=(const Collection&) = default;
};

class Set : public Collection {};

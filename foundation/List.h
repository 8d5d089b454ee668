#pragma once

#include "foundation/Iterator.h"

class Object;

// An ordered collection with indexed access. A class that is both a
// Collection and a List answers the operations they share with one
// implementation.
class List {
public:
    List() = default;
    virtual ~List() = default;

    // Inserts o so that it gets that index.
    virtual void add(int index, Object* o) = 0;
    virtual void clear() = 0;
    virtual bool isEmpty() const = 0;
    virtual bool remove(const Object* o) = 0;
    virtual bool contains(const Object* o) const = 0;
    virtual int size() const = 0;
    // The index of the first (last) matching element, or -1.
    virtual int indexOf(const Object* o) const = 0;
    virtual int lastIndexOf(const Object* o) const = 0;
    // Returns the element replaced.
    virtual Object* set(int index, Object* o) = 0;
    virtual Object* get(int index) const = 0;
    // Returns the element removed.
    virtual Object* remove(int index) = 0;
    virtual Iterator* iterator() const = 0;
    virtual ListIterator* listIterator() const = 0;
    // A new list iterator whose next returns the element at index.
    virtual ListIterator* listIterator(int index) const = 0;

protected:
    List(const List&) = default;
    List& operator=(const List&) = default;
};

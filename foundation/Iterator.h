#pragma once

class Object;

// Walks a collection. Iterators are heap objects owned by whoever asked for
// them; an iterator is a handle on its collection and may change it.
class Iterator {
public:
    Iterator() = default;
    virtual ~Iterator() = default;

    virtual bool hasNext() const = 0;
    virtual Object* next() = 0;
    // Removes the element that next (or previous) returned last.
    virtual void remove() = 0;

protected:
    Iterator(const Iterator&) = default;
    Iterator& operator=(const Iterator&) = default;
};

class ListIterator : public Iterator {
public:
    virtual bool hasPrevious() const = 0;
    virtual Object* previous() = 0;
    // Replaces the element returned last.
    virtual void set(Object* o) = 0;
    // Inserts before the element that next would return.
    virtual void add(Object* o) = 0;
    virtual int nextIndex() const = 0;
    virtual int previousIndex() const = 0;
};

// The enumerations a HashMap hands out over its keys or values.
class Enumeration {
public:
    Enumeration() = default;
    virtual ~Enumeration() = default;

    virtual bool hasMoreElements() = 0;
    virtual Object* nextElement() = 0;

protected:
    Enumeration(const Enumeration&) = default;
    Enumeration& operator=(const Enumeration&) = default;
};

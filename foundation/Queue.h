/*
 * Declares the queue operations without any storage, leaving order and empty-queue handling to the
 * implementing class. Copying is protected, so a queue cannot be copied through a plain Queue
 * reference.
 */
#pragma once

#include "foundation/Iterator.h"

class Object;

// A first-in first-out queue of object pointers it never owns.
class Queue {
public:
    Queue() = default;
    virtual ~Queue() = default;

    virtual bool isEmpty() const = 0;
    virtual int size() const = 0;
    virtual void put(Object* o) = 0;
    virtual Object* get() = 0;
    virtual Iterator* iterator() const = 0;
    virtual ListIterator* listIterator() const = 0;
    virtual ListIterator* listIterator(int index) const = 0;

protected:
    Queue(const Queue&) = default;
    Queue& operator=(const Queue&) = default;
};

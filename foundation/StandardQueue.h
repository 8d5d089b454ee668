#pragma once

#include "foundation/LinkedList.h"
#include "foundation/Queue.h"

// A queue on a linked list, for one thread at a time. It keeps every
// operation of the list; elements still queued at destruction are dropped,
// not deleted.
class StandardQueue : public Queue, public LinkedList {
public:
    using LinkedList::get;

    StandardQueue() = default;

    bool isEmpty() const override { return LinkedList::size() == 0; }
    int size() const override { return LinkedList::size(); }
    void put(Object* o) override { addLast(o); }
    // Takes the first element; throws when the queue is empty.
    Object* get() override;
    Iterator* iterator() const override { return LinkedList::iterator(); }
    ListIterator* listIterator() const override { return LinkedList::listIterator(); }
    ListIterator* listIterator(int index) const override { return LinkedList::listIterator(index); }
};

#pragma once

#include <memory>

#include "foundation/Mutex.h"
#include "foundation/Semaphore.h"
#include "foundation/StandardQueue.h"

// A blocking queue for producer and consumer threads: put waits for a free
// place and get for an element, outside the lock; releaseWaiters wakes every
// blocked put and get, which then proceed when they can or throw
// InterruptedException. Its Mutex part is the lock of the list.
//
// The class holds two Object bases (through the list and through Mutex); the
// Object operations answer for the elements (taken under the lock, since the
// queue's own iterators are refused), and a conversion to Object names the
// list's path.
class SynchronizedQueue : public StandardQueue, private Mutex {
public:
    using StandardQueue::get;

    SynchronizedQueue();
    explicit SynchronizedQueue(int maxQueueSize);
    ~SynchronizedQueue() override;

    bool isEmpty() const override;
    int size() const override;
    void put(Object* o) override;
    Object* get() override;
    Iterator* iterator() const override;
    ListIterator* listIterator() const override;
    ListIterator* listIterator(int index) const override;
    void releaseWaiters();

    Object* clone() const override;
    bool equals(const Object* o) const override;
    int hashCode() const override;
    String getClassName() const override { return StandardQueue::getClassName(); }
    String toString() const override;

private:
    void init(int maxQueueSize);
    // A copy of the elements taken under the lock.
    LinkedList snapshot() const;

    int maxQueueSize_ = 0;
    std::unique_ptr<Semaphore> emptySemaphore_;
    std::unique_ptr<Semaphore> fullSemaphore_;
};

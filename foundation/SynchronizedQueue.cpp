/*
 * Bounds a list with two semaphores, one counting stored elements and one counting free places,
 * while a guard protects the list itself. put uses up a place and signals an element; get uses up
 * an element and signals a place. Operations that would need to walk the live list work on a copy
 * instead.
 */
#include "foundation/SynchronizedQueue.h"

#include "foundation/Exceptions.h"
#include "foundation/Integer.h"

SynchronizedQueue::SynchronizedQueue() {
    init(Integer::MAX_VALUE);
}

SynchronizedQueue::SynchronizedQueue(int maxQueueSize) {
    if (maxQueueSize < 0) {
        throw new IllegalArgumentException(String("SynchronizedQueue<init>: maxQueueSize=") +
                                           maxQueueSize);
    }
    init(maxQueueSize);
}

void SynchronizedQueue::init(int maxQueueSize) {
    maxQueueSize_ = maxQueueSize;
    // A new queue has nothing to take but all places free, hence the opposite starting counts.
    // With a bound of 2, a third put blocks until a get signals a place.
    emptySemaphore_ =
        std::make_unique<Semaphore>("SynchronizedQueue::emptySemaphore", 0, maxQueueSize);
    fullSemaphore_ =
        std::make_unique<Semaphore>("SynchronizedQueue::fullSemaphore", maxQueueSize, maxQueueSize);
}

SynchronizedQueue::~SynchronizedQueue() {
    releaseWaiters();
}

bool SynchronizedQueue::isEmpty() const {
    const Guard guard(*this);
    return StandardQueue::isEmpty();
}

int SynchronizedQueue::size() const {
    // The answer can be outdated as soon as the guard is released, so it does not promise that a
    // following get or put will not block.
    const Guard guard(*this);
    return StandardQueue::size();
}

void SynchronizedQueue::put(Object* o) {
    // Waiting while holding the guard would keep get from removing the element that frees a place.
    fullSemaphore_->wait();
    {
        const Guard guard(*this);
        // The qualified call reads the list directly instead of taking the guard a second time.
        if (StandardQueue::size() >= maxQueueSize_) {
            // Woken by releaseWaiters with no free place.
            throw new InterruptedException("SynchronizedQueue::put");
        }
        StandardQueue::put(o);
    }
    // Signalled only once the element is stored and the guard released, so a woken get finds it.
    emptySemaphore_->signal();
}

Object* SynchronizedQueue::get() {
    emptySemaphore_->wait();
    Object* o = nullptr;
    {
        const Guard guard(*this);
        if (StandardQueue::isEmpty()) {
            // Woken by releaseWaiters with nothing to take.
            throw new InterruptedException("SynchronizedQueue::get");
        }
        o = StandardQueue::get();
    }
    fullSemaphore_->signal();
    return o;
}

Iterator* SynchronizedQueue::iterator() const {
    throw new RuntimeException("SynchronizedQueue::iterator: unsupported method!");
}

ListIterator* SynchronizedQueue::listIterator() const {
    throw new RuntimeException("SynchronizedQueue::listIterator: unsupported method!");
}

ListIterator* SynchronizedQueue::listIterator(int) const {
    throw new RuntimeException("SynchronizedQueue::listIterator: unsupported method!");
}

void SynchronizedQueue::releaseWaiters() {
    emptySemaphore_->releaseWaiters();
    fullSemaphore_->releaseWaiters();
}

LinkedList SynchronizedQueue::snapshot() const {
    const Guard guard(*this);
    // The returned list is built before the guard is released, so it cannot show a half-finished
    // put.
    return LinkedList(*this);
}

Object* SynchronizedQueue::clone() const {
    return snapshot().clone();
}

bool SynchronizedQueue::equals(const Object* o) const {
    // The cast picks one of the two Object bases, without which the comparison would be ambiguous.
    // Comparing with itself needs no copy.
    return o == static_cast<const StandardQueue*>(this) || snapshot().equals(o);
}

int SynchronizedQueue::hashCode() const {
    return snapshot().hashCode();
}

String SynchronizedQueue::toString() const {
    return snapshot().toString();
}

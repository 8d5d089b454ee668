/*
 * Adds the empty check that get makes before unlinking the head.
 */
#include "foundation/StandardQueue.h"

#include "foundation/Exceptions.h"

Object* StandardQueue::get() {
    if (LinkedList::size() == 0) {
        throw new NoSuchElementException("StandardQueue::get");
    }
    return removeFirst();
}

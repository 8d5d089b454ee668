/*
 * Turns each indexed operation into a list iterator opened at that index and discarded after the
 * call. In set and remove, next runs first because the iterator changes the element it last
 * returned.
 */
#include "foundation/AbstractSequentialList.h"

#include <memory>

Object* AbstractSequentialList::get(int index) const {
    const std::unique_ptr<ListIterator> it(listIterator(index));
    return it->next();
}

Object* AbstractSequentialList::set(int index, Object* o) {
    const std::unique_ptr<ListIterator> it(listIterator(index));
    Object* e = it->next();
    it->set(o);
    return e;
}

void AbstractSequentialList::add(int index, Object* o) {
    const std::unique_ptr<ListIterator> it(listIterator(index));
    it->add(o);
}

Object* AbstractSequentialList::remove(int index) {
    const std::unique_ptr<ListIterator> it(listIterator(index));
    Object* e = it->next();
    it->remove();
    return e;
}

/*
 * Gives a collection its shared operations by passing *this to the collections:: helpers, so
 * virtual calls reach whatever size, iterator and add the subclass overrides. Those three throw
 * here until overridden, and isEmpty throws with them because it asks size. Exceptions are thrown
 * as pointers to heap objects, so a handler catches by pointer and deletes what it caught.
 */
#include "foundation/AbstractCollection.h"

#include "foundation/CollectionDefaults.h"
#include "foundation/Exceptions.h"

void AbstractCollection::clear() {
    collections::clear(*this);
}

bool AbstractCollection::isEmpty() const {
    return size() == 0;
}

bool AbstractCollection::contains(const Object* o) const {
    return collections::contains(*this, o);
}

bool AbstractCollection::add(Object*) {
    throw new RuntimeException("AbstractCollection::add: unsupported operation");
}

bool AbstractCollection::remove(const Object* o) {
    return collections::remove(*this, o);
}

bool AbstractCollection::containsAll(const Collection* c) const {
    return collections::containsAll(*this, c);
}

bool AbstractCollection::addAll(const Collection* c) {
    return collections::addAll(*this, c);
}

bool AbstractCollection::removeAll(const Collection* c) {
    // The flag picks which elements go: true drops those found in c, false, as in retainAll, those
    // not found there.
    return collections::removeWhere(*this, c, true);
}

bool AbstractCollection::retainAll(const Collection* c) {
    return collections::removeWhere(*this, c, false);
}

bool AbstractCollection::equals(const Object* o) const {
    return Object::equals(o);
}

int AbstractCollection::size() const {
    throw new RuntimeException("AbstractCollection::size: unsupported operation");
}

int AbstractCollection::hashCode() const {
    return Object::hashCode();
}

Iterator* AbstractCollection::iterator() const {
    throw new RuntimeException("AbstractCollection::iterator: unsupported operation");
}

String AbstractCollection::toString() const {
    return collections::toString(*this);
}

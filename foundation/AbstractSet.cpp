/*
 * Gives sets equality and hashing that depend on their elements but not on their order. The
 * remaining operations mostly pass *this to the collections:: helpers, which reach the subclass
 * through virtual calls. size, iterator and add throw until overridden.
 */
#include "foundation/AbstractSet.h"

#include <cstdint>
#include <memory>

#include "foundation/CollectionDefaults.h"
#include "foundation/Exceptions.h"

void AbstractSet::clear() {
    collections::clear(*this);
}

bool AbstractSet::isEmpty() const {
    return size() == 0;
}

bool AbstractSet::contains(const Object* o) const {
    return collections::contains(*this, o);
}

bool AbstractSet::add(Object*) {
    throw new RuntimeException("AbstractCollection::add: unsupported operation");
}

bool AbstractSet::remove(const Object* o) {
    return collections::remove(*this, o);
}

bool AbstractSet::containsAll(const Collection* c) const {
    return collections::containsAll(*this, c);
}

bool AbstractSet::addAll(const Collection* c) {
    return collections::addAll(*this, c);
}

bool AbstractSet::removeAll(const Collection* c) {
    // Works from the smaller side. With 3 elements here and 100 in c, the set's own elements are
    // tested against c; with 100 here and 3 in c, only three remove calls are made.
    if (size() <= c->size()) {
        return collections::removeWhere(*this, c, true);
    }
    bool changed = false;
    const std::unique_ptr<Iterator> it(c->iterator());
    while (it->hasNext()) {
        if (remove(it->next())) {
            changed = true;
        }
    }
    return changed;
}

bool AbstractSet::retainAll(const Collection* c) {
    return collections::removeWhere(*this, c, false);
}

bool AbstractSet::equals(const Object* o) const {
    if (o == static_cast<const Object*>(this)) {
        return true;
    }
    const Set* other = dynamic_cast<const Set*>(o);
    // Sets hold no duplicates, so equal sizes and containment one way prove equality. The cheap
    // size test comes first, and a null or non-Set o has already cast to null.
    return other != nullptr && other->size() == size() && containsAll(other);
}

int AbstractSet::size() const {
    throw new RuntimeException("AbstractSet::size: unsupported operation");
}

int AbstractSet::hashCode() const {
    // A sum ignores order, as equality does, and unsigned arithmetic lets it wrap. A null element
    // adds 0.
    std::uint32_t h = 0;
    const std::unique_ptr<Iterator> it(iterator());
    while (it->hasNext()) {
        const Object* e = it->next();
        h += static_cast<std::uint32_t>(e == nullptr ? 0 : e->hashCode());
    }
    return static_cast<int>(h);
}

Iterator* AbstractSet::iterator() const {
    throw new RuntimeException("AbstractSet::iterator: unsupported operation");
}

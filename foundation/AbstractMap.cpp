/*
 * Answers map operations by walking the entries of entrySet, which throws here until a subclass
 * overrides it. Lookups and removal share findEntry, which leaves the iterator just past the match
 * so that remove can delete through it. The key and value views hold no elements: they ask the map
 * for size and membership, and their iterators wrap an entry iterator and pick one field. Those
 * views point back at the map and must not be used after it is gone.
 */
#include "foundation/AbstractMap.h"

#include <cstdint>

#include "foundation/CollectionDefaults.h"
#include "foundation/Exceptions.h"

namespace {

Map::Entry* asEntry(Object* e) {
    // The cast goes sideways from Object to the Entry interface and checks the real type at run
    // time. A null element fails it too and throws.
    Map::Entry* entry = dynamic_cast<Map::Entry*>(e);
    if (entry == nullptr) {
        throw new RuntimeException("AbstractMap::entrySet: element is no Map::Entry");
    }
    return entry;
}

String textOf(const Object* o) {
    return o == nullptr ? String("null") : o->toString();
}

}  // namespace

AbstractMap::AbstractMap() = default;

// Defined here, where KeySet and ValueCollection are complete types, because unique_ptr needs that
// to delete them.
AbstractMap::~AbstractMap() = default;

Map::Entry* AbstractMap::findEntry(Iterator& entries, const Object* key) const {
    while (entries.hasNext()) {
        Map::Entry* e = asEntry(entries.next());
        if (collections::matches(key, e->getKey())) {
            return e;
        }
    }
    return nullptr;
}

void AbstractMap::clear() {
    // Clearing the entry set must empty the map itself, so a subclass has to supply a live view,
    // not a copy.
    entrySet()->clear();
}

void AbstractMap::putAll(const Map* t) {
    const std::unique_ptr<Iterator> it(t->entrySet()->iterator());
    while (it->hasNext()) {
        const Map::Entry* e = asEntry(it->next());
        // Goes through the virtual put, so a map that does not override it throws at the first
        // entry; an empty t changes nothing.
        put(e->getKey(), e->getValue());
    }
}

bool AbstractMap::isEmpty() const {
    return size() == 0;
}

bool AbstractMap::containsKey(const Object* key) const {
    const std::unique_ptr<Iterator> it(entrySet()->iterator());
    return findEntry(*it, key) != nullptr;
}

bool AbstractMap::containsValue(const Object* value) const {
    const std::unique_ptr<Iterator> it(entrySet()->iterator());
    while (it->hasNext()) {
        if (collections::matches(value, asEntry(it->next())->getValue())) {
            return true;
        }
    }
    return false;
}

bool AbstractMap::equals(const Object* o) const {
    if (o == static_cast<const Object*>(this)) {
        return true;
    }
    const Map* other = dynamic_cast<const Map*>(o);
    if (other == nullptr || other->size() != size()) {
        return false;
    }
    const std::unique_ptr<Iterator> it(entrySet()->iterator());
    while (it->hasNext()) {
        const Map::Entry* e = asEntry(it->next());
        const Object* k = e->getKey();
        const Object* v = e->getValue();
        // get gives null both for an absent key and for a key mapped to null, so a null value also
        // needs containsKey. Without it, {a=null} would equal {b=null}.
        const bool same = v == nullptr ? other->get(k) == nullptr && other->containsKey(k)
                                       : v->equals(other->get(k));
        if (!same) {
            return false;
        }
    }
    return true;
}

int AbstractMap::size() const {
    return entrySet()->size();
}

int AbstractMap::hashCode() const {
    // Adding is independent of order, so equal maps that walk their entries differently still hash
    // alike. The unsigned sum wraps on overflow.
    std::uint32_t h = 0;
    const std::unique_ptr<Iterator> it(entrySet()->iterator());
    while (it->hasNext()) {
        h += static_cast<std::uint32_t>(asEntry(it->next())->hashCode());
    }
    return static_cast<int>(h);
}

Object* AbstractMap::get(const Object* key) const {
    const std::unique_ptr<Iterator> it(entrySet()->iterator());
    const Map::Entry* e = findEntry(*it, key);
    // A null result can also mean that the key is present with a null value; containsKey tells the
    // two apart.
    return e == nullptr ? nullptr : e->getValue();
}

Object* AbstractMap::put(Object*, Object*) {
    throw new RuntimeException("AbstractMap::put: unsupported operation");
}

Object* AbstractMap::remove(const Object* key) {
    const std::unique_ptr<Iterator> it(entrySet()->iterator());
    const Map::Entry* e = findEntry(*it, key);
    if (e == nullptr) {
        return nullptr;
    }
    // The value is read before the removal, since the entry may not outlive it.
    Object* value = e->getValue();
    it->remove();
    return value;
}

Collection* AbstractMap::values() const {
    // Created once and then reused, so repeated calls return the same pointer. The map owns it and
    // callers must not delete it. The member is mutable because this const method fills it.
    if (!values_) {
        values_ = std::make_unique<ValueCollection>(this);
    }
    return values_.get();
}

Set* AbstractMap::entrySet() const {
    throw new RuntimeException("AbstractMap::entrySet: unsupported operation");
}

Set* AbstractMap::keySet() const {
    if (!keySet_) {
        keySet_ = std::make_unique<KeySet>(this);
    }
    return keySet_.get();
}

String AbstractMap::toString() const {
    String text("{");
    const int n = size();
    const std::unique_ptr<Iterator> it(entrySet()->iterator());
    // Counts up to the size read beforehand instead of asking hasNext, so size() must agree with
    // what the entry iterator yields. An empty map gives "{}".
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            text += ",";
        }
        const Map::Entry* e = asEntry(it->next());
        text += textOf(e->getKey());
        text += "=";
        text += textOf(e->getValue());
    }
    return text += "}";
}

int AbstractMap::KeySet::size() const {
    return map_->size();
}

bool AbstractMap::KeySet::contains(const Object* o) const {
    return map_->containsKey(o);
}

Iterator* AbstractMap::KeySet::iterator() const {
    // A fresh iterator each time, owned by the caller, unlike the view that makes it.
    return new KeySetIterator(map_);
}

int AbstractMap::ValueCollection::size() const {
    return map_->size();
}

bool AbstractMap::ValueCollection::contains(const Object* o) const {
    return map_->containsValue(o);
}

Iterator* AbstractMap::ValueCollection::iterator() const {
    return new ValueCollectionIterator(map_);
}

AbstractMap::EntryFieldIterator::EntryFieldIterator(const AbstractMap* map, bool keys)
    : entries_(map->entrySet()->iterator()), keys_(keys) {}

bool AbstractMap::EntryFieldIterator::hasNext() const {
    return entries_->hasNext();
}

Object* AbstractMap::EntryFieldIterator::next() {
    // Each step consumes one whole entry, so a following remove deletes the entry whose field was
    // just returned.
    const Map::Entry* e = asEntry(entries_->next());
    return keys_ ? e->getKey() : e->getValue();
}

void AbstractMap::EntryFieldIterator::remove() {
    entries_->remove();
}

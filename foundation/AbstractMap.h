#pragma once

#include <memory>

#include "foundation/AbstractCollection.h"
#include "foundation/AbstractSet.h"
#include "foundation/Map.h"

// The base of maps that show their contents as a set of Map::Entry objects:
// every operation reads the map through the entrySet a subclass supplies
// (and put, when it takes new entries). Absent keys give null.
class AbstractMap : public Object, public Map {
public:
    class KeySet;
    class ValueCollection;
    class EntryFieldIterator;
    class KeySetIterator;
    class ValueCollectionIterator;

    AbstractMap();
    AbstractMap(const AbstractMap&) = delete;
    AbstractMap& operator=(const AbstractMap&) = delete;
    ~AbstractMap() override;

    void clear() override;
    void putAll(const Map* t) override;
    bool isEmpty() const override;
    bool containsKey(const Object* key) const override;
    bool containsValue(const Object* value) const override;
    // Same size, and every key of this map maps to an equal value there.
    bool equals(const Object* o) const override;
    int size() const override;
    // The sum of the entries' hashes.
    int hashCode() const override;
    Object* get(const Object* key) const override;
    Object* put(Object* key, Object* value) override;
    Object* remove(const Object* key) override;
    // Views made on first use and owned by the map.
    Collection* values() const override;
    Set* entrySet() const override;
    Set* keySet() const override;
    // "{k1=v1,k2=v2}"; a null key or value prints as "null".
    String toString() const override;

private:
    // The first entry whose key matches, with the iterator standing on it;
    // null (and the iterator at the end) when none does.
    Map::Entry* findEntry(Iterator& entries, const Object* key) const;

    mutable std::unique_ptr<KeySet> keySet_;
    mutable std::unique_ptr<ValueCollection> values_;
};

class AbstractMap::KeySet : public AbstractSet {
public:
    explicit KeySet(const AbstractMap* map) : map_(map) {}

    int size() const override;
    bool contains(const Object* o) const override;
    Iterator* iterator() const override;

private:
    const AbstractMap* map_;
};

class AbstractMap::ValueCollection : public AbstractCollection {
public:
    explicit ValueCollection(const AbstractMap* map) : map_(map) {}

    int size() const override;
    bool contains(const Object* o) const override;
    Iterator* iterator() const override;

private:
    const AbstractMap* map_;
};

// Walks the map's entries and gives each one's key or value.
class AbstractMap::EntryFieldIterator : public Object, public Iterator {
public:
    bool hasNext() const override;
    Object* next() override;
    // Removes the entry from the map.
    void remove() override;

protected:
    EntryFieldIterator(const AbstractMap* map, bool keys);

private:
    std::unique_ptr<Iterator> entries_;
    bool keys_;
};

class AbstractMap::KeySetIterator : public EntryFieldIterator {
public:
    explicit KeySetIterator(const AbstractMap* map) : EntryFieldIterator(map, true) {}
};

class AbstractMap::ValueCollectionIterator : public EntryFieldIterator {
public:
    explicit ValueCollectionIterator(const AbstractMap* map) : EntryFieldIterator(map, false) {}
};

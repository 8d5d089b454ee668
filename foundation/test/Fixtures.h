/*
 * Supplies the collection tests with containers simple enough that a failure points at the
 * abstract base or at the class under test. The bases' algorithms call size, get and iterator, and
 * these read straight from a vector. Elements are borrowed pointers that may be null and must
 * outlive the container; only PairSet owns what it stores. VectorIterator does not notice changes
 * made behind it, whereas ArrayList counts its structural changes in modCount_ for the iterators
 * of AbstractList.
 */
#pragma once

#include <memory>
#include <vector>

#include "foundation/AbstractCollection.h"
#include "foundation/AbstractList.h"
#include "foundation/AbstractMap.h"
#include "foundation/AbstractSet.h"
#include "foundation/Exceptions.h"

// Small concrete collections over a vector, to run the abstract bases' own
// algorithms.

// Walks a vector of elements; remove erases the element returned last.
template <class T>
class VectorIterator : public Object, public Iterator {
public:
    // Keeps a reference, not a copy, so the vector must outlive the iterator.
    explicit VectorIterator(std::vector<T>& items) : items_(items) {}

    bool hasNext() const override { return pos_ < items_.size(); }
    // Exceptions are thrown as pointers made with new, so a handler has to catch a pointer type.
    // The position does not move when this fails.
    Object* next() override {
        if (pos_ >= items_.size()) {
            throw new NoSuchElementException("VectorIterator::next");
        }
        return element(items_[pos_++]);
    }
    // Needs a next before it, since pos_ is unsigned and must not drop below 0. After next
    // returned the first of {a, b, c}, pos_ is 1; stepping back to 0 erases a and makes b the next
    // element.
    void remove() override { items_.erase(items_.begin() + static_cast<long>(--pos_)); }

private:
    // The two overloads let one class walk vectors of plain pointers and of unique_ptr alike.
    // Ownership stays with the vector in both cases.
    static Object* element(Object* o) { return o; }
    template <class U>
    static Object* element(const std::unique_ptr<U>& o) {
        return o.get();
    }

    std::vector<T>& items_;
    std::size_t pos_ = 0;
};

// A collection that counts the calls of add.
class Bag : public AbstractCollection {
public:
    Bag() = default;
    Bag(std::initializer_list<Object*> items) : items(items) {}

    // Accepts null and duplicates, so the result is true for each call. Elements given to the
    // constructor are not counted in adds.
    bool add(Object* o) override {
        ++adds;
        items.push_back(o);
        return true;
    }
    int size() const override { return static_cast<int>(items.size()); }
    Iterator* iterator() const override {
        // The interface makes iterator const, yet the iterator's remove has to erase from the
        // vector, hence the cast. The caller deletes the iterator.
        return new VectorIterator<Object*>(const_cast<Bag*>(this)->items);
    }

    std::vector<Object*> items;
    int adds = 0;
};

// A set that keeps its elements in the order they were given.
class VectorSet : public AbstractSet {
public:
    VectorSet(std::initializer_list<Object*> items) : items(items) {}

    int size() const override { return static_cast<int>(items.size()); }
    Iterator* iterator() const override {
        ++iterators;
        return new VectorIterator<Object*>(const_cast<VectorSet*>(this)->items);
    }

    std::vector<Object*> items;
    // Counts the iterators handed out; mutable because iterator is const.
    mutable int iterators = 0;
};

// An indexed list, for AbstractList's iterators; `touch` is a change made
// behind them.
class ArrayList : public AbstractList {
public:
    using AbstractList::add;
    using AbstractList::remove;

    ArrayList(std::initializer_list<Object*> items) : items(items) {}

    int size() const override { return static_cast<int>(items.size()); }
    Object* get(int index) const override {
        checkRange(index);
        return items[static_cast<std::size_t>(index)];
    }
    // An index equal to size() is valid and appends. The range is checked before the vector or
    // modCount_ changes.
    void add(int index, Object* o) override {
        if (index < 0 || index > size()) {
            throw new IndexOutOfBoundsException("ArrayList::add");
        }
        items.insert(items.begin() + index, o);
        ++modCount_;
    }
    // Leaves modCount_ alone, because replacing an element moves no position and running iterators
    // stay valid.
    Object* set(int index, Object* o) override {
        checkRange(index);
        Object* old = items[static_cast<std::size_t>(index)];
        items[static_cast<std::size_t>(index)] = o;
        return old;
    }
    Object* remove(int index) override {
        checkRange(index);
        Object* old = items[static_cast<std::size_t>(index)];
        items.erase(items.begin() + index);
        ++modCount_;
        return old;
    }
    // Raises the count while the elements stay the same, so that an iterator can fail for no other
    // reason than the count.
    void touch() { ++modCount_; }

    // Changing this vector directly bypasses modCount_, which lets a test shrink the list
    // unnoticed by an iterator.
    std::vector<Object*> items;
};

// One key-value pair.
class Pair : public Object, public Map::Entry {
public:
    Pair(Object* key, Object* value) : key_(key), value_(value) {}

    bool equals(const Object* o) const override { return Object::equals(o); }
    Object* getKey() const override { return key_; }
    Object* getValue() const override { return value_; }
    Object* setValue(Object* value) override {
        Object* old = value_;
        value_ = value;
        return old;
    }
    // A null part counts as 0. Integers 1 and 3 as key and value give 1 ^ 3 = 2, and a key equal
    // to its value gives 0.
    int hashCode() const override {
        return (key_ == nullptr ? 0 : key_->hashCode()) ^
               (value_ == nullptr ? 0 : value_->hashCode());
    }

private:
    Object* key_;
    Object* value_;
};

// Owns its pairs; the pointers its iterator returns are good until the pair is erased or the set
// is destroyed.
class PairSet : public AbstractSet {
public:
    int size() const override { return static_cast<int>(pairs.size()); }
    Iterator* iterator() const override {
        return new VectorIterator<std::unique_ptr<Pair>>(const_cast<PairSet*>(this)->pairs);
    }

    std::vector<std::unique_ptr<Pair>> pairs;
};

// A map over a set of pairs, in insertion order.
class PairMap : public AbstractMap {
public:
    // Points at the map's own member, so the caller must not delete it.
    Set* entrySet() const override { return &entries_; }
    // Appends without searching for the key: a second put of the same key leaves two pairs, and
    // the result is null even then.
    Object* put(Object* key, Object* value) override {
        entries_.pairs.push_back(std::make_unique<Pair>(key, value));
        return nullptr;
    }

private:
    mutable PairSet entries_;
};

#pragma once

#include "foundation/AbstractCollection.h"
#include "foundation/List.h"

// The whole Collection and List vocabulary on top of a concrete list's get
// and size (and the changing operations it supports). Its iterators walk by
// index and fail fast when the list changes behind them: subclasses add 1
// to modCount_ for every structural change.
class AbstractList : public AbstractCollection, public List {
public:
    class Itr;
    class ListItr;

    // The operations Collection and List share, answered once for both.
    void clear() override;
    bool isEmpty() const override;
    bool contains(const Object* o) const override;
    bool remove(const Object* o) override;
    int size() const override = 0;
    Iterator* iterator() const override;

    // Appends o.
    bool add(Object* o) override;
    // List equality: same size, equal elements in order.
    bool equals(const Object* o) const override;
    int hashCode() const override;
    // Inserts c's elements from index on; whether c had any.
    virtual bool addAll(int index, const Collection* c);
    bool addAll(const Collection* c) override { return AbstractCollection::addAll(c); }

    void add(int index, Object* o) override;
    int indexOf(const Object* o) const override;
    int lastIndexOf(const Object* o) const override;
    Object* set(int index, Object* o) override;
    Object* get(int index) const override = 0;
    Object* remove(int index) override;
    ListIterator* listIterator() const override;
    ListIterator* listIterator(int index) const override;

protected:
    AbstractList() = default;

    void removeRange(int from, int to);
    // Throws when index is not that of an element.
    void checkRange(int index) const;

    int modCount_ = 0;
};

// Walks a list by index.
class AbstractList::Itr : public Iterator, public Object {
public:
    explicit Itr(const AbstractList* list);

    bool hasNext() const override;
    Object* next() override;
    void remove() override;

protected:
    void checkForComodification() const;

    AbstractList* list_;
    int cursor_ = 0;
    int lastRet_ = -1;
    int expectedModCount_;
};

// Itr's walk in both directions. It holds two Iterator bases (one through
// ListIterator, one through Itr); its own overrides serve both, and a
// conversion to Iterator names the path (through ListIterator).
class AbstractList::ListItr : public ListIterator, public Itr {
public:
    ListItr(const AbstractList* list, int index);

    bool hasNext() const override { return Itr::hasNext(); }
    Object* next() override { return Itr::next(); }
    void remove() override { Itr::remove(); }
    bool hasPrevious() const override;
    Object* previous() override;
    void set(Object* o) override;
    void add(Object* o) override;
    int nextIndex() const override;
    int previousIndex() const override;
};

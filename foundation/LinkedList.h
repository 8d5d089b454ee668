#pragma once

#include "foundation/AbstractSequentialList.h"

// A circular doubly linked list with a header entry: constant-time changes
// at both ends and at a list iterator's position. The list owns its entries,
// never its elements.
class LinkedList : public AbstractSequentialList {
public:
    // One link of the chain.
    class Entry : public Object {
    public:
        Entry(Object* element, Entry* next, Entry* previous)
            : element(element), next(next), previous(previous) {}

        Object* element;
        Entry* next;
        Entry* previous;
    };
    class ListItr;

    LinkedList();
    explicit LinkedList(const Collection* c);
    // A shallow copy: the same element pointers.
    LinkedList(const LinkedList& other);
    LinkedList& operator=(const LinkedList&) = delete;
    ~LinkedList() override;

    void clear() override;
    bool contains(const Object* o) const override;
    bool add(Object* o) override;
    bool remove(const Object* o) override;
    bool addAll(const Collection* c) override;
    int size() const override { return size_; }
    bool addAll(int index, const Collection* c) override;
    virtual void addFirst(Object* o);
    virtual void addLast(Object* o);
    virtual Object* getFirst() const;
    virtual Object* getLast() const;
    virtual Object* removeFirst();
    virtual Object* removeLast();
    // A new array of size() elements in list order; the caller deletes it with delete[].
    virtual Object** toArray() const;

    void add(int index, Object* o) override;
    int indexOf(const Object* o) const override;
    int lastIndexOf(const Object* o) const override;
    Object* set(int index, Object* o) override;
    Object* get(int index) const override;
    Object* remove(int index) override;
    ListIterator* listIterator() const override;
    ListIterator* listIterator(int index) const override;

    Object* clone() const override;

private:
    Entry* entry(int index) const;
    Entry* addBefore(Object* o, Entry* e);
    void removeEntry(Entry* e);

    // Held by value: its next is the first entry and its previous the last.
    Entry header_;
    int size_ = 0;
};

class LinkedList::ListItr : public ListIterator {
public:
    ListItr(const LinkedList* list, int index);

    bool hasNext() const override;
    Object* next() override;
    void remove() override;
    bool hasPrevious() const override;
    Object* previous() override;
    void set(Object* o) override;
    void add(Object* o) override;
    int nextIndex() const override;
    int previousIndex() const override;

private:
    void checkForComodification() const;

    LinkedList* list_;
    // The list's header stands for "none".
    Entry* lastReturned_;
    Entry* next_;
    int nextIndex_;
    int expectedModCount_;
};

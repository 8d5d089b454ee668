/*
 * Builds list operations on a subclass's get, size and indexed add, set and remove. Searches,
 * equality, hashing and range removal walk through iterators, which in turn call back into those
 * indexed methods. An iterator keeps its next position in cursor_, the index it last returned in
 * lastRet_, and a copy of modCount_ taken when it was made. It checks that copy before changing
 * the list and refreshes it afterwards, so its own changes pass while those made elsewhere throw.
 * Iterators come from new and belong to the caller, hence the unique_ptr around each use.
 */
#include "foundation/AbstractList.h"

#include <cstdint>
#include <memory>

#include "foundation/CollectionDefaults.h"
#include "foundation/Exceptions.h"

namespace {

// Runs f; an index error inside it becomes "no such element" with `text`.
template <class F>
auto wrapped(const char* text, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (IndexOutOfBoundsException* e) {
        // The caught exception is a heap object owned by this handler, so it is freed before
        // another takes its place.
        delete e;
        throw new NoSuchElementException(text);
    }
}

}  // namespace

void AbstractList::clear() {
    removeRange(0, size());
}

bool AbstractList::isEmpty() const {
    return size() == 0;
}

bool AbstractList::contains(const Object* o) const {
    return AbstractCollection::contains(o);
}

bool AbstractList::remove(const Object* o) {
    return AbstractCollection::remove(o);
}

Iterator* AbstractList::iterator() const {
    return new Itr(this);
}

bool AbstractList::add(Object* o) {
    add(size(), o);
    return true;
}

bool AbstractList::equals(const Object* o) const {
    if (o == static_cast<const Object*>(this)) {
        return true;
    }
    // A null o or an object that is no List casts to null and compares unequal.
    const List* other = dynamic_cast<const List*>(o);
    if (other == nullptr || other->size() != size()) {
        return false;
    }
    const std::unique_ptr<ListIterator> mine(listIterator());
    const std::unique_ptr<ListIterator> theirs(other->listIterator());
    while (mine->hasNext() && theirs->hasNext()) {
        const Object* e1 = mine->next();
        const Object* e2 = theirs->next();
        // A null element equals only another null, and equals is never called on one.
        if (!(e1 == nullptr ? e2 == nullptr : e1->equals(e2))) {
            return false;
        }
    }
    return true;
}

int AbstractList::hashCode() const {
    // Unsigned arithmetic lets the hash wrap on overflow, which is undefined for int. Element
    // hashes 1 and 2 give 31 * 1 + 1 = 32, then 31 * 32 + 2 = 994, so order counts; an empty list
    // gives 1.
    std::uint32_t h = 1;
    const std::unique_ptr<Iterator> it(iterator());
    while (it->hasNext()) {
        const Object* e = it->next();
        h = 31 * h + static_cast<std::uint32_t>(e == nullptr ? 0 : e->hashCode());
    }
    return static_cast<int>(h);
}

bool AbstractList::addAll(int index, const Collection* c) {
    bool changed = false;
    const std::unique_ptr<Iterator> it(c->iterator());
    while (it->hasNext()) {
        // Stepping index after each insertion keeps c's order: x and y added at 2 land at 2 and 3.
        add(index++, it->next());
        changed = true;
    }
    return changed;
}

void AbstractList::add(int, Object*) {
    throw new RuntimeException("AbstractList::add: unsupported operation");
}

Object* AbstractList::set(int, Object*) {
    throw new RuntimeException("AbstractList::set: unsupported operation");
}

Object* AbstractList::remove(int) {
    throw new RuntimeException("AbstractList::remove: unsupported operation");
}

int AbstractList::indexOf(const Object* o) const {
    const std::unique_ptr<ListIterator> it(listIterator());
    while (it->hasNext()) {
        if (collections::matches(o, it->next())) {
            // next has already moved past the match, so its index is the one before the cursor.
            return it->previousIndex();
        }
    }
    return -1;
}

int AbstractList::lastIndexOf(const Object* o) const {
    const std::unique_ptr<ListIterator> it(listIterator(size()));
    while (it->hasPrevious()) {
        if (collections::matches(o, it->previous())) {
            // previous leaves the cursor on the match itself, so here nextIndex names it.
            return it->nextIndex();
        }
    }
    return -1;
}

ListIterator* AbstractList::listIterator() const {
    return listIterator(0);
}

ListIterator* AbstractList::listIterator(int index) const {
    // An index equal to size() is valid: it puts the cursor after the last element, where
    // lastIndexOf starts and an append happens.
    if (index < 0 || index > size()) {
        throw new IndexOutOfBoundsException("AbstractList::listIterator");
    }
    return new ListItr(this, index);
}

void AbstractList::removeRange(int from, int to) {
    if (to <= from) {
        return;
    }
    const std::unique_ptr<ListIterator> it(listIterator(from));
    // i only counts the removals. Each remove pulls the cursor back onto the gap, so taking 1 to 3
    // out of a, b, c, d removes b and then c, both at index 1.
    for (int i = from; i < to; ++i) {
        it->next();
        it->remove();
    }
}

void AbstractList::checkRange(int index) const {
    if (index < 0 || index >= size()) {
        throw new IndexOutOfBoundsException("AbstractList::checkRange");
    }
}

// A list iterator is a handle on its list and may change it, however the
// list was reached.
AbstractList::Itr::Itr(const AbstractList* list)
    : list_(const_cast<AbstractList*>(list)), expectedModCount_(list->modCount_) {}

bool AbstractList::Itr::hasNext() const {
    return cursor_ != list_->size();
}

void AbstractList::Itr::checkForComodification() const {
    if (list_->modCount_ != expectedModCount_) {
        throw new RuntimeException("AbstractList::Iterator: concurrent modification");
    }
}

Object* AbstractList::Itr::next() {
    // The read comes before the change check, so running past the end reports "no such element"
    // even when the list has also changed. cursor_ and lastRet_ move only once both steps succeed.
    Object* e = wrapped("AbstractList::Iterator::next", [&] { return list_->get(cursor_); });
    checkForComodification();
    lastRet_ = cursor_++;
    return e;
}

void AbstractList::Itr::remove() {
    if (lastRet_ == -1) {
        throw new IllegalStateException("AbstractList::Iterator::remove");
    }
    checkForComodification();
    wrapped("AbstractList::Iterator::remove", [&] { return list_->remove(lastRet_); });
    // After next, lastRet_ lies one below the cursor, and the removal shifts the following
    // elements down, so the cursor follows. After previous the two are equal and the cursor
    // already stands on the successor.
    if (lastRet_ < cursor_) {
        --cursor_;
    }
    // Forgetting the index makes a second remove or set throw until the iterator moves again.
    lastRet_ = -1;
    expectedModCount_ = list_->modCount_;
}

AbstractList::ListItr::ListItr(const AbstractList* list, int index) : Itr(list) {
    cursor_ = index;
}

bool AbstractList::ListItr::hasPrevious() const {
    return cursor_ != 0;
}

Object* AbstractList::ListItr::previous() {
    // The cursor_ steps back before the read and stays there when it fails.
    --cursor_;
    Object* e =
        wrapped("AbstractList::ListIterator::previous", [&] { return list_->get(cursor_); });
    checkForComodification();
    // Both now name the element just returned, which is how remove tells a backward step from a
    // forward one.
    lastRet_ = cursor_;
    return e;
}

void AbstractList::ListItr::set(Object* o) {
    if (lastRet_ == -1) {
        throw new IllegalStateException("AbstractList::ListIterator::set");
    }
    checkForComodification();
    wrapped("AbstractList::ListIterator::set", [&] { return list_->set(lastRet_, o); });
    expectedModCount_ = list_->modCount_;
}

void AbstractList::ListItr::add(Object* o) {
    checkForComodification();
    // The new element goes in at the old cursor and the cursor ends up behind it, so next still
    // returns what it would have returned before.
    const int i = cursor_++;
    wrapped("AbstractList::ListIterator::add", [&] {
        list_->add(i, o);
        return 0;
    });
    lastRet_ = -1;
    expectedModCount_ = list_->modCount_;
}

int AbstractList::ListItr::nextIndex() const {
    return cursor_;
}

int AbstractList::ListItr::previousIndex() const {
    return cursor_ - 1;
}

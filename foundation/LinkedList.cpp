/*
 * Keeps elements in a ring of entries closed by header_, so an empty list is the header linked to
 * itself and list ends need no null checks. Single insertions pass through addBefore and single
 * removals through removeEntry, which keep size_ and modCount_ in step; addAll and clear relink on
 * their own. A ListItr steps along the same entries and compares modCount_ with its own count, so
 * a structural change made elsewhere makes its next step throw.
 */
#include "foundation/LinkedList.h"

#include <memory>

#include "foundation/CollectionDefaults.h"
#include "foundation/Exceptions.h"

LinkedList::LinkedList() : header_(nullptr, &header_, &header_) {}

LinkedList::LinkedList(const Collection* c) : LinkedList() {
    addAll(c);
}

// Once the delegated constructor is done, the destructor runs if a later allocation throws, so
// entries already copied are freed.
LinkedList::LinkedList(const LinkedList& other) : LinkedList() {
    for (const Entry* e = other.header_.next; e != &other.header_; e = e->next) {
        addBefore(e->element, &header_);
    }
}

LinkedList::~LinkedList() {
    clear();
}

void LinkedList::clear() {
    ++modCount_;
    Entry* e = header_.next;
    while (e != &header_) {
        // Read before e is deleted.
        Entry* next = e->next;
        delete e;
        e = next;
    }
    size_ = 0;
    header_.next = header_.previous = &header_;
}

bool LinkedList::contains(const Object* o) const {
    return indexOf(o) != -1;
}

bool LinkedList::add(Object* o) {
    addBefore(o, &header_);
    return true;
}

bool LinkedList::remove(const Object* o) {
    for (Entry* e = header_.next; e != &header_; e = e->next) {
        if (collections::matches(o, e->element)) {
            // The return must follow at once: e is deleted here, so the loop could not step on
            // from it.
            removeEntry(e);
            return true;
        }
    }
    return false;
}

bool LinkedList::addAll(const Collection* c) {
    return addAll(size_, c);
}

bool LinkedList::addAll(int index, const Collection* c) {
    const int numNew = c->size();
    // An empty collection returns before the index is looked at and leaves iterators valid.
    if (numNew == 0) {
        return false;
    }
    ++modCount_;
    // The new entries are chained between these two. Putting x, y at index 1 of a, b takes b as
    // successor and a as predecessor, giving a, x, y, b.
    Entry* successor = index == size_ ? &header_ : entry(index);
    Entry* predecessor = successor->previous;
    const std::unique_ptr<Iterator> it(c->iterator());
    for (int i = 0; i < numNew; ++i) {
        Entry* e = new Entry(it->next(), successor, predecessor);
        predecessor->next = e;
        predecessor = e;
    }
    // The backward link is closed once, after the last new entry is known.
    successor->previous = predecessor;
    size_ += numNew;
    return true;
}

void LinkedList::addFirst(Object* o) {
    // In an empty list header_.next is the header itself, so this also serves the first element.
    addBefore(o, header_.next);
}

void LinkedList::addLast(Object* o) {
    addBefore(o, &header_);
}

Object* LinkedList::getFirst() const {
    if (size_ == 0) {
        throw new NoSuchElementException("LinkedList::getFirst");
    }
    return header_.next->element;
}

Object* LinkedList::getLast() const {
    if (size_ == 0) {
        throw new NoSuchElementException("LinkedList::getLast");
    }
    return header_.previous->element;
}

Object* LinkedList::removeFirst() {
    // An empty list yields the header here, which removeEntry refuses with NoSuchElementException.
    Object* first = header_.next->element;
    removeEntry(header_.next);
    return first;
}

Object* LinkedList::removeLast() {
    Object* last = header_.previous->element;
    removeEntry(header_.previous);
    return last;
}

Object** LinkedList::toArray() const {
    Object** result = new Object*[size_];
    int i = 0;
    for (const Entry* e = header_.next; e != &header_; e = e->next) {
        result[i++] = e->element;
    }
    return result;
}

void LinkedList::add(int index, Object* o) {
    addBefore(o, index == size_ ? &header_ : entry(index));
}

int LinkedList::indexOf(const Object* o) const {
    int index = 0;
    for (const Entry* e = header_.next; e != &header_; e = e->next, ++index) {
        if (collections::matches(o, e->element)) {
            return index;
        }
    }
    return -1;
}

int LinkedList::lastIndexOf(const Object* o) const {
    int index = size_ - 1;
    for (const Entry* e = header_.previous; e != &header_; e = e->previous, --index) {
        if (collections::matches(o, e->element)) {
            return index;
        }
    }
    return -1;
}

Object* LinkedList::set(int index, Object* o) {
    Entry* e = entry(index);
    Object* old = e->element;
    // No structural change, so modCount_ stays and iterators go on.
    e->element = o;
    return old;
}

Object* LinkedList::get(int index) const {
    return entry(index)->element;
}

Object* LinkedList::remove(int index) {
    Entry* e = entry(index);
    Object* element = e->element;
    removeEntry(e);
    return element;
}

ListIterator* LinkedList::listIterator() const {
    return new ListItr(this, 0);
}

ListIterator* LinkedList::listIterator(int index) const {
    return new ListItr(this, index);
}

Object* LinkedList::clone() const {
    return new LinkedList(*this);
}

LinkedList::Entry* LinkedList::entry(int index) const {
    checkRange(index);
    // Walks from the nearer end.
    Entry* e = const_cast<Entry*>(&header_);
    // With 5 entries, index 1 takes two steps forward from the header and index 3 two steps back.
    if (index < (size_ >> 1)) {
        for (int i = 0; i <= index; ++i) {
            e = e->next;
        }
    } else {
        for (int i = size_; i > index; --i) {
            e = e->previous;
        }
    }
    return e;
}

LinkedList::Entry* LinkedList::addBefore(Object* o, Entry* e) {
    // The new entry has both links before its neighbours point to it, and a failing allocation
    // changes nothing.
    Entry* added = new Entry(o, e, e->previous);
    added->previous->next = added;
    added->next->previous = added;
    ++size_;
    ++modCount_;
    return added;
}

void LinkedList::removeEntry(Entry* e) {
    // The header turns up here for an empty list or an iterator with no last element; it is a
    // member, so it must not be deleted.
    if (e == &header_) {
        throw new NoSuchElementException("LinkedList::remove");
    }
    e->previous->next = e->next;
    e->next->previous = e->previous;
    --size_;
    ++modCount_;
    delete e;
}

// A list iterator is a handle on its list and may change it, however the
// list was reached.
LinkedList::ListItr::ListItr(const LinkedList* list, int index)
    : list_(const_cast<LinkedList*>(list)) {
    // size_ is allowed: it is the place after the last element, where next_ is the header.
    if (index < 0 || index > list_->size_) {
        throw new IndexOutOfBoundsException("LinkedList::ListIterator<init>");
    }
    lastReturned_ = &list_->header_;
    expectedModCount_ = list_->modCount_;
    if (index < (list_->size_ >> 1)) {
        next_ = list_->header_.next;
        for (nextIndex_ = 0; nextIndex_ < index; ++nextIndex_) {
            next_ = next_->next;
        }
    } else {
        next_ = &list_->header_;
        for (nextIndex_ = list_->size_; nextIndex_ > index; --nextIndex_) {
            next_ = next_->previous;
        }
    }
}

void LinkedList::ListItr::checkForComodification() const {
    if (list_->modCount_ != expectedModCount_) {
        throw new RuntimeException("LinkedList::ListIterator: concurrent modification");
    }
}

bool LinkedList::ListItr::hasNext() const {
    return nextIndex_ != list_->size_;
}

Object* LinkedList::ListItr::next() {
    checkForComodification();
    if (nextIndex_ == list_->size_) {
        throw new NoSuchElementException("LinkedList::ListIterator::next");
    }
    lastReturned_ = next_;
    next_ = next_->next;
    ++nextIndex_;
    return lastReturned_->element;
}

bool LinkedList::ListItr::hasPrevious() const {
    return nextIndex_ != 0;
}

Object* LinkedList::ListItr::previous() {
    checkForComodification();
    if (nextIndex_ == 0) {
        throw new NoSuchElementException("LinkedList::ListIterator::previous");
    }
    // Both name the same entry after a backward step, which is how remove tells the direction.
    next_ = lastReturned_ = next_->previous;
    --nextIndex_;
    return lastReturned_->element;
}

void LinkedList::ListItr::remove() {
    // Checked first: after a change behind the iterator, lastReturned_ may be gone.
    checkForComodification();
    Entry* following = lastReturned_->next;
    list_->removeEntry(lastReturned_);
    // After previous, the removed entry was also the next one, so next_ moves on and the index
    // stays. After next, the index drops: with a, b, c and b just returned it goes from 2 to 1.
    if (next_ == lastReturned_) {
        next_ = following;
    } else {
        --nextIndex_;
    }
    lastReturned_ = &list_->header_;
    // Follows the change removeEntry counted, or this iterator's next call would throw.
    ++expectedModCount_;
}

void LinkedList::ListItr::set(Object* o) {
    if (lastReturned_ == &list_->header_) {
        throw new IllegalStateException("LinkedList::ListIterator::set");
    }
    checkForComodification();
    lastReturned_->element = o;
}

void LinkedList::ListItr::add(Object* o) {
    checkForComodification();
    // Makes set and remove refuse until the next step. Afterwards next still gives the same
    // element, and previous the added one.
    lastReturned_ = &list_->header_;
    list_->addBefore(o, next_);
    ++nextIndex_;
    ++expectedModCount_;
}

int LinkedList::ListItr::nextIndex() const {
    return nextIndex_;
}

int LinkedList::ListItr::previousIndex() const {
    return nextIndex_ - 1;
}

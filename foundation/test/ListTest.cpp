/*
 * Checks the shared algorithms of AbstractList on the small ArrayList, then LinkedList with its
 * own links and iterator. Elements are borrowed from the fixtures, so lists are compared by
 * pointer to show which object sits where. Both iterator kinds keep a cursor, the element returned
 * last, and the list's modification count at their last agreed state; the tests walk through these
 * states and check the exact exception for each wrong step. Lookups use equal but separate
 * Integers where equality by value matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "foundation/Integer.h"
#include "foundation/LinkedList.h"
#include "foundation/test/Fixtures.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

class AbstractListTest : public ::testing::Test {
protected:
    // Declared before the list because members are built in this order and the list takes their
    // addresses.
    Integer a{1}, b{2}, c{3};
    ArrayList list{&a, &b, &c};
};

TEST_F(AbstractListTest, HashAndEquality) {
    ArrayList empty{};
    // The hash starts at 1 and each element turns h into 31 * h plus its own hash, with null
    // counting as 0. One null gives 31. For 1, 2, 3 the steps are 32, 994 and 30817.
    EXPECT_EQ(1, empty.hashCode());
    // The braces choose the initializer list, so this is one null element and not an empty list.
    ArrayList oneNull{nullptr};
    EXPECT_EQ(31, oneNull.hashCode());
    EXPECT_EQ(((31 + 1) * 31 + 2) * 31 + 3, list.hashCode());

    Integer a2(1), b2(2), c2(3);
    ArrayList same{&a2, &b2, &c2};
    // Two lists are equal when they hold equal elements in the same order, whatever class they
    // are, so this is compared from both sides.
    LinkedList linked;
    linked.add(&a2);
    linked.add(&b2);
    linked.add(&c2);
    ArrayList shorter{&a, &b};
    ArrayList withNull{&a, nullptr, &c};
    ArrayList withNullToo{&a2, nullptr, &c2};
    // Holds the very same elements but is not a list, which is enough to be unequal.
    Bag notAList{&a, &b, &c};
    EXPECT_TRUE(list.equals(&list));
    EXPECT_TRUE(list.equals(&same));
    EXPECT_TRUE(list.equals(&linked));
    EXPECT_TRUE(linked.equals(&list));
    EXPECT_TRUE(withNull.equals(&withNullToo));
    // Null equals only null. Both directions are tried because either side may be the one holding
    // the null when elements are compared.
    EXPECT_FALSE(list.equals(&withNull));
    EXPECT_FALSE(withNull.equals(&list));
    EXPECT_FALSE(list.equals(&shorter));
    EXPECT_FALSE(list.equals(&notAList));
    EXPECT_FALSE(list.equals(nullptr));
}

TEST_F(AbstractListTest, IndexSearchesMatchNullElements) {
    ArrayList withNulls{nullptr, &a, nullptr, &b};
    EXPECT_EQ(0, withNulls.indexOf(nullptr));
    EXPECT_EQ(2, withNulls.lastIndexOf(nullptr));
    // A separate object from b, so the search has to use equals; null elements ahead of it must
    // not get in the way.
    const Integer two(2);
    EXPECT_EQ(3, withNulls.indexOf(&two));
    EXPECT_EQ(3, withNulls.lastIndexOf(&two));
    EXPECT_EQ(-1, list.indexOf(nullptr));
    EXPECT_EQ(-1, list.lastIndexOf(nullptr));
}

TEST_F(AbstractListTest, ListIteratorRange) {
    // An index equal to the size is valid and places the cursor behind the last element, ready for
    // previous. One more is out of range.
    const std::unique_ptr<ListIterator> atEnd(list.listIterator(3));
    EXPECT_FALSE(atEnd->hasNext());
    EXPECT_EQ(&c, atEnd->previous());
    EXPECT_EQ("IndexOutOfBoundsException {message: AbstractList::listIterator}",
              thrown([&] { list.listIterator(4); }));
    EXPECT_EQ("IndexOutOfBoundsException {message: AbstractList::listIterator}",
              thrown([&] { list.listIterator(-1); }));
}

TEST_F(AbstractListTest, IteratorRemove) {
    const std::unique_ptr<Iterator> it(list.iterator());
    // remove needs an element returned by next and uses it up, so it fails both before the first
    // next and when called twice in a row.
    EXPECT_EQ("IllegalStateException {message: AbstractList::Iterator::remove}",
              thrown([&] { it->remove(); }));
    EXPECT_EQ(&a, it->next());
    it->remove();
    EXPECT_EQ("IllegalStateException {message: AbstractList::Iterator::remove}",
              thrown([&] { it->remove(); }));
    // After the removal the cursor has stepped back by one, otherwise b would be skipped.
    EXPECT_EQ(&b, it->next());
    EXPECT_EQ(&c, it->next());
    EXPECT_EQ("NoSuchElementException {message: AbstractList::Iterator::next}",
              thrown([&] { it->next(); }));
    EXPECT_EQ((std::vector<Object*>{&b, &c}), list.items);
}

TEST_F(AbstractListTest, PreviousBeforeTheStartLeavesTheCursorAtMinusOne) {
    const std::unique_ptr<ListIterator> it(list.listIterator());
    EXPECT_EQ("NoSuchElementException {message: AbstractList::ListIterator::previous}",
              thrown([&] { it->previous(); }));
    EXPECT_EQ(-1, it->nextIndex());
    EXPECT_TRUE(it->hasPrevious());
}

TEST_F(AbstractListTest, ListIteratorSetAndAdd) {
    Integer x(9), y(8);
    const std::unique_ptr<ListIterator> it(list.listIterator(1));
    // A fresh iterator has returned nothing yet, so there is no element to replace.
    EXPECT_EQ("IllegalStateException {message: AbstractList::ListIterator::set}",
              thrown([&] { it->set(&x); }));
    EXPECT_EQ(&b, it->next());
    it->set(&x);
    // set may be repeated, as it does not use up the element returned last.
    it->set(&y);
    EXPECT_EQ((std::vector<Object*>{&a, &y, &c}), list.items);
    // next left the cursor at 2, so x goes in at index 2 and the cursor moves behind it to 3. add
    // also forgets the element returned last, and that is why the following set fails.
    it->add(&x);
    EXPECT_EQ(3, it->nextIndex());
    EXPECT_EQ("IllegalStateException {message: AbstractList::ListIterator::set}",
              thrown([&] { it->set(&x); }));
    EXPECT_EQ((std::vector<Object*>{&a, &y, &x, &c}), list.items);
    // previous returns x and leaves the cursor at 2, in front of it. Removing x then keeps the
    // cursor at 2, unlike a remove after next.
    EXPECT_EQ(&x, it->previous());
    it->remove();
    EXPECT_EQ((std::vector<Object*>{&a, &y, &c}), list.items);
    EXPECT_EQ(2, it->nextIndex());
}

TEST_F(AbstractListTest, ChangesBehindTheIteratorFailFast) {
    struct Case {
        const char* what;
        std::function<void(ListIterator&)> use;
        std::string thrown;
    } cases[] = {
        {"next", [](ListIterator& it) { it.next(); },
         "RuntimeException {message: AbstractList::Iterator: concurrent modification}"},
        {"previous", [](ListIterator& it) { it.previous(); },
         "RuntimeException {message: AbstractList::Iterator: concurrent modification}"},
        {"remove", [](ListIterator& it) { it.remove(); },
         "RuntimeException {message: AbstractList::Iterator: concurrent modification}"},
        {"set", [](ListIterator& it) { it.set(nullptr); },
         "RuntimeException {message: AbstractList::Iterator: concurrent modification}"},
        {"add", [](ListIterator& it) { it.add(nullptr); },
         "RuntimeException {message: AbstractList::Iterator: concurrent modification}"},
    };
    for (const Case& kase : cases) {
        ArrayList l{&a, &b, &c};
        // The next below makes b the element returned last, with neighbours on both sides. Each of
        // the five calls would therefore succeed, and only the count raised by touch makes it
        // fail.
        const std::unique_ptr<ListIterator> it(l.listIterator(1));
        it->next();
        l.touch();
        EXPECT_EQ(kase.thrown, thrown([&] { kase.use(*it); })) << kase.what;
    }
    // The read comes first: past the end the missing element is reported.
    const std::unique_ptr<Iterator> it(list.iterator());
    // All three go, so that even index 0, where the iterator stands, is out of range.
    list.remove(0);
    list.remove(0);
    list.remove(0);
    EXPECT_EQ("NoSuchElementException {message: AbstractList::Iterator::next}",
              thrown([&] { it->next(); }));
}

TEST_F(AbstractListTest, UnsupportedChangesAndAddAll) {
    // Overrides only what AbstractList requires, which leaves the base's own add, set and remove
    // in place.
    class ReadOnly : public AbstractList {
    public:
        int size() const override { return 1; }
        Object* get(int) const override { return nullptr; }
    } readOnly;
    EXPECT_EQ("RuntimeException {message: AbstractList::add: unsupported operation}",
              thrown([&] { readOnly.add(&a); }));
    EXPECT_EQ("RuntimeException {message: AbstractList::set: unsupported operation}",
              thrown([&] { readOnly.set(0, &a); }));
    EXPECT_EQ("RuntimeException {message: AbstractList::remove: unsupported operation}",
              thrown([&] { readOnly.remove(0); }));
    // The iterator reports a failed change inside the list as a missing element only for index
    // errors.
    const std::unique_ptr<ListIterator> it(readOnly.listIterator());
    EXPECT_EQ("RuntimeException {message: AbstractList::add: unsupported operation}",
              thrown([&] { it->add(&a); }));

    Bag empty;
    // Returns whether the list changed, so an empty source gives false.
    EXPECT_FALSE(list.addAll(1, &empty));
    Integer x(7), y(8);
    Bag two{&x, &y};
    EXPECT_TRUE(list.addAll(1, &two));
    // The source goes in front of the element formerly at index 1 and keeps its own order.
    EXPECT_EQ((std::vector<Object*>{&a, &x, &y, &b, &c}), list.items);
    EXPECT_EQ("NoSuchElementException {message: AbstractList::ListIterator::add}", [&] {
        // The iterator stands behind the fifth element. Emptying items directly does not touch
        // modCount_, so the change check finds nothing; the list's add then rejects index 5, and
        // the iterator turns that index error into a missing element.
        const std::unique_ptr<ListIterator> stale(list.listIterator(5));
        list.items.clear();
        return thrown([&] { stale->add(&x); });
    }());
    list.clear();
    EXPECT_TRUE(list.isEmpty());
}

// A ListItr holds two Iterator bases; each conversion names its path, and
// both paths drive the same cursor.
TEST_F(AbstractListTest, ListItrConvertsThroughEitherBase) {
    std::unique_ptr<AbstractList::ListItr> it(new AbstractList::ListItr(&list, 0));
    // ListItr inherits Iterator twice, through ListIterator and through Itr, and a direct
    // conversion would be ambiguous. The two pointers differ in address although they belong to
    // one object.
    Iterator* viaListIterator = static_cast<ListIterator*>(it.get());
    Iterator* viaItr = static_cast<AbstractList::Itr*>(it.get());
    EXPECT_NE(static_cast<void*>(viaListIterator), static_cast<void*>(viaItr));
    EXPECT_EQ(&a, viaListIterator->next());
    // Continues with b, not a, since both paths move the same cursor. The remove through this path
    // likewise shows in nextIndex.
    EXPECT_EQ(&b, viaItr->next());
    EXPECT_EQ(2, it->nextIndex());
    viaItr->remove();
    EXPECT_EQ(1, it->nextIndex());
    // Unlike Iterator, Object is reached without naming a path, and the dynamic cast leads back to
    // the same object.
    const Object* asObject = it.get();
    EXPECT_EQ("AbstractList::ListItr", text(asObject->getClassName()));
    EXPECT_EQ(it.get(), dynamic_cast<const AbstractList::ListItr*>(asObject));
    // Deleting through the ListIterator path destroys the whole iterator.
    delete static_cast<ListIterator*>(it.release());
}

class LinkedListTest : public ::testing::Test {
protected:
    void fill(LinkedList& l) {
        l.add(&a);
        l.add(&b);
        l.add(&c);
    }
    // Reads the list through toArray. The unique_ptr frees the array itself and not the elements,
    // which the list only borrows.
    std::vector<Object*> elements(const LinkedList& l) {
        std::unique_ptr<Object*[]> array(l.toArray());
        return std::vector<Object*>(array.get(), array.get() + l.size());
    }

    Integer a{1}, b{2}, c{3};
};

TEST_F(LinkedListTest, EndsAndIndexes) {
    LinkedList list;
    EXPECT_EQ("NoSuchElementException {message: LinkedList::getFirst}",
              thrown([&] { list.getFirst(); }));
    EXPECT_EQ("NoSuchElementException {message: LinkedList::getLast}",
              thrown([&] { list.getLast(); }));
    // Both ends share the text of the general remove, so the message does not tell which end was
    // asked for.
    EXPECT_EQ("NoSuchElementException {message: LinkedList::remove}",
              thrown([&] { list.removeFirst(); }));
    EXPECT_EQ("NoSuchElementException {message: LinkedList::remove}",
              thrown([&] { list.removeLast(); }));
    EXPECT_TRUE(elements(list).empty());
    // Index 0 is valid in an empty list, since an index equal to the size means append.
    list.add(0, &b);
    list.addFirst(&a);
    list.addLast(&c);
    EXPECT_EQ((std::vector<Object*>{&a, &b, &c}), elements(list));
    EXPECT_EQ(&a, list.getFirst());
    EXPECT_EQ(&c, list.getLast());
    EXPECT_EQ(&b, list.get(1));
    // set returns the element it replaces. The list now holds a, c, c, and the next removals take
    // the middle, the first and the last.
    EXPECT_EQ(&b, list.set(1, &c));
    EXPECT_EQ(&c, list.get(1));
    EXPECT_EQ(&c, list.remove(1));
    EXPECT_EQ(&a, list.removeFirst());
    EXPECT_EQ(&c, list.removeLast());
    EXPECT_TRUE(list.isEmpty());
    // A list that was emptied from both ends must link a new element just like a fresh one.
    list.add(&b);
    EXPECT_EQ(&b, list.get(0));

    const std::string range = "IndexOutOfBoundsException {message: AbstractList::checkRange}";
    EXPECT_EQ(range, thrown([&] { list.get(1); }));
    EXPECT_EQ(range, thrown([&] { list.get(-1); }));
    EXPECT_EQ(range, thrown([&] { list.set(1, &a); }));
    EXPECT_EQ(range, thrown([&] { list.remove(1); }));
    // With one element, add refuses index 2 but accepts index 1 further down, whereas get, set and
    // remove refuse 1 already.
    EXPECT_EQ(range, thrown([&] { list.add(2, &a); }));
    list.add(1, &c);
    EXPECT_EQ((std::vector<Object*>{&b, &c}), elements(list));
}

TEST_F(LinkedListTest, EntryWalksFromTheNearerEndOfALongList) {
    std::vector<std::unique_ptr<Integer>> values;
    LinkedList list;
    for (int i = 0; i < 101; ++i) {
        values.push_back(std::make_unique<Integer>(i));
        list.add(values.back().get());
    }
    // With 101 elements index 50 is the middle, so 49 and 51 are reached from different ends. A
    // walk that is off by one from either end returns a neighbour.
    for (int i : {0, 1, 49, 50, 51, 99, 100}) {
        EXPECT_EQ(values[static_cast<std::size_t>(i)].get(), list.get(i)) << i;
        // The iterator finds its start position by index as well, so it is checked at the same
        // places.
        const std::unique_ptr<ListIterator> it(list.listIterator(i));
        EXPECT_EQ(i, it->nextIndex());
        EXPECT_EQ(values[static_cast<std::size_t>(i)].get(), it->next()) << i;
    }
}

TEST_F(LinkedListTest, RemoveByValue) {
    LinkedList list;
    fill(list);
    list.add(nullptr);
    list.add(&a);
    const Integer one(1);
    EXPECT_TRUE(list.contains(&one));
    // The list is a, b, c, null, a, so the last match is at index 4.
    EXPECT_EQ(4, list.lastIndexOf(&one));
    // A pointer argument selects removal by value, not by index. Only the first match goes and the
    // second a stays.
    EXPECT_TRUE(list.remove(&one));
    EXPECT_EQ((std::vector<Object*>{&b, &c, nullptr, &a}), elements(list));
    // nullptr converts to a pointer but not to an int, so this too removes by value. The only null
    // is gone afterwards, and the same call then returns false.
    EXPECT_TRUE(list.remove(nullptr));
    EXPECT_EQ((std::vector<Object*>{&b, &c, &a}), elements(list));
    EXPECT_FALSE(list.remove(nullptr));
    const Integer nine(9);
    EXPECT_FALSE(list.remove(&nine));
    EXPECT_FALSE(list.contains(&nine));
    EXPECT_EQ("[2, 3, 1]", text(list.toString()));
}

TEST_F(LinkedListTest, ListIteratorWalksAndChanges) {
    LinkedList list;
    fill(list);
    const std::unique_ptr<ListIterator> end(list.listIterator(3));
    EXPECT_FALSE(end->hasNext());
    // Moves the cursor from 3 to 2, in front of c.
    EXPECT_EQ(&c, end->previous());
    // previous then remove: the element just returned goes, the index stays.
    end->remove();
    EXPECT_EQ(2, end->nextIndex());
    EXPECT_EQ((std::vector<Object*>{&a, &b}), elements(list));
    // next then remove: the index steps back.
    const std::unique_ptr<ListIterator> it(list.listIterator());
    EXPECT_EQ(&a, it->next());
    it->remove();
    EXPECT_EQ(0, it->nextIndex());
    // Here the linked iterator differs from the one in AbstractList: remove without a returned
    // element reports a missing element, while set reports an illegal state.
    EXPECT_EQ("NoSuchElementException {message: LinkedList::remove}",
              thrown([&] { it->remove(); }));
    EXPECT_EQ("IllegalStateException {message: LinkedList::ListIterator::set}",
              thrown([&] { it->set(&c); }));
    // a has been removed and the cursor is at 0, so c goes in front of b and the index becomes 1.
    it->add(&c);
    EXPECT_EQ(1, it->nextIndex());
    EXPECT_EQ(&b, it->next());
    // Replaces b, the element returned last, and leaves the list as c, a.
    it->set(&a);
    EXPECT_EQ((std::vector<Object*>{&c, &a}), elements(list));
    EXPECT_EQ("NoSuchElementException {message: LinkedList::ListIterator::next}",
              thrown([&] { it->next(); }));
    const std::unique_ptr<ListIterator> start(list.listIterator());
    EXPECT_EQ("NoSuchElementException {message: LinkedList::ListIterator::previous}",
              thrown([&] { start->previous(); }));
    // The list has two elements now, so 3 is the first index that is refused.
    EXPECT_EQ("IndexOutOfBoundsException {message: LinkedList::ListIterator<init>}",
              thrown([&] { list.listIterator(3); }));
    EXPECT_EQ("IndexOutOfBoundsException {message: LinkedList::ListIterator<init>}",
              thrown([&] { list.listIterator(-1); }));
}

TEST_F(LinkedListTest, StaleIteratorsFailBeforeTouchingTheList) {
    const std::string stale =
        "RuntimeException {message: LinkedList::ListIterator: concurrent modification}";
    struct Case {
        const char* what;
        std::function<void(ListIterator&)> use;
    } cases[] = {
        {"next", [](ListIterator& it) { it.next(); }},
        {"previous", [](ListIterator& it) { it.previous(); }},
        {"remove", [](ListIterator& it) { it.remove(); }},
        {"set", [](ListIterator& it) { it.set(nullptr); }},
        {"add", [](ListIterator& it) { it.add(nullptr); }},
    };
    // Each call gets a new list and an iterator that has already returned a, so that it holds on
    // to an entry. The count must be compared before that entry is followed, because its memory is
    // gone.
    for (const Case& kase : cases) {
        LinkedList list;
        fill(list);
        const std::unique_ptr<ListIterator> it(list.listIterator());
        it->next();
        // The entry the iterator returned is freed behind its back.
        list.removeFirst();
        EXPECT_EQ(stale, thrown([&] { kase.use(*it); })) << kase.what;
        // The failed call must not have changed the list either, which matters most for remove,
        // set and add.
        EXPECT_EQ((std::vector<Object*>{&b, &c}), elements(list)) << kase.what;
    }
    // clear counts as a change even on an empty list.
    LinkedList empty;
    const std::unique_ptr<ListIterator> it(empty.listIterator());
    empty.clear();
    EXPECT_EQ(stale, thrown([&] { it->next(); }));
    // The index-based iterator of the list fails the same way.
    LinkedList list;
    fill(list);
    // Unlike listIterator, this one comes from AbstractList and works by index. Any LinkedList
    // method that changes the structure must therefore raise the shared count as well.
    const std::unique_ptr<Iterator> indexed(list.iterator());
    list.addFirst(&c);
    EXPECT_EQ("RuntimeException {message: AbstractList::Iterator: concurrent modification}",
              thrown([&] { indexed->next(); }));
}

TEST_F(LinkedListTest, AddAllInsertsInOrder) {
    LinkedList list;
    fill(list);
    Integer x(7), y(8);
    Bag two{&x, &y};
    EXPECT_TRUE(list.addAll(1, &two));
    EXPECT_EQ((std::vector<Object*>{&a, &x, &y, &b, &c}), elements(list));
    // Without an index the elements go to the end. The list is then a, x, y, b, c, x, y, with the
    // second x at index 5.
    EXPECT_TRUE(list.addAll(&two));
    EXPECT_EQ(7, list.size());
    EXPECT_EQ(&y, list.getLast());
    EXPECT_EQ(&x, list.get(5));

    // An empty collection changes nothing, not even the modification count.
    const std::unique_ptr<ListIterator> it(list.listIterator());
    Bag empty;
    EXPECT_FALSE(list.addAll(2, &empty));
    // This next would throw if the empty addAll had counted as a change.
    EXPECT_EQ(&a, it->next());
    EXPECT_EQ("IndexOutOfBoundsException {message: AbstractList::checkRange}",
              thrown([&] { list.addAll(9, &two); }));
    // An index out of range leaves the list as it was.
    EXPECT_EQ(7, list.size());

    LinkedList fromCollection(&two);
    EXPECT_EQ((std::vector<Object*>{&x, &y}), elements(fromCollection));
}

// The inserted elements are read before the links change, so a list can be
// inserted into itself and a source that fails half-way changes nothing.
TEST_F(LinkedListTest, AddAllOfItselfOrOfAFailingSource) {
    LinkedList list;
    fill(list);
    list.add(&a);
    // With a, b, c, a inserted at index 1, the result is the first a, the four copied elements,
    // then the old b, c, a. Reading while linking would meet the elements just inserted.
    EXPECT_TRUE(list.addAll(1, &list));
    EXPECT_EQ((std::vector<Object*>{&a, &a, &b, &c, &a, &b, &c, &a}), elements(list));

    // Claims one element more than it holds: size says 3, but the third next of its iterator
    // throws.
    class ShortBag : public Bag {
    public:
        using Bag::Bag;
        int size() const override { return Bag::size() + 1; }
    } shortBag{&c, &b};
    LinkedList other;
    fill(other);
    EXPECT_EQ("NoSuchElementException {message: VectorIterator::next}",
              thrown([&] { other.addAll(1, &shortBag); }));
    EXPECT_EQ(3, other.size());
    // Neither c nor b from the source may be left behind, although both had been read before the
    // failure.
    EXPECT_EQ((std::vector<Object*>{&a, &b, &c}), elements(other));
    EXPECT_EQ(2, other.lastIndexOf(&c));
}

TEST_F(LinkedListTest, CopiesShareElementsNotStructure) {
    LinkedList list;
    fill(list);
    LinkedList copy(list);
    // The caller owns the clone, which arrives as an Object and is cast back to reach the list
    // methods.
    const std::unique_ptr<Object> cloned(list.clone());
    LinkedList* clone = dynamic_cast<LinkedList*>(cloned.get());
    ASSERT_NE(nullptr, clone);
    copy.removeFirst();
    clone->addFirst(&c);
    // Taking from the copy and adding to the clone must leave the original as it was, so each list
    // has entries of its own.
    EXPECT_EQ((std::vector<Object*>{&a, &b, &c}), elements(list));
    EXPECT_EQ((std::vector<Object*>{&b, &c}), elements(copy));
    EXPECT_EQ((std::vector<Object*>{&c, &a, &b, &c}), elements(*clone));
    EXPECT_EQ("LinkedList", text(clone->getClassName()));
    list.clear();
    EXPECT_EQ(0, list.size());
    EXPECT_EQ("NoSuchElementException {message: LinkedList::getFirst}",
              thrown([&] { list.getFirst(); }));
    // A cleared list takes new elements again and starts at index 0.
    list.add(&a);
    EXPECT_EQ(&a, list.get(0));
}

}  // namespace

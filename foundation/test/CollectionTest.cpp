/*
 * Checks the shared behaviour of the abstract collections, sets and maps through small concrete
 * fixtures, some of which count the calls made on them. Bare instances of the abstract classes
 * show which basic operation each derived one is built on, by the exact text of the exception.
 * Elements are local objects or fixture members, so the containers must not delete them. Many
 * cases use equal values at different addresses to tell equality from identity.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/HashMap.h"
#include "foundation/Integer.h"
#include "foundation/test/Fixtures.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

// An element whose equals counts its calls and compares the value.
class Probe : public Object {
public:
    explicit Probe(int value) : value(value) {}
    bool equals(const Object* o) const override {
        ++calls;
        // The cast gives null for a null argument as well as for an object of another class, so
        // both compare unequal.
        const Probe* p = dynamic_cast<const Probe*>(o);
        return p != nullptr && p->value == value;
    }

    int value;
    // Mutable because equals is const; the count tells a test how far a search went.
    mutable int calls = 0;
};

TEST(AbstractCollectionTest, ToStringListsElementsAndNull) {
    Bag empty;
    EXPECT_EQ("[]", text(empty.toString()));
    String x("x");
    Integer one(1);
    Bag bag{&x, nullptr, &one};
    EXPECT_EQ("[x, null, 1]", text(bag.toString()));
}

TEST(AbstractCollectionTest, AddAllAddsEveryElement) {
    Integer a(1), b(2), c(3);
    Bag source{&a, &b, &c};
    Bag target;
    EXPECT_TRUE(target.addAll(&source));
    // One counted add for each source element shows that addAll goes through add. An empty source
    // changes nothing and therefore gives false.
    EXPECT_EQ(3, target.adds);
    Bag none;
    EXPECT_FALSE(target.addAll(&none));
}

TEST(AbstractCollectionTest, ContainsAndRemoveStopAtTheFirstMatch) {
    Probe p1(1), p2(2), p2again(2), p3(3);
    Bag bag{&p1, &p2, &p2again, &p3};
    const Probe wanted(2);
    EXPECT_TRUE(bag.contains(&wanted));
    // The count is on the argument, so the search calls the argument's equals, not the element's.
    // Two calls mean p1 and p2 were compared and p2again was not reached.
    EXPECT_EQ(2, wanted.calls);
    EXPECT_TRUE(bag.remove(&wanted));
    EXPECT_EQ((std::vector<Object*>{&p1, &p2again, &p3}), bag.items);
    const Probe absent(9);
    EXPECT_FALSE(bag.remove(&absent));
    EXPECT_EQ(3, bag.size());
}

TEST(AbstractCollectionTest, NullArgumentMatchesNullElements) {
    Integer one(1);
    Bag bag{&one, nullptr, nullptr};
    // There is no object to call equals on here, so null elements have to be matched separately.
    // The removal below takes only the first of the two nulls.
    EXPECT_TRUE(bag.contains(nullptr));
    EXPECT_TRUE(bag.remove(nullptr));
    EXPECT_EQ((std::vector<Object*>{&one, nullptr}), bag.items);
    Bag noNull{&one};
    EXPECT_FALSE(noNull.contains(nullptr));
    EXPECT_FALSE(noNull.remove(nullptr));
}

TEST(AbstractCollectionTest, BulkOperations) {
    Integer a(1), b(2), c(3);
    // Equal to b but a different object, so the bulk operations below succeed only if they match
    // by value.
    Integer otherB(2);
    Bag bag{&a, &b, &c};
    Bag empty;
    // An empty argument has no element that could be missing, so the answer is true.
    EXPECT_TRUE(bag.containsAll(&empty));
    Bag someOfThem{&otherB, &c};
    EXPECT_TRUE(bag.containsAll(&someOfThem));
    Integer d(4);
    Bag withD{&d};
    EXPECT_FALSE(bag.containsAll(&withD));

    EXPECT_FALSE(bag.removeAll(&withD));
    // The results tell whether the bag changed: withD shares no element with it, and retaining its
    // own elements drops none.
    EXPECT_FALSE(bag.retainAll(&bag));
    EXPECT_TRUE(bag.removeAll(&someOfThem));
    EXPECT_EQ((std::vector<Object*>{&a}), bag.items);
    Bag again{&a, &b, &c};
    EXPECT_TRUE(again.retainAll(&someOfThem));
    EXPECT_EQ((std::vector<Object*>{&b, &c}), again.items);
    again.clear();
    EXPECT_TRUE(again.isEmpty());
}

TEST(AbstractCollectionTest, EqualityIsIdentity) {
    Integer a(1);
    Bag one{&a};
    Bag same{&a};
    EXPECT_TRUE(one.equals(&one));
    EXPECT_FALSE(one.equals(&same));
    // The hash comes from the address of the Object part, in keeping with equality by identity.
    EXPECT_EQ(addressAsInt(static_cast<const Object*>(&one)), one.hashCode());
}

TEST(AbstractCollectionTest, UnsupportedOperationsOfABareCollection) {
    AbstractCollection bare;
    Integer a(1);
    Bag some{&a};
    const std::string size =
        "RuntimeException {message: AbstractCollection::size: unsupported operation}";
    const std::string iterator =
        "RuntimeException {message: AbstractCollection::iterator: unsupported operation}";
    EXPECT_EQ("RuntimeException {message: AbstractCollection::add: unsupported operation}",
              thrown([&] { bare.add(&a); }));
    // The text names size, not isEmpty, because isEmpty is derived from size. The calls below
    // likewise fail in iterator, which they need to reach the elements.
    EXPECT_EQ(size, thrown([&] { bare.isEmpty(); }));
    EXPECT_EQ(iterator, thrown([&] { bare.clear(); }));
    EXPECT_EQ(iterator, thrown([&] { bare.contains(&a); }));
    EXPECT_EQ(iterator, thrown([&] { bare.remove(&a); }));
    EXPECT_EQ(iterator, thrown([&] { bare.containsAll(&some); }));
    EXPECT_EQ(iterator, thrown([&] { bare.toString(); }));
    Bag empty;
    // containsAll walks its argument, so with an empty one the missing iterator of the bare
    // collection is not needed.
    EXPECT_TRUE(bare.containsAll(&empty));
}

TEST(AbstractSetTest, SetEqualityAndHash) {
    Integer a(1), b(2), c(3);
    Integer a2(1), b2(2);
    VectorSet set{&a, &b};
    // Other objects in reverse order: set equality depends on neither address nor order.
    VectorSet sameElements{&b2, &a2};
    VectorSet bigger{&a, &b, &c};
    Bag notASet{&a, &b};
    EXPECT_TRUE(set.equals(&set));
    EXPECT_TRUE(set.equals(&sameElements));
    EXPECT_FALSE(set.equals(&bigger));
    // The bag holds the same elements, but a set equals only another set.
    EXPECT_FALSE(set.equals(&notASet));
    EXPECT_FALSE(set.equals(nullptr));
    // The element hashes 1 and 2 combine to 3. Null contributes nothing, so the set of null and 3
    // below also hashes to 3.
    EXPECT_EQ(3, set.hashCode());
    VectorSet empty{};
    EXPECT_EQ(0, empty.hashCode());
    VectorSet withNull{nullptr, &c};
    EXPECT_EQ(3, withNull.hashCode());
    EXPECT_EQ("RuntimeException {message: AbstractCollection::add: unsupported operation}",
              thrown([&] { set.add(&c); }));
}

TEST(AbstractSetTest, RemoveAllIteratesTheSmallerSide) {
    Integer a(1), b(2), c(3);
    Integer b2(2);
    // Strictly larger than the argument: each element of the argument is removed by value.
    VectorSet larger{&a, &b, &c};
    VectorSet argument{&b2};
    EXPECT_TRUE(larger.removeAll(&argument));
    EXPECT_EQ((std::vector<Object*>{&a, &c}), larger.items);
    // The single iterator is the walk over the argument, whose one element is then removed from
    // the larger set.
    EXPECT_EQ(1, argument.iterators);
    // Same size: this set is walked, and the argument asked about each element.
    VectorSet equalSize{&b};
    VectorSet other{&b2};
    EXPECT_TRUE(equalSize.removeAll(&other));
    EXPECT_TRUE(equalSize.items.empty());
    // Here the one iterator comes from looking up the single element in the argument, so the count
    // alone does not tell the two paths apart.
    EXPECT_EQ(1, other.iterators);
    VectorSet nothing{&a};
    VectorSet unrelated{&c};
    EXPECT_FALSE(nothing.removeAll(&unrelated));
}

TEST(AbstractSetTest, BareSetTexts) {
    AbstractSet bare;
    EXPECT_EQ("RuntimeException {message: AbstractSet::size: unsupported operation}",
              thrown([&] { bare.size(); }));
    EXPECT_EQ("RuntimeException {message: AbstractSet::iterator: unsupported operation}",
              thrown([&] { bare.clear(); }));
}

// The keys and values are members, so they outlive the maps that point to them from the test
// bodies.
class AbstractMapTest : public ::testing::Test {
protected:
    String a{"a"}, b{"b"};
    Integer one{1}, two{2};
};

TEST_F(AbstractMapTest, LooksUpThroughTheEntries) {
    PairMap map;
    map.put(&a, &one);
    map.put(nullptr, &two);
    map.put(&b, nullptr);
    EXPECT_EQ(3, map.size());
    EXPECT_TRUE(map.containsKey(nullptr));
    EXPECT_TRUE(map.containsKey(&b));
    EXPECT_TRUE(map.containsValue(nullptr));
    EXPECT_TRUE(map.containsValue(&two));
    EXPECT_EQ(&two, map.get(nullptr));
    const String absent("zz");
    // A null result stands for an absent key as well as for a null value, as b has here; only
    // containsKey tells them apart.
    EXPECT_EQ(nullptr, map.get(&absent));
    EXPECT_EQ(nullptr, map.remove(&absent));
    EXPECT_EQ(&two, map.remove(nullptr));
    EXPECT_FALSE(map.containsKey(nullptr));
    EXPECT_EQ("{a=1,b=null}", text(map.toString()));
    map.clear();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ("{}", text(map.toString()));
    EXPECT_EQ(0, map.hashCode());
}

TEST_F(AbstractMapTest, ViewsAreMadeOnceAndReadTheMap) {
    PairMap map;
    // The views are taken while the map is empty and must show the entries put later, so they
    // cannot be copies.
    Collection* values = map.values();
    Set* keys = map.keySet();
    EXPECT_EQ(values, map.values());
    EXPECT_EQ(keys, map.keySet());
    map.put(&a, &one);
    map.put(&b, &two);
    EXPECT_EQ(2, keys->size());
    EXPECT_TRUE(keys->contains(&b));
    EXPECT_TRUE(values->contains(&one));
    // The values are held through the Collection interface, and the cast reaches the Object part
    // that has toString.
    EXPECT_EQ("[1, 2]", text(dynamic_cast<const Object*>(values)->toString()));
    {
        const std::unique_ptr<Iterator> it(keys->iterator());
        EXPECT_EQ(&a, it->next());
        // Removing through the key view takes the whole entry out of the map. The block ends the
        // iterator's life before the map is read again.
        it->remove();
    }
    EXPECT_EQ("{b=2}", text(map.toString()));
}

TEST_F(AbstractMapTest, MapEquality) {
    PairMap map, same, differentValue, missingKey;
    Integer one2(1);
    String a2("a");
    map.put(&a, &one);
    map.put(&b, nullptr);
    same.put(&a2, &one2);
    same.put(&b, nullptr);
    differentValue.put(&a, &two);
    differentValue.put(&b, nullptr);
    String c("c");
    // Has as many entries as map, so the size cannot decide the comparison, and looking up b gives
    // null in both.
    missingKey.put(&a, &one);
    missingKey.put(&c, nullptr);
    EXPECT_TRUE(map.equals(&map));
    EXPECT_TRUE(map.equals(&same));
    EXPECT_FALSE(map.equals(&differentValue));
    // A null value matches only a key that is present with a null value.
    EXPECT_FALSE(map.equals(&missingKey));
    EXPECT_FALSE(map.equals(nullptr));
    EXPECT_FALSE(map.equals(&a));
    EXPECT_EQ(map.hashCode(), same.hashCode());
}

TEST_F(AbstractMapTest, PutAllAndUnsupportedOperations) {
    PairMap source;
    source.put(&a, &one);
    PairMap target;
    target.putAll(&source);
    EXPECT_EQ(&one, target.get(&a));
    // A map it cannot read is refused, not followed into a crash.
    EXPECT_EQ("NullPointerException {message: AbstractMap::putAll: map}",
              thrown([&] { target.putAll(nullptr); }));
    // This map supplies no entry set, so putAll throws before it stores anything and the target
    // keeps its one entry.
    HashMap noEntrySet;
    noEntrySet.put(&b, &two);
    EXPECT_EQ("NullPointerException {message: AbstractMap::putAll: entrySet}",
              thrown([&] { target.putAll(&noEntrySet); }));
    EXPECT_EQ(1, target.size());

    AbstractMap bare;
    EXPECT_EQ("RuntimeException {message: AbstractMap::put: unsupported operation}",
              thrown([&] { bare.put(&a, &one); }));
    const std::string entrySet =
        "RuntimeException {message: AbstractMap::entrySet: unsupported operation}";
    EXPECT_EQ(entrySet, thrown([&] { bare.size(); }));
    EXPECT_EQ(entrySet, thrown([&] { bare.get(&a); }));
    // keySet can make its view without entries; reading through it is what needs entrySet. The
    // delete would free the iterator if one were returned.
    EXPECT_EQ(entrySet, thrown([&] { delete bare.keySet()->iterator(); }));

    class NotEntries : public AbstractMap {
    public:
        explicit NotEntries(Object* element) : entries_{element} {}
        Set* entrySet() const override { return &entries_; }

    private:
        // Mutable because entrySet is const yet hands out a non-const pointer to the set.
        mutable VectorSet entries_;
    } notEntries(&a);
    // The only element is a String, so the lookup must refuse it instead of treating it as an
    // entry.
    EXPECT_EQ("RuntimeException {message: AbstractMap::entrySet: element is no Map::Entry}",
              thrown([&] { notEntries.get(&a); }));
}

}  // namespace

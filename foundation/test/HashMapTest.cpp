/*
 * Checks how HashMap grows, stores keys, enumerates, detects changes, compares and copies. The map
 * clones its keys on put but only borrows its values, so keys here may be short-lived locals while
 * values must live as long as the map uses them; the fixture keeps the numbered ones in values.
 * walk turns an enumeration into a vector, so that order and identity can be compared by pointer.
 * Failures are compared by exact text through thrown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/HashMap.h"
#include "foundation/Integer.h"
#include "foundation/test/Fixtures.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

// Takes ownership of the enumeration and frees it after the walk. The pointers returned still
// belong to the map or to the owner of the values, so keys collected here are good only while the
// map keeps those entries.
std::vector<Object*> walk(Enumeration* e) {
    const std::unique_ptr<Enumeration> owned(e);
    std::vector<Object*> out;
    while (owned->hasMoreElements()) {
        out.push_back(owned->nextElement());
    }
    return out;
}

class HashMapTest : public ::testing::Test {
protected:
    // n distinct Integer keys 0 to n - 1, each its own value.
    void fill(HashMap& map, int n) {
        // Starts at the current size, so a later and larger fill adds only the missing Integers
        // and pointers already stored in a map stay the same.
        for (int i = static_cast<int>(values.size()); i < n; ++i) {
            values.push_back(std::make_unique<Integer>(i));
        }
        for (int i = 0; i < n; ++i) {
            // This key is gone at the end of each pass, which works because the map holds its own
            // clone. Keys put by an earlier fill merely get the same value again.
            Integer key(i);
            map.put(&key, values[static_cast<std::size_t>(i)].get());
        }
    }

    std::vector<std::unique_ptr<Integer>> values;
};

TEST_F(HashMapTest, GrowsPastThreshold) {
    HashMap map;
    // 75 keys fit into 101 buckets, and the 76th grows the table to 2 * 101 + 1 = 203. With 153
    // keys it is 2 * 203 + 1 = 407. Both steps agree with a load of three quarters, as 101 * 0.75
    // is 75.75 and 203 * 0.75 is 152.25.
    EXPECT_EQ(101, map.capacity());
    fill(map, 75);
    EXPECT_EQ(101, map.capacity());
    fill(map, 76);
    EXPECT_EQ(203, map.capacity());
    EXPECT_EQ(76, map.size());
    // Growing changes the bucket a key belongs to, so each one is looked up again after the step.
    for (int i = 0; i < 76; ++i) {
        const Integer key(i);
        EXPECT_EQ(values[static_cast<std::size_t>(i)].get(), map.get(&key)) << i;
    }
    fill(map, 153);
    EXPECT_EQ(407, map.capacity());
    // clear drops the grown table too and returns to the starting capacity.
    map.clear();
    EXPECT_EQ(101, map.capacity());
    EXPECT_EQ(0, map.size());
    const Integer zero(0);
    EXPECT_FALSE(map.containsKey(&zero));
}

TEST_F(HashMapTest, PutKeepsItsOwnCopyOfTheKey) {
    HashMap map;
    String first("one"), second("two");
    auto* key = new String("k");
    EXPECT_EQ(nullptr, map.put(key, &first));
    // Freed on purpose: the lookup below can only succeed through the map's own copy.
    delete key;
    const String sameKey("k");
    EXPECT_EQ(&first, map.get(&sameKey));
    String replacement("k");
    // A put on a present key returns the value it replaces and does not add an entry.
    EXPECT_EQ(&first, map.put(&replacement, &second));
    EXPECT_EQ(1, map.size());
    // The stored copy is the first one, not the key of the later put.
    const std::vector<Object*> keys = walk(map.keys());
    ASSERT_EQ(1u, keys.size());
    EXPECT_NE(&replacement, keys[0]);
    EXPECT_TRUE(sameKey.equals(keys[0]));
    EXPECT_EQ(&second, map.remove(&sameKey));
    EXPECT_TRUE(map.isEmpty());
}

TEST_F(HashMapTest, FailureTexts) {
    HashMap map;
    Integer one(1);
    const Integer seven(7);
    map.put(&one, &one);
    // A missing key is reported with its text, a null argument with the name of the parameter. The
    // load factor must lie above 0 and not above 1. NaN has its own row because every ordered
    // comparison with it is false, so a check for too small or too large would not catch it.
    struct Case {
        std::function<void()> call;
        std::string thrown;
    } cases[] = {
        {[&] { map.get(&seven); }, "NoSuchElementException {message: HashMap::get: key=7}"},
        {[&] { map.remove(&seven); }, "NoSuchElementException {message: HashMap::remove: key=7}"},
        {[&] { map.put(nullptr, &one); }, "NullPointerException {message: HashMap::put: key}"},
        {[&] { map.put(&one, nullptr); }, "NullPointerException {message: HashMap::put: value}"},
        {[&] { map.get(nullptr); }, "NullPointerException {message: HashMap::get: key}"},
        {[&] { map.remove(nullptr); }, "NullPointerException {message: HashMap::remove: key}"},
        {[&] { map.containsKey(nullptr); },
         "NullPointerException {message: HashMap::containsKey: key}"},
        {[&] { map.putAll(nullptr); }, "NullPointerException {message: HashMap::putAll: map}"},
        {[] { HashMap(0); },
         "IllegalArgumentException {message: HashMap::init: initialCapacity=0}"},
        {[] { HashMap(-3); },
         "IllegalArgumentException {message: HashMap::init: initialCapacity=-3}"},
        {[] { HashMap(10, 0.0f); },
         "IllegalArgumentException {message: HashMap::init: loadFactor}"},
        {[] { HashMap(10, 1.5f); },
         "IllegalArgumentException {message: HashMap::init: loadFactor}"},
        {[] { HashMap(10, std::nanf("")); },
         "IllegalArgumentException {message: HashMap::init: loadFactor}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.thrown, thrown(c.call));
    }
    // None of the failed calls may have changed the map.
    EXPECT_EQ(1, map.size());
    EXPECT_EQ(&one, map.get(&one));
    // A load factor of exactly 1 is still accepted, and one key then fills the single bucket
    // without making the table grow.
    HashMap full(1, 1.0f);
    full.put(&one, &one);
    EXPECT_EQ(1, full.capacity());
}

// A key whose clone is a plain Object could be stored but never found again.
TEST_F(HashMapTest, RefusesAKeyWithoutAnEqualClone) {
    HashMap map;
    Object key;
    EXPECT_EQ("IllegalArgumentException {message: HashMap::put: key has no equal clone}",
              thrown([&] { map.put(&key, &key); }));
    // The key is refused before anything is stored.
    EXPECT_TRUE(map.isEmpty());
}

TEST_F(HashMapTest, EnumerationsVisitBucketsFromTheTop) {
    // With 7 buckets, 8 % 7 = 1 puts key 8 into the same bucket as key 1.
    HashMap map(7);
    String s1("a"), s2("b"), s3("c");
    // Integer keys hash to themselves: 1 and 8 share bucket 1, 3 has bucket 3.
    Integer k1(1), k8(8), k3(3);
    map.put(&k1, &s1);
    map.put(&k8, &s2);
    map.put(&k3, &s3);
    // Bucket 3 comes first, then bucket 1, where the later key 8 stands in front of 1. That gives
    // the values c, b, a.
    EXPECT_EQ((std::vector<Object*>{&s3, &s2, &s1}), walk(map.elements()));
    const std::vector<Object*> keys = walk(map.keys());
    ASSERT_EQ(3u, keys.size());
    EXPECT_EQ("3 8 1", text(keys[0]->toString() + " " + *keys[1] + " " + *keys[2]));
    // toString walks the buckets upward.
    EXPECT_EQ("HashMap{\nb\na\nc\n}\n", text(map.toString()));
    const std::unique_ptr<Enumeration> done(map.elements());
    while (done->hasMoreElements()) {
        done->nextElement();
    }
    // Running past the end throws; nextElement does not return null there.
    EXPECT_EQ("NoSuchElementException {message: HashMap::Enumerator::nextElement}",
              thrown([&] { done->nextElement(); }));
}

TEST_F(HashMapTest, EnumerationsFailAfterAChange) {
    // Each change alters the set of entries: a new key, a removed key, or all of them gone.
    struct Case {
        const char* what;
        std::function<void(HashMap&)> change;
    } cases[] = {
        {"put",
         [](HashMap& m) {
             Integer k(99);
             m.put(&k, &k);
         }},
        {"remove",
         [](HashMap& m) {
             const Integer k(1);
             m.remove(&k);
         }},
        {"clear", [](HashMap& m) { m.clear(); }},
    };
    for (const Case& c : cases) {
        HashMap map;
        fill(map, 3);
        const std::unique_ptr<Enumeration> keys(map.keys());
        // The enumeration is under way before the change, and afterwards even the mere question
        // hasMoreElements must fail.
        keys->nextElement();
        c.change(map);
        EXPECT_EQ("RuntimeException {message: HashMap::Enumerator: concurrent modification}",
                  thrown([&] { keys->hasMoreElements(); }))
            << c.what;
        EXPECT_EQ("RuntimeException {message: HashMap::Enumerator: concurrent modification}",
                  thrown([&] { keys->nextElement(); }))
            << c.what;
    }
    // Replacing the value of a present key changes no structure.
    HashMap map;
    fill(map, 3);
    // This local hides the fixture's values, which is why fill is called before it.
    const std::unique_ptr<Enumeration> values(map.elements());
    Integer k(0);
    map.put(&k, &k);
    EXPECT_TRUE(values->hasMoreElements());
}

TEST_F(HashMapTest, HashEqualityAndClone) {
    HashMap empty;
    EXPECT_EQ(0, empty.hashCode());
    EXPECT_EQ("HashMap{\n}\n", text(empty.toString()));
    // HashMap offers no collection views and returns null for all three, so its content has to be
    // read through keys and elements.
    EXPECT_EQ(nullptr, empty.values());
    EXPECT_EQ(nullptr, empty.entrySet());
    EXPECT_EQ(nullptr, empty.keySet());

    HashMap map;
    fill(map, 5);
    // The clone has its own entries but shares the value pointers, so the walks below match
    // pointer for pointer, in the same order.
    const std::unique_ptr<Object> copy(map.clone());
    HashMap* clone = dynamic_cast<HashMap*>(copy.get());
    ASSERT_NE(nullptr, clone);
    EXPECT_TRUE(map.equals(clone));
    EXPECT_EQ(map.hashCode(), clone->hashCode());
    EXPECT_EQ(walk(map.elements()), walk(clone->elements()));
    Integer zero(0);
    String other("x");
    // Replacing a value in the clone must not show in the original, which still returns its old
    // value for key 0.
    clone->put(&zero, &other);
    EXPECT_FALSE(map.equals(clone));
    EXPECT_EQ(values[0].get(), map.get(&zero));
    EXPECT_FALSE(map.equals(nullptr));
    EXPECT_FALSE(map.equals(&other));
    EXPECT_TRUE(map.contains(values[4].get()));
    EXPECT_FALSE(map.containsValue(&other));

    // The hash reads the values alone.
    HashMap a, b;
    String ka("k1"), kb("k2");
    a.put(&ka, values[1].get());
    b.put(&kb, values[1].get());
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_FALSE(a.equals(&b));
}

TEST_F(HashMapTest, PutAllFromEveryKindOfMap) {
    HashMap source;
    fill(source, 4);
    HashMap target;
    // The entrySet of a HashMap is null, so this source cannot be read the way other maps are.
    target.putAll(&source);
    EXPECT_TRUE(target.equals(&source));
    // Putting a map into itself only replaces values of present keys, so the walk over the source
    // is not disturbed.
    target.putAll(&target);
    EXPECT_EQ(4, target.size());

    PairMap pairs;
    Integer k(10);
    String v("ten");
    // Here the source is a foreign map, whose pairs are read through entrySet.
    pairs.put(&k, &v);
    target.putAll(&pairs);
    EXPECT_EQ(&v, target.get(&k));

    // A map with no entry set.
    class NoEntries : public AbstractMap {
    public:
        Set* entrySet() const override { return nullptr; }
    } noEntries;
    EXPECT_EQ("NullPointerException {message: HashMap::putAll: entrySet}",
              thrown([&] { target.putAll(&noEntries); }));
}

}  // namespace

#pragma once

#include <memory>
#include <vector>

#include "foundation/Iterator.h"
#include "foundation/Map.h"
#include "foundation/String.h"

// A chained hash table. It stores its own copy (clone) of every key, so a
// caller may put a temporary key; it refuses null keys and values, treats a
// look-up of an absent key as an error and grows to 2n + 1 buckets when it
// would hold more entries than capacity x load factor. It offers no
// collection views: values, entrySet and keySet give null.
class HashMap : public Object, public Map {
public:
    class Enumerator;

    HashMap();
    explicit HashMap(int initialCapacity);
    HashMap(int initialCapacity, float loadFactor);
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    ~HashMap() override;

    // A copy with its own keys and the same values.
    Object* clone() const override;
    // Same count, keys and equal values.
    bool equals(const Object* o) const override;
    // From the values alone, in bucket order.
    int hashCode() const override;
    // The class name, then each value on a line of its own, in braces.
    String toString() const override;
    virtual bool contains(const Object* value) const;
    // New enumerations the caller deletes; they fail once the map changes.
    virtual Enumeration* elements() const;
    virtual Enumeration* keys() const;

    // Back to the initial capacity, with no entries.
    void clear() override;
    void putAll(const Map* t) override;
    bool isEmpty() const override { return count_ == 0; }
    bool containsKey(const Object* key) const override;
    bool containsValue(const Object* value) const override;
    int size() const override { return count_; }
    Object* get(const Object* key) const override;
    Object* put(Object* key, Object* value) override;
    Object* remove(const Object* key) override;
    Collection* values() const override { return nullptr; }
    Set* entrySet() const override { return nullptr; }
    Set* keySet() const override { return nullptr; }

    int capacity() const { return static_cast<int>(table_.size()); }

private:
    struct Bucket {
        int hash;
        std::unique_ptr<Object> key;
        Object* value;
        Bucket* next;
    };

    void init(int initialCapacity, float loadFactor);
    void deleteEntries();
    void rehash();
    int indexFor(int hash) const;
    Bucket* find(const Object* key, const char* operation) const;

    std::vector<Bucket*> table_;
    int initialCapacity_ = 0;
    int count_ = 0;
    int threshold_ = 0;
    float loadFactor_ = 0;
    // Structural changes, which make enumerations fail.
    int modCount_ = 0;
};

// Visits the buckets from the highest index down, each chain from its head.
class HashMap::Enumerator : public Enumeration {
public:
    Enumerator(const HashMap* map, bool keys);

    bool hasMoreElements() override;
    Object* nextElement() override;

private:
    void checkForComodification() const;

    const HashMap* map_;
    int expectedModCount_;
    bool keys_;
    int index_;
    Bucket* entry_ = nullptr;
};

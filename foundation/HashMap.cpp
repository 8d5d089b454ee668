/*
 * Maps keys to values through an array of singly linked bucket chains; a key's hash, reduced by
 * indexFor, picks the chain. find does the look-up for get, put, remove, containsKey and equals
 * and gives null for an absent key, which get and remove turn into an exception. The map owns its
 * buckets and cloned keys but deletes no value. Adding a key, rehashing, removing and clearing
 * raise modCount_, which an Enumerator compares with the count it saw at its creation.
 */
#include "foundation/HashMap.h"

#include <cstdint>

#include "foundation/Collection.h"
#include "foundation/Exceptions.h"

namespace {

constexpr int DEFAULT_CAPACITY = 101;
constexpr float DEFAULT_LOAD_FACTOR = 0.75f;

}  // namespace

HashMap::HashMap() : HashMap(DEFAULT_CAPACITY, DEFAULT_LOAD_FACTOR) {}

HashMap::HashMap(int initialCapacity) : HashMap(initialCapacity, DEFAULT_LOAD_FACTOR) {}

HashMap::HashMap(int initialCapacity, float loadFactor) {
    init(initialCapacity, loadFactor);
}

HashMap::~HashMap() {
    deleteEntries();
}

// The old heads are overwritten, not freed, so a map with entries needs deleteEntries first.
// modCount_ is left alone: restarting it could let an outdated enumeration match again.
void HashMap::init(int initialCapacity, float loadFactor) {
    if (initialCapacity <= 0) {
        throw new IllegalArgumentException(String("HashMap::init: initialCapacity=") +
                                           initialCapacity);
    }
    // Written so that NaN is refused too.
    if (!(static_cast<double>(loadFactor) > 0.0 && static_cast<double>(loadFactor) <= 1.0)) {
        throw new IllegalArgumentException("HashMap::init: loadFactor");
    }
    initialCapacity_ = initialCapacity;
    loadFactor_ = loadFactor;
    table_.assign(static_cast<std::size_t>(initialCapacity), nullptr);
    // Truncated: the default 101 buckets at 0.75 give 75, so the 76th new key makes the table
    // grow.
    threshold_ = static_cast<int>(static_cast<float>(initialCapacity) * loadFactor);
    count_ = 0;
}

void HashMap::deleteEntries() {
    // Taken by reference, so each head ends as null and no freed bucket stays reachable from the
    // table.
    for (Bucket*& head : table_) {
        while (head != nullptr) {
            Bucket* next = head->next;
            delete head;
            head = next;
        }
    }
}

int HashMap::indexFor(int hash) const {
    // Clearing the sign bit maps a negative hash to a positive one: -1 becomes 2147483647 and
    // falls in bucket 33 of 101.
    return static_cast<int>((static_cast<std::uint32_t>(hash) & 0x7FFFFFFFu) % table_.size());
}

HashMap::Bucket* HashMap::find(const Object* key, const char* operation) const {
    if (key == nullptr) {
        throw new NullPointerException(String("HashMap::") + operation + ": key");
    }
    const int h = key->hashCode();
    for (Bucket* e = table_[static_cast<std::size_t>(indexFor(h))]; e != nullptr; e = e->next) {
        // The stored hash is compared first, so equals runs only for keys whose full hash agrees,
        // not for each key in the bucket.
        if (e->hash == h && e->key->equals(key)) {
            return e;
        }
    }
    return nullptr;
}

Object* HashMap::clone() const {
    // Built with the current capacity so that each chain keeps its index. The smart pointer frees
    // the half-built copy if cloning a key throws.
    std::unique_ptr<HashMap> copy(new HashMap(capacity(), loadFactor_));
    // The constructor took the current capacity as the initial one; clear on the copy must go back
    // to the original's.
    copy->initialCapacity_ = initialCapacity_;
    copy->count_ = count_;
    for (std::size_t i = 0; i < table_.size(); ++i) {
        // Appending at the tail keeps the chain order, on which hashCode depends.
        Bucket** tail = &copy->table_[i];
        for (const Bucket* e = table_[i]; e != nullptr; e = e->next) {
            *tail =
                new Bucket{e->hash, std::unique_ptr<Object>(e->key->clone()), e->value, nullptr};
            tail = &(*tail)->next;
        }
    }
    return copy.release();
}

bool HashMap::equals(const Object* o) const {
    const HashMap* other = dynamic_cast<const HashMap*>(o);
    if (other == nullptr) {
        return false;
    }
    if (other == this) {
        return true;
    }
    if (other->count_ != count_ || other->hashCode() != hashCode()) {
        return false;
    }
    for (const Bucket* head : table_) {
        for (const Bucket* e = head; e != nullptr; e = e->next) {
            // Equal counts make this one-way search enough: keys are distinct within a map, so
            // finding each of ours in the other leaves it no extra key.
            const Bucket* theirs = other->find(e->key.get(), "equals");
            if (theirs == nullptr || !theirs->value->equals(e->value)) {
                return false;
            }
        }
    }
    return true;
}

int HashMap::hashCode() const {
    std::uint32_t h = 0;
    for (const Bucket* head : table_) {
        for (const Bucket* e = head; e != nullptr; e = e->next) {
            h = 37 * h + static_cast<std::uint32_t>(e->value->hashCode());
        }
    }
    return static_cast<int>(h);
}

String HashMap::toString() const {
    String text = getClassName() + "{\n";
    for (const Bucket* head : table_) {
        for (const Bucket* e = head; e != nullptr; e = e->next) {
            text += e->value->toString();
            text += "\n";
        }
    }
    return text += "}\n";
}

bool HashMap::contains(const Object* value) const {
    return containsValue(value);
}

Enumeration* HashMap::elements() const {
    return new Enumerator(this, false);
}

Enumeration* HashMap::keys() const {
    return new Enumerator(this, true);
}

void HashMap::clear() {
    deleteEntries();
    ++modCount_;
    init(initialCapacity_, loadFactor_);
}

void HashMap::putAll(const Map* t) {
    if (t == nullptr) {
        throw new NullPointerException("HashMap::putAll: map");
    }
    // A HashMap offers no entry set: its keys are walked instead.
    if (const HashMap* other = dynamic_cast<const HashMap*>(t)) {
        // With this map as its own source, every put finds its key and leaves modCount_ unchanged,
        // so the enumeration stays valid.
        const std::unique_ptr<Enumeration> keys(other->keys());
        while (keys->hasMoreElements()) {
            Object* key = keys->nextElement();
            put(key, other->get(key));
        }
        return;
    }
    const Set* entries = t->entrySet();
    if (entries == nullptr) {
        throw new NullPointerException("HashMap::putAll: entrySet");
    }
    const std::unique_ptr<Iterator> it(entries->iterator());
    while (it->hasNext()) {
        const Map::Entry* e = dynamic_cast<const Map::Entry*>(it->next());
        if (e == nullptr) {
            throw new IllegalArgumentException("HashMap::putAll: entry");
        }
        put(e->getKey(), e->getValue());
    }
}

bool HashMap::containsKey(const Object* key) const {
    return find(key, "containsKey") != nullptr;
}

bool HashMap::containsValue(const Object* value) const {
    for (const Bucket* head : table_) {
        for (const Bucket* e = head; e != nullptr; e = e->next) {
            if (e->value->equals(value)) {
                return true;
            }
        }
    }
    return false;
}

Object* HashMap::get(const Object* key) const {
    const Bucket* e = find(key, "get");
    if (e == nullptr) {
        throw new NoSuchElementException(String("HashMap::get: key=") + *key);
    }
    return e->value;
}

Object* HashMap::put(Object* key, Object* value) {
    if (key == nullptr) {
        throw new NullPointerException("HashMap::put: key");
    }
    if (value == nullptr) {
        throw new NullPointerException("HashMap::put: value");
    }
    // A known key keeps its stored clone and only the value changes. That is no structural change,
    // so enumerations go on.
    if (Bucket* e = find(key, "put")) {
        Object* old = e->value;
        e->value = value;
        return old;
    }
    if (count_ >= threshold_) {
        rehash();
        // Started again because one growth may not suffice: capacity 1 at load factor 0.1 has
        // threshold 0 and grows through 3 and 7 to 15 before it takes an entry.
        return put(key, value);
    }
    // The stored copy must find the entry again for an equal key.
    std::unique_ptr<Object> copy(key->clone());
    const int h = key->hashCode();
    if (!copy->equals(key) || copy->hashCode() != h) {
        throw new IllegalArgumentException("HashMap::put: key has no equal clone");
    }
    Bucket*& head = table_[static_cast<std::size_t>(indexFor(h))];
    head = new Bucket{h, std::move(copy), value, head};
    ++count_;
    ++modCount_;
    return nullptr;
}

Object* HashMap::remove(const Object* key) {
    Bucket* e = find(key, "remove");
    if (e == nullptr) {
        throw new NoSuchElementException(String("HashMap::remove: key=") + *key);
    }
    // find does not give the predecessor, so the chain is walked again. Holding the address of the
    // link treats the head and later buckets alike.
    Bucket** link = &table_[static_cast<std::size_t>(indexFor(e->hash))];
    while (*link != e) {
        link = &(*link)->next;
    }
    *link = e->next;
    Object* value = e->value;
    delete e;
    --count_;
    ++modCount_;
    return value;
}

void HashMap::rehash() {
    // Allocated before anything changes, so a failure here leaves the map as it was. 101 buckets
    // become 203, with a threshold of 152.
    std::vector<Bucket*> old(2 * table_.size() + 1, nullptr);
    // Swapped in first, because capacity and indexFor read the size of table_.
    old.swap(table_);
    threshold_ = static_cast<int>(static_cast<float>(capacity()) * loadFactor_);
    for (Bucket* head : old) {
        while (head != nullptr) {
            Bucket* next = head->next;
            // Buckets are moved, not copied, and use their stored hash, so no key is cloned or
            // hashed again.
            Bucket*& newHead = table_[static_cast<std::size_t>(indexFor(head->hash))];
            head->next = newHead;
            newHead = head;
            head = next;
        }
    }
    ++modCount_;
}

HashMap::Enumerator::Enumerator(const HashMap* map, bool keys)
    : map_(map), expectedModCount_(map->modCount_), keys_(keys), index_(map->capacity()) {}

void HashMap::Enumerator::checkForComodification() const {
    if (map_->modCount_ != expectedModCount_) {
        throw new RuntimeException("HashMap::Enumerator: concurrent modification");
    }
}

bool HashMap::Enumerator::hasMoreElements() {
    checkForComodification();
    // Moves on only while entry_ is null, so repeated calls without nextElement skip nothing.
    while (entry_ == nullptr) {
        if (index_ < 1) {
            return false;
        }
        entry_ = map_->table_[static_cast<std::size_t>(--index_)];
    }
    return true;
}

Object* HashMap::Enumerator::nextElement() {
    if (!hasMoreElements()) {
        throw new NoSuchElementException("HashMap::Enumerator::nextElement");
    }
    Bucket* e = entry_;
    entry_ = e->next;
    // The key is the map's own clone: the caller must not delete it, and it dies with its entry.
    return keys_ ? e->key.get() : e->value;
}

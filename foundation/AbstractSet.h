#pragma once

#include "foundation/Collection.h"
#include "foundation/String.h"

// The base of sets: set equality and hash, a size-aware removeAll, and the
// other Collection operations on the set's own size and iterator.
class AbstractSet : public Set, public Object {
public:
    void clear() override;
    bool isEmpty() const override;
    bool contains(const Object* o) const override;
    bool add(Object* o) override;
    bool remove(const Object* o) override;
    bool containsAll(const Collection* c) const override;
    bool addAll(const Collection* c) override;
    bool removeAll(const Collection* c) override;
    bool retainAll(const Collection* c) override;
    // Another set of the same size holding all of this set's elements.
    bool equals(const Object* o) const override;
    int size() const override;
    // The sum of the elements' hashes.
    int hashCode() const override;
    Iterator* iterator() const override;
};

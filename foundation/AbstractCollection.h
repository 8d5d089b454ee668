#pragma once

#include "foundation/Collection.h"
#include "foundation/String.h"

// A complete Collection on top of the size and iterator (and add, for a
// collection that accepts elements) that a concrete collection supplies.
class AbstractCollection : public Collection, public Object {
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
    // Identity.
    bool equals(const Object* o) const override;
    int size() const override;
    int hashCode() const override;
    Iterator* iterator() const override;
    String toString() const override;
};

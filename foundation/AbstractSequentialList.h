#pragma once

#include "foundation/AbstractList.h"

// A list walked rather than indexed: its indexed operations go through a
// list iterator, which the concrete list supplies with size.
class AbstractSequentialList : public AbstractList {
public:
    using AbstractList::add;
    using AbstractList::remove;

    Object* get(int index) const override;
    Object* set(int index, Object* o) override;
    void add(int index, Object* o) override;
    Object* remove(int index) override;
    ListIterator* listIterator(int index) const override = 0;
    ListIterator* listIterator() const override { return AbstractList::listIterator(); }

protected:
    AbstractSequentialList() = default;
};

/*
 * Generic collection operations written against the abstract interface, so they work for whatever
 * iterator, contains and add the collection supplies. Each walk holds its iterator in a
 * unique_ptr, because iterator() hands over a new object that must be deleted on every way out.
 * Removal goes through that same iterator, after next has returned the element concerned.
 */
#include "foundation/CollectionDefaults.h"

#include <memory>

namespace collections {

// The argument's equals decides, not the element's, so it has to cope with a null e.
bool matches(const Object* o, const Object* e) {
    return o == nullptr ? e == nullptr : o->equals(e);
}

void clear(Collection& self) {
    const std::unique_ptr<Iterator> it(self.iterator());
    while (it->hasNext()) {
        it->next();
        it->remove();
    }
}

bool contains(const Collection& self, const Object* o) {
    const std::unique_ptr<Iterator> it(self.iterator());
    while (it->hasNext()) {
        if (matches(o, it->next())) {
            return true;
        }
    }
    return false;
}

bool remove(Collection& self, const Object* o) {
    const std::unique_ptr<Iterator> it(self.iterator());
    while (it->hasNext()) {
        if (matches(o, it->next())) {
            it->remove();
            return true;
        }
    }
    return false;
}

bool containsAll(const Collection& self, const Collection* c) {
    const std::unique_ptr<Iterator> it(c->iterator());
    while (it->hasNext()) {
        if (!self.contains(it->next())) {
            return false;
        }
    }
    return true;
}

bool addAll(Collection& self, const Collection* c) {
    bool changed = false;
    const std::unique_ptr<Iterator> it(c->iterator());
    while (it->hasNext()) {
        // Every element is offered, even after one has been refused; the result only records
        // whether at least one add changed something.
        if (self.add(it->next())) {
            changed = true;
        }
    }
    return changed;
}

bool removeWhere(Collection& self, const Collection* c, bool inC) {
    bool changed = false;
    const std::unique_ptr<Iterator> it(self.iterator());
    while (it->hasNext()) {
        // For [a, b, c] against [b], inC true leaves [a, c] and inC false leaves [b].
        if (c->contains(it->next()) == inC) {
            it->remove();
            changed = true;
        }
    }
    return changed;
}

String toString(const Collection& self) {
    String text("[");
    const std::unique_ptr<Iterator> it(self.iterator());
    for (bool first = true; it->hasNext(); first = false) {
        if (!first) {
            text += ", ";
        }
        const Object* e = it->next();
        text += e == nullptr ? String("null") : e->toString();
    }
    return text += "]";
}

}  // namespace collections

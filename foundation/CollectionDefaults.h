#pragma once

#include "foundation/Collection.h"
#include "foundation/String.h"

// The Collection operations that need only a collection's own size,
// iterator, contains and add; AbstractCollection and AbstractSet share them.
namespace collections {

// Whether o matches element e: o's equals accepts e, or both are null.
bool matches(const Object* o, const Object* e);

void clear(Collection& self);
bool contains(const Collection& self, const Object* o);
bool remove(Collection& self, const Object* o);
bool containsAll(const Collection& self, const Collection* c);
bool addAll(Collection& self, const Collection* c);
// Removes through the iterator every element whose presence in c is `inC`.
bool removeWhere(Collection& self, const Collection* c, bool inC);
// "[a, b]", a null element as "null".
String toString(const Collection& self);

}  // namespace collections

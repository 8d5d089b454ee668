#pragma once

class Collection;
class Object;
class Set;

// Keys to values, both Object pointers. The views handed out by values,
// entrySet and keySet belong to the map.
class Map {
public:
    // One key-value pair of a map's entry set.
    class Entry {
    public:
        Entry() = default;
        virtual ~Entry() = default;

        virtual bool equals(const Object* o) const = 0;
        virtual Object* getKey() const = 0;
        virtual Object* getValue() const = 0;
        // Returns the value replaced.
        virtual Object* setValue(Object* value) = 0;
        virtual int hashCode() const = 0;

    protected:
        Entry(const Entry&) = default;
        Entry& operator=(const Entry&) = default;
    };

    Map() = default;
    virtual ~Map() = default;

    virtual void clear() = 0;
    virtual void putAll(const Map* t) = 0;
    virtual bool isEmpty() const = 0;
    virtual bool containsKey(const Object* key) const = 0;
    virtual bool containsValue(const Object* value) const = 0;
    virtual bool equals(const Object* o) const = 0;
    virtual int size() const = 0;
    virtual int hashCode() const = 0;
    virtual Object* get(const Object* key) const = 0;
    // Returns the value the key had before, or null.
    virtual Object* put(Object* key, Object* value) = 0;
    // Returns the value removed.
    virtual Object* remove(const Object* key) = 0;
    virtual Collection* values() const = 0;
    // A set whose elements are Map::Entry objects.
    virtual Set* entrySet() const = 0;
    virtual Set* keySet() const = 0;

protected:
    Map(const Map&) = default;
    Map& operator=(const Map&) = default;
};

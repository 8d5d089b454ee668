/*
 * Edits the boot loader's environment as a byte image in memory: a CRC word, then a list of
 * NUL-ended entries. Lookups and edits step from entry to entry with entryEnd, and both ways of
 * adding an entry check the room with fits before put writes. The edits leave the CRC stale, so
 * updateCrc must run after the last one and before the image is stored.
 */
#include "tools/nvtool/BootEnvironment.h"

#include <algorithm>
#include <cstring>

#include "tools/nvtool/BigEndian.h"
#include "tools/nvtool/Crc32.h"

bool BootEnvironment::valid() const {
    return readWord(image_.data()) == crc32(image_.data() + AREA, SIZE - AREA);
}

void BootEnvironment::updateCrc() {
    writeWord(image_.data(), crc32(image_.data() + AREA, SIZE - AREA));
}

std::size_t BootEnvironment::entryEnd(std::size_t offset) const {
    const std::uint8_t* nul = std::find(image_.begin() + offset, image_.end(), 0);
    // SIZE comes back in two cases, a NUL in the last byte or no NUL at all, so callers look at
    // the byte before the end to tell them apart.
    return nul == image_.end() ? SIZE : static_cast<std::size_t>(nul - image_.begin()) + 1;
}

std::vector<std::string> BootEnvironment::entries() const {
    std::vector<std::string> result;
    for (std::size_t o = AREA; o < SIZE && image_[o] != 0; o = entryEnd(o)) {
        std::size_t end = entryEnd(o);
        std::size_t length = end - o - (image_[end - 1] == 0 ? 1 : 0);
        result.emplace_back(reinterpret_cast<const char*>(image_.data() + o), length);
    }
    return result;
}

std::size_t BootEnvironment::listEnd() const {
    std::size_t o = AREA;
    while (o < SIZE && image_[o] != 0) o = entryEnd(o);
    return o;
}

std::size_t BootEnvironment::locate(const std::string& name) const {
    const std::string prefix = name + "=";
    for (std::size_t o = AREA; o < SIZE && image_[o] != 0; o = entryEnd(o)) {
        // The length test keeps memcmp inside the image; the "=" in the prefix keeps "ip" from
        // matching "ipaddr=1".
        if (SIZE - o >= prefix.size() &&
            std::memcmp(image_.data() + o, prefix.data(), prefix.size()) == 0) {
            return o;
        }
    }
    return SIZE;
}

bool BootEnvironment::find(const std::string& name, std::string* value) const {
    std::size_t o = locate(name);
    if (o == SIZE) return false;
    std::size_t end = entryEnd(o);
    std::size_t start = o + name.size() + 1;
    *value = std::string(reinterpret_cast<const char*>(image_.data() + start),
                         end - start - (image_[end - 1] == 0 ? 1 : 0));
    return true;
}

// For example, "a" and "b" at offset 4 fill bytes 4 to 7 and the closing NUL byte 8, so the sum is
// 9.
bool BootEnvironment::fits(std::size_t at, const std::string& name,
                           const std::string& value) const {
    // The "=", the entry's NUL and the closing NUL.
    return at + name.size() + value.size() + 3 <= SIZE;
}

void BootEnvironment::put(std::size_t at, const std::string& name, const std::string& value) {
    // The entry (none for an empty value) and the NUL that closes the list.
    std::uint8_t* p = image_.data() + at;
    if (!value.empty()) {
        p = std::copy(name.begin(), name.end(), p);
        *p++ = '=';
        p = std::copy(value.begin(), value.end(), p);
    }
    *p++ = 0;
    *p = 0;
}

bool BootEnvironment::append(const std::string& name, const std::string& value) {
    std::size_t at = listEnd();
    if (!fits(at, name, value)) return false;
    put(at, name, value);
    return true;
}

// With "a=1" at 4 and "b=2" at 8, setting a to 3 moves b to 4, writes "a=3" at 8 and reports 4 as
// changedFrom.
BootEnvironment::Change BootEnvironment::set(const std::string& name, const std::string& value) {
    // The old entry is removed before the room is checked, so a failure needs this copy to undo
    // the move.
    Image before = image_;
    std::size_t found = locate(name);
    std::size_t writeAt;
    if (found == SIZE) {
        writeAt = listEnd();
        found = writeAt;
    } else {
        // The entries after the found one move down over it, in order.
        std::size_t from = entryEnd(found);
        std::size_t rest = listEnd() - from;
        std::memmove(image_.data() + found, image_.data() + from, rest);
        writeAt = found + rest;
        // A last entry that ran to the end of the area without its NUL ends
        // there: it gets its NUL, so the new entry does not run on from it.
        if (rest > 0 && image_[writeAt - 1] != 0) image_[writeAt++] = 0;
    }
    if (!fits(writeAt, name, value)) {
        image_ = before;
        return {false, found};
    }
    put(writeAt, name, value);
    return {true, found};
}

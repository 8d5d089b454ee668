/*
 * Walks a tar archive in memory, header by header, and lists its members or gives the reason for
 * refusing it. Each header is checked for its checksum, its size and mode, its member type and its
 * name; the size then tells how many 512-byte blocks to skip to the next header. The first failed
 * check ends the walk. Members read before it stay in the listing, so a caller must look at the
 * refusal first.
 */
#include "upgrade/ArchiveMembers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t BLOCK = 512;
constexpr std::size_t NAME_SIZE = 100;
constexpr std::size_t MODE_OFFSET = 100;
constexpr std::size_t SIZE_OFFSET = 124;
constexpr std::size_t SIZE_LENGTH = 12;
constexpr std::size_t CHECKSUM_OFFSET = 148;
constexpr std::size_t CHECKSUM_LENGTH = 8;
constexpr std::size_t TYPE_OFFSET = 156;
constexpr std::size_t MAGIC_OFFSET = 257;
constexpr std::size_t PREFIX_OFFSET = 345;
constexpr std::size_t PREFIX_SIZE = 155;

std::string field(const std::uint8_t* header, std::size_t offset, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(header + offset);
    // A field filled to its last byte has no closing NUL, so the search is bounded by the field
    // size.
    return std::string(text, strnlen(text, size));
}

// An octal number as tar writes it: blanks, digits, then a blank or NUL.
// Base-256 numbers (the high bit set) are not taken.
std::optional<std::uint64_t> octal(const std::uint8_t* header, std::size_t offset,
                                   std::size_t size) {
    std::size_t i = 0;
    while (i < size && header[offset + i] == ' ') ++i;
    // Each digit adds three bits: "644" becomes 6, then 52, then 420.
    std::uint64_t value = 0;
    bool digits = false;
    for (; i < size; ++i) {
        const std::uint8_t c = header[offset + i];
        if (c < '0' || c > '7') break;
        // A value with one of its top three bits set would lose them in the shift.
        if (value > (UINT64_MAX >> 3)) return std::nullopt;
        value = value << 3 | static_cast<std::uint64_t>(c - '0');
        digits = true;
    }
    for (; i < size; ++i) {
        if (header[offset + i] != ' ' && header[offset + i] != 0) return std::nullopt;
    }
    if (!digits) return std::nullopt;
    return value;
}

bool allZero(const std::uint8_t* block) {
    for (std::size_t i = 0; i < BLOCK; ++i) {
        if (block[i] != 0) return false;
    }
    return true;
}

// The header sum as tar computes it: every byte, the sum field counted as blanks.
bool checksumHolds(const std::uint8_t* header) {
    const std::optional<std::uint64_t> stored = octal(header, CHECKSUM_OFFSET, CHECKSUM_LENGTH);
    if (!stored) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i) {
        const bool inField = i >= CHECKSUM_OFFSET && i < CHECKSUM_OFFSET + CHECKSUM_LENGTH;
        // The eight bytes of the sum field add 8 * 32 = 256 whatever they hold, since the sum is
        // not known yet when tar computes it.
        sum += inField ? ' ' : header[i];
    }
    return sum == *stored;
}

// The full name: the POSIX prefix joined in front, as tar joins it. The GNU
// format keeps other fields where the prefix would be.
std::string memberName(const std::uint8_t* header) {
    const std::string name = field(header, 0, NAME_SIZE);
    // The sixth byte tells the formats apart: POSIX has a NUL after "ustar", GNU a blank.
    const bool posix = std::memcmp(header + MAGIC_OFFSET, "ustar\0", 6) == 0;
    if (!posix) return name;
    const std::string prefix = field(header, PREFIX_OFFSET, PREFIX_SIZE);
    return prefix.empty() ? name : prefix + "/" + name;
}

// Why a name may not be taken; empty when it may.
std::string nameRefusal(const std::string& name) {
    if (name.empty()) return "a member without a name";
    if (name[0] == '/') return "an absolute name: " + name;
    std::size_t start = 0;
    while (start <= name.size()) {
        // In "a/../b" the part from 2 to 4 is ".." and is refused, while "..a" passes because the
        // whole part is compared. After the last slash the part runs to the end of the name; start
        // then goes past the size and ends the loop.
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return "a name leaving the folder: " + name;
        start = end + 1;
    }
    return {};
}

}  // namespace

ArchiveListing listArchiveMembers(const std::vector<std::uint8_t>& archive) {
    ArchiveListing listing;
    std::size_t at = 0;
    while (at + BLOCK <= archive.size()) {
        const std::uint8_t* header = archive.data() + at;
        // This test comes before the checksum, because a zero block has no digits in its sum field
        // and would count as damaged.
        if (allZero(header)) return listing;
        if (!checksumHolds(header)) {
            listing.refusal = "a damaged header at byte " + std::to_string(at);
            return listing;
        }
        const std::optional<std::uint64_t> size = octal(header, SIZE_OFFSET, SIZE_LENGTH);
        if (!size || !octal(header, MODE_OFFSET, 8)) {
            listing.refusal =
                "a header without a readable size or mode at byte " + std::to_string(at);
            return listing;
        }
        const char type = static_cast<char>(header[TYPE_OFFSET]);
        const std::string name = memberName(header);
        const bool trailingSlash = !name.empty() && name.back() == '/';
        const bool regular = (type == '0' || type == '\0') && !trailingSlash;
        // A plain-file type under a name ending in a slash is a folder, as old tar formats write
        // it.
        const bool directory = type == '5' || ((type == '0' || type == '\0') && trailingSlash);
        if (!regular && !directory) {
            listing.refusal = std::string("a member of type '") +
                              (type == '\0' ? std::string("\\0") : std::string(1, type)) +
                              "' (not a plain file or folder): " + name;
            return listing;
        }
        if (directory && *size != 0) {
            listing.refusal = "a folder member carrying data: " + name;
            return listing;
        }
        std::string refusal = nameRefusal(name);
        if (!refusal.empty()) {
            listing.refusal = refusal;
            return listing;
        }
        listing.members.push_back({name, directory});
        // Data is padded to whole blocks: 0 bytes take 0 blocks, 512 take 1 and 513 take 2.
        const std::uint64_t blocks = (*size + BLOCK - 1) / BLOCK;
        // Comparing in blocks before at moves keeps a huge stated size from wrapping the offset.
        if (blocks > (archive.size() - at) / BLOCK) {
            listing.refusal = "a member cut short: " + name;
            return listing;
        }
        at += BLOCK + static_cast<std::size_t>(blocks) * BLOCK;
    }
    // An archive whose last member ends exactly at its end is accepted without a closing zero
    // block, and an empty archive gives an accepted listing with no members.
    if (at != archive.size()) listing.refusal = "the archive ends inside a header";
    return listing;
}

bool namesTopLevelFile(const std::string& stored, const std::string& file) {
    return stored == file || stored == "./" + file;
}

// libFuzzer entry: the input up to its first NUL is a name, up to the next
// NUL a value to set; the rest, repeated to fill 1024 bytes (so that short
// inputs reach lists that run to the end of the area), is an environment image.
// Properties: the entries read from the image are its bytes up to the list's
// end; a set changes only its entry (the first of its name goes, the new one
// comes last), refuses exactly what does not fit, changes nothing before the
// changed region it reports, and a refused set changes nothing at all.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/nvtool/BootEnvironment.h"

namespace {

using Entries = std::vector<std::string>;

void check(bool property) {
    if (!property) std::abort();
}

// The entries laid out as the image holds them, each with its NUL, and the
// closing NUL, as far as the area reaches.
void checkEntriesAreTheImage(const BootEnvironment& environment) {
    std::string laidOut;
    for (const std::string& entry : environment.entries()) {
        check(!entry.empty() && entry.find('\0') == std::string::npos);
        laidOut += entry + '\0';
    }
    laidOut += '\0';
    const BootEnvironment::Image& image = environment.image();
    const std::string area(image.begin() + BootEnvironment::AREA, image.end());
    check(laidOut.compare(0, area.size(), area, 0, laidOut.size()) == 0);
}

bool isEntryOf(const std::string& entry, const std::string& name) {
    return entry.compare(0, name.size() + 1, name + "=") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nameEnd = input.find('\0');
    if (nameEnd == std::string::npos) return 0;
    const std::size_t valueEnd = input.find('\0', nameEnd + 1);
    if (valueEnd == std::string::npos) return 0;
    const std::string name = input.substr(0, nameEnd);
    const std::string value = input.substr(nameEnd + 1, valueEnd - nameEnd - 1);
    const std::string pattern = input.substr(valueEnd + 1);
    if (name.empty() || name.find('=') != std::string::npos || pattern.empty()) return 0;
    BootEnvironment::Image image;
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
    }

    BootEnvironment environment(image);
    checkEntriesAreTheImage(environment);
    const Entries before = environment.entries();

    Entries expected = before;
    auto found = std::find_if(expected.begin(), expected.end(),
                              [&](const std::string& e) { return isEntryOf(e, name); });
    if (found != expected.end()) expected.erase(found);
    std::size_t writeAt = BootEnvironment::AREA;
    for (const std::string& entry : expected) writeAt += entry.size() + 1;
    const bool fits = writeAt + name.size() + value.size() + 3 <= BootEnvironment::SIZE;
    if (!value.empty()) expected.push_back(name + "=" + value);

    BootEnvironment::Change change = environment.set(name, value);
    check(change.fits == fits);
    if (!fits) {
        check(environment.image() == image);
        return 0;
    }
    check(std::equal(image.begin(), image.begin() + static_cast<long>(change.changedFrom),
                     environment.image().begin()));
    check(environment.entries() == expected);
    checkEntriesAreTheImage(environment);
    std::string stored;
    const bool alone = std::count_if(expected.begin(), expected.end(), [&](const std::string& e) {
                           return isEntryOf(e, name);
                       }) == (value.empty() ? 0 : 1);
    if (alone) check(environment.find(name, &stored) == !value.empty() && stored == value);
    return 0;
}

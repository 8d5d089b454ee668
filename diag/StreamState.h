#pragma once

#include <ostream>

// Restores a stream's fill and format flags when a print is done, all but the
// number base: each print leaves the base as its form says (some return to
// decimal, some leave hexadecimal for what follows on the line).
class StreamState {
public:
    explicit StreamState(std::ostream& os) : os_(os), flags_(os.flags()), fill_(os.fill()) {}
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;
    ~StreamState() {
        const std::ios_base::fmtflags base = os_.flags() & std::ios_base::basefield;
        os_.flags((flags_ & ~std::ios_base::basefield) | base);
        os_.fill(fill_);
    }

private:
    std::ostream& os_;
    std::ios_base::fmtflags flags_;
    char fill_;
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The flash under the database, one session (an open of the node) at a time.
// A transfer counts only when every byte was moved; on failure errno tells why.
class FlashSession {
public:
    enum class Step { Done, Seek, Transfer };

    virtual ~FlashSession() = default;
    virtual Step read(std::uint32_t address, std::uint8_t* out, std::size_t n) = 0;
    virtual Step write(std::uint32_t address, const std::uint8_t* bytes, std::size_t n) = 0;
};

class FlashDatabase {
public:
    virtual ~FlashDatabase() = default;
    // nullptr when the flash cannot be opened.
    virtual std::unique_ptr<FlashSession> open() = 0;
};

// The board's flash node, opened for reading and writing for each session.
class FlashNode : public FlashDatabase {
public:
    std::unique_ptr<FlashSession> open() override;
};

#pragma once

#include <cstdint>

#include "platform/EepromLayout.h"

// Writes pieces of the EEPROM through its node: open write-only, then for
// each piece seek and write, then close. The first failure is reported as the
// system error after "<op> - <step>_i2c" and the line "<op> <lead> failed to
// ..." and ends the writes.
class EepromWriter {
public:
    static constexpr const char* NODE = platform::eeprom::NODE;

    // op names the operation in the lines; openLead and lead are the spacing
    // the lines put between the name and "failed to".
    EepromWriter(const char* op, const char* openLead, const char* lead);
    EepromWriter(const EepromWriter&) = delete;
    EepromWriter& operator=(const EepromWriter&) = delete;
    ~EepromWriter();

    // False once any step has failed; later writes then do nothing.
    bool write(int offset, const std::uint8_t* bytes, int length);
    bool ok() const { return fd_ >= 0 && !failed_; }

private:
    void fail(const char* step, const char* what);

    const char* op_;
    const char* lead_;
    int fd_;
    bool failed_ = false;
};

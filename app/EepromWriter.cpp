/*
 * Opens the EEPROM node on construction, places each piece with an absolute seek before writing
 * it, and closes the node on destruction. A failed open leaves the descriptor negative and a
 * failed step sets a flag; either makes ok() false, so a series of writes stops at its first
 * failure and reports it once.
 */
#include "app/EepromWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "diag/DebugLog.h"
#include "platform/Platform.h"

EepromWriter::EepromWriter(const char* op, const char* openLead, const char* lead)
    : op_(op), lead_(lead), fd_(platform::open(NODE, O_WRONLY)) {
    if (fd_ < 0) {
        std::perror((std::string(op_) + " - open_i2c").c_str());
        DebugLog(DebugLog::ALWAYS) << op_ << openLead << "failed to open the i2c eeprom driver";
    }
}

EepromWriter::~EepromWriter() {
    if (fd_ >= 0) platform::close(fd_);
}

bool EepromWriter::write(int offset, const std::uint8_t* bytes, int length) {
    if (!ok()) return false;
    if (platform::lseek(fd_, offset, SEEK_SET) < 0) {
        fail("lseek", "seek on");
        return false;
    }
    // A short write counts as a failure too, though the bytes it did store stay in the EEPROM.
    if (platform::write(fd_, bytes, static_cast<size_t>(length)) != length) {
        fail("write", "write to");
        return false;
    }
    return true;
}

void EepromWriter::fail(const char* step, const char* what) {
    failed_ = true;
    std::perror((std::string(op_) + " - " + step + "_i2c").c_str());
    DebugLog(DebugLog::ALWAYS) << op_ << lead_ << "failed to " << what << " the i2c eeprom";
}

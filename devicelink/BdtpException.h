#pragma once

#include "foundation/Exceptions.h"

// Base of the BDTP protocol failures.
class BdtpException : public IoException {
public:
    using IoException::IoException;
};

// A frame whose checksum does not add up. It carries the sequence number of
// the damaged packet, so that the receiver can answer it.
class BdtpInvalidChecksumException : public BdtpException {
public:
    BdtpInvalidChecksumException(const String& message, int sequenceNumber)
        : BdtpException(message), sequenceNumber_(sequenceNumber) {}

    int getSequenceNumber() const { return sequenceNumber_; }

private:
    int sequenceNumber_;
};

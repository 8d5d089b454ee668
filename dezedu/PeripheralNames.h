#pragma once

#include <cstdint>
#include <ostream>

// Names of the keyboard, mouse, PS/2 and tone values; "" for a value without one.
const char* keyboardTypeName(std::uint32_t type);
const char* keyboardModeName(std::uint32_t mode);
const char* countryName(std::uint32_t country);
const char* mouseTypeName(std::uint32_t type);
const char* scrollDriverName(std::uint32_t type);
const char* resolutionName(std::uint32_t resolution);
const char* toneName(std::uint32_t tone);

// Bit sets print the names of the bits that are on, in bit order, without separators.
void printLeds(std::ostream& os, std::uint32_t bits);
void printMouseStatus(std::ostream& os, std::uint32_t bits);
void printFlushBuffers(std::ostream& os, std::uint32_t bits);
void printFlushPurpose(std::ostream& os, std::uint32_t bits);
// One of the known sample rates as a number in the stream's base; nothing otherwise.
void printSampleRate(std::ostream& os, std::uint32_t rate);

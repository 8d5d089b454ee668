#pragma once

#include <string>

#include "tools/nvtool/BootEnvironment.h"

// Reads the lines of a variables file for the boot environment through the
// platform, one character at a time: blanks and control characters before a
// line's first other character are skipped (so empty lines vanish), control
// characters inside a line other than tabs are dropped, trailing blanks are
// cut, and a line keeps at most 1023 characters.
class VariablesFile {
public:
    static constexpr std::size_t LINE_LIMIT = 1023;

    // Opens the file; check isOpen.
    explicit VariablesFile(const std::string& path);
    VariablesFile(const VariablesFile&) = delete;
    VariablesFile& operator=(const VariablesFile&) = delete;
    ~VariablesFile();

    bool isOpen() const { return fd_ >= 0; }
    // The next line; false at the end of the file with nothing kept, or once
    // a read failed.
    bool nextLine(std::string* line);
    // True when a read failed: the lines so far are not the whole file.
    bool failed() const { return failed_; }

    // Splits a line into name and value: the name before the first "=" without
    // trailing blanks, the value after it without leading blanks. False for a
    // line without "=", one that begins with it, or one with an empty value.
    static bool parse(const std::string& line, std::string* name, std::string* value);

private:
    // The next byte, or -1 at the end of the file or after a failed read.
    int nextByte();

    int fd_;
    char buffer_[256];
    std::size_t have_ = 0;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// The environment a variables file describes, as saveenv stores it: the
// entries of the lines that parse, in order, in a fresh image (its CRC not
// computed). False when the file cannot be opened or read whole, or when its
// entries do not fit.
bool readVariables(const std::string& path, BootEnvironment* environment);

// The variables file of an environment, as getenv writes it: each entry and a newline.
std::string variablesText(const BootEnvironment& environment);

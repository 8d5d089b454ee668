/*
 * Turns a text file of name=value lines into a boot environment, and an environment back into such
 * text. readVariables takes lines from nextLine, which draws on a 256-byte buffer that nextByte
 * refills, and appends what parse accepts. A failed read ends the lines just as the end of the
 * file does, so failed() has to be asked after the loop.
 */
#include "tools/nvtool/VariablesFile.h"

#include <fcntl.h>

#include "platform/Platform.h"

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t';
}
bool isControl(int c) {
    return c < 32 || c == 127;
}

}  // namespace

VariablesFile::VariablesFile(const std::string& path)
    : fd_(platform::open(path.c_str(), O_RDONLY)) {}

VariablesFile::~VariablesFile() {
    if (fd_ >= 0) platform::close(fd_);
}

int VariablesFile::nextByte() {
    if (used_ == have_) {
        if (failed_) return -1;
        ssize_t n = platform::read(fd_, buffer_, sizeof buffer_);
        // Remembered so that no later call reads again.
        if (n < 0) failed_ = true;
        if (n <= 0) return -1;
        have_ = static_cast<std::size_t>(n);
        used_ = 0;
    }
    return static_cast<unsigned char>(buffer_[used_++]);
}

bool VariablesFile::nextLine(std::string* line) {
    line->clear();
    int c = nextByte();
    while (c >= 0 && (isBlank(c) || isControl(c))) c = nextByte();
    if (c < 0) return false;
    for (; c >= 0 && c != '\n'; c = nextByte()) {
        // Drops, for example, the carriage return of a CRLF line end.
        if (isControl(c) && !isBlank(c)) continue;
        // Characters past the limit are still consumed up to the newline, otherwise the rest of a
        // long line would come back as a line of its own.
        if (line->size() < LINE_LIMIT) line->push_back(static_cast<char>(c));
    }
    while (!line->empty() && isBlank(static_cast<unsigned char>(line->back()))) line->pop_back();
    return true;
}

bool VariablesFile::parse(const std::string& line, std::string* name, std::string* value) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    std::size_t nameEnd = equals;
    while (nameEnd > 0 && isBlank(static_cast<unsigned char>(line[nameEnd - 1]))) --nameEnd;
    std::size_t valueStart = equals + 1;
    while (valueStart < line.size() && isBlank(static_cast<unsigned char>(line[valueStart]))) {
        ++valueStart;
    }
    // nameEnd is 0 when nothing but blanks stands before the "=".
    if (valueStart == line.size() || nameEnd == 0) return false;
    *name = line.substr(0, nameEnd);
    *value = line.substr(valueStart);
    return true;
}

bool readVariables(const std::string& path, BootEnvironment* environment) {
    *environment = BootEnvironment();
    VariablesFile variables(path);
    if (!variables.isOpen()) return false;
    std::string line, name, value;
    while (variables.nextLine(&line)) {
        if (!VariablesFile::parse(line, &name, &value)) continue;
        // On this failure the environment keeps the entries appended so far, so callers must not
        // use it.
        if (!environment->append(name, value)) return false;
    }
    // A file read only in part would replace the environment with a part of it.
    return !variables.failed();
}

std::string variablesText(const BootEnvironment& environment) {
    std::string text;
    for (const std::string& entry : environment.entries()) text += entry + "\n";
    return text;
}

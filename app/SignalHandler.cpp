#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "app/KelApp.h"

namespace {

// The SIGSEGV handling that was in force before ours: the sanitizer's in the
// sanitized build, otherwise the default. Set before any thread runs.
struct sigaction replaced = {};

bool isOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &KelApp::signalHandler;
}

// The helpers below run inside the handler: no allocation, no stdio.
std::size_t putText(char* out, std::size_t at, const char* text) {
    while (*text != '\0') out[at++] = *text++;
    return at;
}

std::size_t putDecimal(char* out, std::size_t at, long value) {
    char digits[24];
    std::size_t count = 0;
    unsigned long rest =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) out[at++] = '-';
    while (count > 0) out[at++] = digits[--count];
    return at;
}

void writeAll(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, text, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void KelApp::installSignalHandler() {
    struct sigaction action = {};
    action.sa_sigaction = &KelApp::signalHandler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    if (::sigaction(SIGSEGV, &action, &previous) == 0 && !isOurs(previous)) replaced = previous;
}

void KelApp::signalHandler(int sig, siginfo_t* info, void* context) {
    char line[96];
    std::size_t size = putText(line, 0, "Signal :: ");
    size = putDecimal(line, size, sig);
    size = putText(line, size, " caught for PID: ");
    size = putDecimal(line, size, ::getpid());
    line[size++] = '\n';
    writeAll(line, size);

    // The sanitizer's own report of the fault; it ends the process itself.
    if ((replaced.sa_flags & SA_SIGINFO) != 0) {
        if (replaced.sa_sigaction != nullptr) replaced.sa_sigaction(sig, info, context);
    } else if (replaced.sa_handler != SIG_DFL && replaced.sa_handler != SIG_IGN) {
        replaced.sa_handler(sig);
    }
    ::_exit(128 + sig);
}

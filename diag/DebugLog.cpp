#include "diag/DebugLog.h"

#include <pthread.h>

#include <cstdio>

// The write is a cancellation point, and a line is mostly written from a
// destructor: a thread cancelled inside it would be unwound out of that
// destructor, which ends the whole program. So a cancel request waits for the
// thread's next cancellation point. Plain calls, as nothing here can throw.
void writeLogLine(const std::string& line) {
    std::string out = line;
    out += '\n';
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    pthread_setcancelstate(previous, nullptr);
}

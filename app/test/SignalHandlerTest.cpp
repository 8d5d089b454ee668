#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/KelApp.h"

namespace {

// A real fault: a write to a page that may not be written.
void writeToProtectedPage() {
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, page);
    *static_cast<volatile int*>(page) = 1;
}

bool endedWithFailure(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

TEST(KelAppSignalHandlerDeathTest, AFaultIsReportedAndEndsTheProcessWithFailure) {
    // Standard output goes to standard error, where the death test looks.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            KelApp::installSignalHandler();
            writeToProtectedPage();
            std::exit(0);
        },
        endedWithFailure,
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizer still reports the fault after the line.
        "Signal :: 11 caught for PID: [0-9]+\n(.|\n)*Sanitizer: SEGV"
#else
        "^Signal :: 11 caught for PID: [0-9]+\n$"
#endif
    );
}

TEST(KelAppSignalHandlerDeathTest, WithoutAHandlerBeforeItTheStatusNamesTheSignal) {
    EXPECT_EXIT(
        {
            struct sigaction dfl = {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(SIGSEGV, &dfl, nullptr);
            KelApp::installSignalHandler();
            ::raise(SIGSEGV);
        },
        testing::ExitedWithCode(128 + SIGSEGV), "");
}

}  // namespace

/*
 * Runs KelApp::makeSystemCall on small shell scripts and checks the status it returns and the
 * lines it prints. The fixture writes the scripts into a temporary board root, and call() captures
 * both output streams around one call, so said() and err_ refer to the latest call. The status is
 * the raw wait status, or -1 when the program could not start.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "app/KelApp.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds LIMIT(20000);

// Stand-in programs in a fresh board root.
class MakeSystemCall : public ::testing::Test {
protected:
    // Returns the call's result and keeps its lines.
    int call(const std::string& path, const std::vector<std::string>& arguments,
             milliseconds limit = LIMIT) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = KelApp::makeSystemCall(path, arguments, limit);
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return status;
    }
    bool said(const std::string& text) const { return out_.find(text) != std::string::npos; }

    sim::TempBoardRoot root_;
    std::string out_;
    std::string err_;
};

TEST_F(MakeSystemCall, GivesTheWaitStatusOfTheProgram) {
    // Its exit code is the number of arguments it was given, each whole.
    root_.writeFile("/bin/count", "#!/bin/sh\nexit $#\n", 0755);
    // A normal exit puts the code in the second byte of the wait status: 3 arguments give 3 << 8 =
    // 768, the number printed below.
    EXPECT_EQ(3 << 8, call("/bin/count", {"one", "two words", "$(three)"}));
    EXPECT_TRUE(said("KelApp::makeSystemCall  -  start of FORK process\n"));
    EXPECT_TRUE(said("KelApp::makeSystemCall  -  child exit code = 768\n"));

    root_.writeFile("/bin/killed", "#!/bin/sh\nkill -TERM $$\n", 0755);
    // A death by signal leaves the signal's number in the low bits, unshifted.
    EXPECT_EQ(SIGTERM, call("/bin/killed", {}));
}

TEST_F(MakeSystemCall, AProgramThatCannotStartGivesMinusOne) {
    EXPECT_EQ(-1, call("/bin/missing", {}));
    EXPECT_NE(std::string::npos,
              err_.find("KelApp::makeSystemCall  -  : No such file or directory"));
    EXPECT_TRUE(said("ENOENT errno == 0x2\n"));
    EXPECT_FALSE(said("child exit code"));
}

TEST_F(MakeSystemCall, AProgramPastItsLimitIsKilled) {
    // exec turns the shell into the sleep, so the kill ends the sleep itself and leaves no child
    // behind.
    root_.writeFile("/bin/hang", "#!/bin/sh\nexec sleep 30\n", 0755);
    EXPECT_EQ(SIGKILL, call("/bin/hang", {}, milliseconds(200)));
    EXPECT_TRUE(said("KelApp::makeSystemCall  -  time limit passed, program killed\n"));
    EXPECT_TRUE(said("KelApp::makeSystemCall  -  child exit code = 9\n"));
}

}  // namespace

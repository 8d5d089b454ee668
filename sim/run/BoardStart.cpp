#include "platform/BoardStart.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/host/SimulatedBoard.h"
#include "sim/run/BoardHost.h"
#include "sim/run/BoardLine.h"
#include "sim/run/ControlChannel.h"
#include "sim/run/Provisioning.h"

namespace {

namespace fs = std::filesystem;
using sim::run::writeBoardLine;

constexpr const char* DESCRIPTION = "board.conf";
constexpr const char* CONTROL = "control";
constexpr const char* REBOOT_REQUESTED = "reboot-requested";

// The board of this process. It lives until the process ends: the unit's
// threads may use its devices to the last.
struct RunningBoard {
    std::unique_ptr<sim::run::BoardHost> host;
    std::unique_ptr<sim::run::ControlChannel> control;
};
RunningBoard* running = nullptr;

// At exit the board's own threads stop, before the statics they use go.
void stopBoardThreads() {
    running->control.reset();
    running->host->stopPeers();
}

// Whoever started the unit starts it again when it finds the request.
void requestReboot() {
    const fs::path request = fs::path(platform::host::boardRoot()) / REBOOT_REQUESTED;
    std::ofstream file(request);
    file << "reboot\n";
    file.close();
    writeBoardLine(file ? "the unit asks for a reboot: it stops, to be started again"
                        : "the unit asks for a reboot, but " + request.string() +
                              " cannot be written: it only stops");
    ::kill(::getpid(), SIGTERM);
}

bool readDescription(const fs::path& file, std::string& text) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        std::ofstream(file) << sim::run::DEFAULT_BOARD_DESCRIPTION;
        writeBoardLine("no board description: wrote the default one to " + file.string());
    }
    std::ifstream in(file);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in) {
        writeBoardLine("cannot read the board description " + file.string());
        return false;
    }
    text = content.str();
    return true;
}

// What the board's threads inherit from the thread that starts them, while
// they are started. Signals meant for the unit (a stop, a reboot's SIGTERM)
// must reach the unit's threads, never the board's: every signal is blocked.
// They are named BOARD_THREAD_NAME, so that what the board costs is told apart
// from what the unit costs.
class BoardThreadsStart {
public:
    BoardThreadsStart() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &signals_);
        ::prctl(PR_GET_NAME, name_);
        ::prctl(PR_SET_NAME, sim::run::BOARD_THREAD_NAME);
    }
    BoardThreadsStart(const BoardThreadsStart&) = delete;
    BoardThreadsStart& operator=(const BoardThreadsStart&) = delete;
    ~BoardThreadsStart() {
        ::prctl(PR_SET_NAME, name_);
        pthread_sigmask(SIG_SETMASK, &signals_, nullptr);
    }

private:
    sigset_t signals_;
    char name_[16] = {};
};

}  // namespace

namespace platform {

bool startBoard() {
    const fs::path root = host::boardRoot();
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        writeBoardLine("cannot make the board root " + root.string() + ": " + ec.message());
        return false;
    }
    std::string text;
    if (!readDescription(root / DESCRIPTION, text)) return false;
    std::string error;
    const std::optional<sim::run::BoardDescription> description =
        sim::run::parseBoardDescription(text, error);
    if (!description) {
        writeBoardLine((root / DESCRIPTION).string() + ", " + error);
        return false;
    }
    if (!sim::run::provisionBoardRoot(*description, error)) {
        writeBoardLine("cannot provision the board root " + root.string() + ": " + error);
        return false;
    }
    auto board = std::make_unique<RunningBoard>();
    const BoardThreadsStart boardThreads;
    board->host = std::make_unique<sim::run::BoardHost>(*description, requestReboot);
    sim::run::BoardHost& host = *board->host;
    if (!host.error().empty()) {
        writeBoardLine("cannot link to another unit, " + host.error());
        return false;
    }
    board->control = std::make_unique<sim::run::ControlChannel>(
        (root / CONTROL).string(), [&host](const std::string& line) { return host.command(line); });
    if (!board->control->ready()) {
        writeBoardLine(board->control->error());
        return false;
    }
    running = board.release();
    std::atexit(stopBoardThreads);
    writeBoardLine("root " + root.string() + ": " + host.summary());
    writeBoardLine(std::string("commands (") + sim::run::BoardHost::COMMANDS + ") go to " +
                   (root / CONTROL).string());
    return true;
}

}  // namespace platform

/*
 * Runs the launcher as a child process on a temporary folder, and runs clients and board commands
 * beside it. They are tied together by that folder, which each of them gets through the same
 * environment variables. start() has to come before stop(), noNetworkHere() and launcher(), which
 * use launcher_ without a check; it is null until then. The waits for an answer repeat a whole
 * program run until it succeeds or a steady-clock deadline has passed.
 */
#include "UnitRun.h"

#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace sim::run::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

}  // namespace

// The build's emulator words, joined by "|", in front of each built program.
std::vector<std::string> builtProgram(const char* path) {
    // An empty word between two bars is dropped, so "a||b" gives a and b, and with no emulator
    // words the result is the path alone.
    std::vector<std::string> words;
    std::stringstream list(KEL_EMULATOR);
    for (std::string word; std::getline(list, word, '|');) {
        if (!word.empty()) words.push_back(word);
    }
    words.push_back(path);
    return words;
}

UnitRun::UnitRun(const std::string& description, Kind kind) : kind_(kind) {
    std::string pattern = (fs::temp_directory_path() / "kel-run-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so folder_ can be taken from the
    // pattern only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("UnitRun: mkdtemp failed");
    folder_ = pattern;
    if (kind_ == RACK) {
        // The stream is a temporary: it closes at the end of the statement, so the text is written
        // out before start() can run the launcher on it.
        std::ofstream(folder_ / "test.rack") << description;
        return;
    }
    fs::create_directories(folder_ / "board");
    std::ofstream(folder_ / "board" / "board.conf") << description;
}

UnitRun::~UnitRun() {
    // The launcher ends first, since what it runs uses the folder. With the error code, a failed
    // removal does not throw out of the destructor.
    launcher_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::map<std::string, std::string> UnitRun::environment() const {
    if (kind_ == RACK) return {{"KEL_RUN_DIR", folder_.string()}};
    return {{"KEL_RUN_DIR", folder_.string()}, {"KEL_BOARD_ROOT", (folder_ / "board").string()}};
}

bool UnitRun::start() {
    std::vector<std::string> argv = {KEL_RUN_UNIT};
    if (kind_ == RACK) argv = {KEL_RUN_RACK, (folder_ / "test.rack").string()};
    for (const std::string& word : builtProgram(KEL_APP)) argv.push_back(word);
    launcher_ = std::make_unique<RunProcess>(argv, environment());
    // On a time-out launcher_ is kept, so its output can still be read for the reason.
    return launcher_->await(kind_ == RACK ? "run: rack of" : "run: board root", 0, 30s).has_value();
}

bool UnitRun::noNetworkHere() const {
    return launcher_->output().find("cannot make a network namespace") != std::string::npos;
}

RunResult UnitRun::client(const std::vector<std::string>& args, std::chrono::seconds limit) const {
    std::vector<std::string> timed = {"--timeout", "2000"};
    timed.insert(timed.end(), args.begin(), args.end());
    return clientAsTyped(timed, limit);
}

RunResult UnitRun::clientAsTyped(const std::vector<std::string>& args,
                                 std::chrono::seconds limit) const {
    std::vector<std::string> argv = {KEL_UNIT_CLIENT};
    for (const std::string& word : builtProgram(KEL_CLIENT)) argv.push_back(word);
    argv.insert(argv.end(), args.begin(), args.end());
    return runToEnd(argv, environment(), limit);
}

RunResult UnitRun::clientOnceAnswered(const std::vector<std::string>& args,
                                      std::chrono::seconds within) const {
    // The deadline is looked at only between runs: there is at least one, and the last may overrun
    // by client()'s default limit of 30 s.
    const auto deadline = std::chrono::steady_clock::now() + within;
    RunResult result = client(args);
    while (result.status != 0 && std::chrono::steady_clock::now() < deadline) result = client(args);
    return result;
}

RunResult UnitRun::control(const std::string& command, int unit) const {
    std::map<std::string, std::string> environment = this->environment();
    // Unit 0 stands for no unit named, and KEL_UNIT is then left out.
    if (unit != 0) environment["KEL_UNIT"] = std::to_string(unit);
    return runToEnd({KEL_UNIT_CONTROL, command}, environment, 90s);
}

std::string UnitRun::board(const std::string& command, int unit) const {
    const RunResult answered = control(command, unit);
    const std::string line = answered.output.substr(0, answered.output.find('\n'));
    if (line.rfind("board: ", 0) != 0) return "";
    // A rack's unit names itself: the answer is the rest when it is the unit asked.
    const std::string named = "board: unit " + std::to_string(unit) + ": ";
    // For unit 2, "board: unit 2: on" becomes "board: on", while "board: unit 3: on" stays whole.
    // The colon in the prefix keeps unit 1 from matching unit 12.
    if (kind_ == RACK && line.rfind(named, 0) == 0) return "board: " + line.substr(named.size());
    return line;
}

std::string UnitRun::boardUntil(const std::string& command, const std::string& text,
                                std::chrono::seconds within, int unit) const {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::string answer;
    do {
        // Asked at least once, even with no time given; a command begun just before the deadline
        // may still take control()'s 90 s.
        answer = board(command, unit);
    } while (answer.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline);
    return answer;
}

std::optional<int> UnitRun::stop() {
    launcher_->signal(SIGINT);
    const std::optional<int> status = launcher_->awaitExit(60s);
    // The status alone does not mean that all output has arrived; this wait lets a test read the
    // rest, and its result does not change what is returned.
    launcher_->awaitOutputEnd(10s);
    return status;
}

std::optional<pid_t> UnitRun::unitProcess(int unit) const {
    // Unit 0 reads unit.pid, unit 2 reads unit2.pid. A file that is absent or holds no number
    // gives no process.
    std::ifstream file(folder_ / (unit == 0 ? "unit.pid" : "unit" + std::to_string(unit) + ".pid"));
    pid_t pid = 0;
    if (!(file >> pid)) return std::nullopt;
    return pid;
}

}  // namespace sim::run::test

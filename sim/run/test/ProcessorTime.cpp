/*
 * Adds up user and system clock ticks over the threads that /proc lists for a process, split by
 * thread name into two totals. The totals only grow while the threads live, so a share of a core
 * comes from the difference of two readings.
 */
#include "ProcessorTime.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/run/BoardHost.h"

namespace sim::run::test {

namespace fs = std::filesystem;

ProcessorTime processorTime(pid_t pid) {
    ProcessorTime time;
    for (const fs::directory_entry& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        // A thread that ended after it was listed has no line to read and is left out.
        if (!std::getline(stat, line)) continue;
        // The last ')' ends the name, which may itself hold parentheses or blanks.
        const std::size_t open = line.find('('), close = line.rfind(')');
        const std::string name = line.substr(open + 1, close - open - 1);
        // After the name: state, then fields 4 to 13, then utime and stime.
        std::istringstream fields(line.substr(close + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i) fields >> skip;
        long user = 0, system = 0;
        fields >> user >> system;
        (name == BOARD_THREAD_NAME ? time.board : time.unit) += user + system;
    }
    return time;
}

double percentOfOneCore(long ticks, std::chrono::seconds window) {
    return 100.0 * static_cast<double>(ticks) /
           (static_cast<double>(::sysconf(_SC_CLK_TCK)) * window.count());
}

}  // namespace sim::run::test

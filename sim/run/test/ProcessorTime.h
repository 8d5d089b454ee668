#pragma once

#include <sys/types.h>

#include <chrono>

namespace sim::run::test {

// Processor time used so far by a unit's process: its own threads, and the
// board host's (named BOARD_THREAD_NAME), in clock ticks.
struct ProcessorTime {
    long unit = 0;
    long board = 0;
};

ProcessorTime processorTime(pid_t pid);

// Ticks used over a window as a percentage of one core.
double percentOfOneCore(long ticks, std::chrono::seconds window);

}  // namespace sim::run::test

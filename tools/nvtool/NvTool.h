#pragma once

// nvtool's command line: an optional "-s" switch, one instruction and its
// parameters. Returns the exit status: 0, or -1 (255) on any failure.
int nvtoolMain(int argc, char* argv[]);

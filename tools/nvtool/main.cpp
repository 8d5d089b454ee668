/*
 * Hands the arguments to nvtoolMain, whose result becomes the exit status.
 */
#include "tools/nvtool/NvTool.h"

int main(int argc, char* argv[]) {
    return nvtoolMain(argc, argv);
}

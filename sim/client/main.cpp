/*
 * Passes the command line to runClient and returns its exit status.
 */
#include <iostream>

#include "sim/client/KelClient.h"

int main(int argc, char** argv) {
    return sim::client::runClient(argc, argv, std::cerr);
}

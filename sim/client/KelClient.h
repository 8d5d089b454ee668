#pragma once

#include <ostream>

#include "dezedu/UID.h"
#include "sim/client/ClientOptions.h"

namespace sim::client {

// The client's own UID, a management station's (device type MSA): the source
// of every request and the destination of every answer it takes.
UID clientUid();

// Runs one checked invocation: every answer is printed through the message
// printer on standard output, with the client's own lines there too; why the
// unit did not answer as asked goes to `err`. The exit status: 0 answered as
// asked, 1 no answer in time or refused.
int runInvocation(const Invocation& invocation, std::ostream& err);

// The whole program: a bad command line gives status 2, its reason and the
// usage on `err`.
int runClient(int argc, const char* const* argv, std::ostream& err);

}  // namespace sim::client

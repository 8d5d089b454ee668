#include "dezedu/OutboundQueue.h"

#include <atomic>

namespace {

// Installed once at start-up and read by every sending thread.
std::atomic<OutboundQueue*> current{nullptr};

}  // namespace

void OutboundQueue::install(OutboundQueue* queue) { current.store(queue); }

OutboundQueue* OutboundQueue::installed() { return current.load(); }

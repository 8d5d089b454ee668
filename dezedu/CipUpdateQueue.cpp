/*
 * Keeps the installed queue in an atomic pointer, null until install and not owned.
 */
#include "dezedu/CipUpdateQueue.h"

#include <atomic>

namespace {

std::atomic<CipUpdateQueue*> current{nullptr};

}  // namespace

void CipUpdateQueue::install(CipUpdateQueue* queue) { current.store(queue); }

CipUpdateQueue* CipUpdateQueue::installed() { return current.load(); }

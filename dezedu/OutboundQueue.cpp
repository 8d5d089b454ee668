/*
 * Looks the queue up anew for each message, so bytes sent before one is installed are lost, not
 * kept for it.
 */
#include "dezedu/OutboundQueue.h"

#include "diag/DebugLog.h"

void OutboundQueue::deliver(int port, int length, const std::uint8_t* bytes) {
    OutboundQueue* queue = installed();
    if (queue == nullptr) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << " OutboundQueue Err : no outbound queue, " << length << " bytes for Port 0x"
            << std::uppercase << std::hex << port << " dropped";
        return;
    }
    queue->queueBytes(port, length, bytes);
}

/*
 * Provides a board start that does no work and reports success.
 */
#include "platform/BoardStart.h"

namespace platform {

bool startBoard() {
    return true;
}

}  // namespace platform

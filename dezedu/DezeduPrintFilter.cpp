/*
 * Creates the one shared filter on first use and answers type checks from the message catalogue.
 */
#include "dezedu/DezeduPrintFilter.h"

#include "dezedu/MessageCatalogue.h"

DezeduPrintFilter& DezeduPrintFilter::instance() {
    static DezeduPrintFilter filter;
    return filter;
}

int DezeduPrintFilter::isTypeOn(std::uint32_t type) {
    return MessageCatalogue::kind(type).known() ? 1 : 0;
}

/*
 * Prints a packet by its type code: once the null and known-code checks pass, the catalogue entry
 * either prints it through its class or leaves a line showing the code.
 */
#include "dezedu/DezeduPrinterKel.h"

#include <iostream>

#include "dezedu/DezeduPrintFilter.h"
#include "dezedu/MessageCatalogue.h"

namespace {

void printLine(const char* text) {
    std::cout << " DezeduPrinterKel : " << text << '\n';
}

void printCode(std::uint32_t type, const char* what) {
    // Stream flags persist, so case and base are put back; otherwise later numbers on std::cout
    // would appear in hexadecimal. Code 0xAB shows as 0x[AB].
    std::cout << " DezeduPrinterKel : Packet type 0x[" << std::uppercase << std::hex << type
              << std::nouppercase << std::dec << "] " << what << '\n';
}

}  // namespace

DezeduPrinterKel& DezeduPrinterKel::instance() {
    static DezeduPrinterKel printer;
    return printer;
}

void DezeduPrinterKel::print(const Packet* packet) const {
    // Has to come first, because getType is called on the pointer next.
    if (packet == nullptr) {
        printLine("Nothing to print null pointer");
        return;
    }
    const std::uint32_t type = packet->getType();
    if (DezeduPrintFilter::isTypeOn(type) == 0) {
        printLine("print turned off for this packet ");
        return;
    }
    const MessageKind& kind = MessageCatalogue::kind(type);
    if (kind.hasClass()) {
        // A packet whose object is not of the class its code names is not printed.
        if (!kind.print(std::cout, *packet)) printLine("print turned off for this packet ");
        return;
    }
    printCode(type, kind.handling == Handling::DOES_NOT_EXIST ? "Does not exist" : "Not done yet");
}

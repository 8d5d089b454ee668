#pragma once

class Packet;

// Prints any message on standard output by its type code, with its class's print.
class DezeduPrinterKel {
public:
    static DezeduPrinterKel& instance();

    DezeduPrinterKel(const DezeduPrinterKel&) = delete;
    DezeduPrinterKel& operator=(const DezeduPrinterKel&) = delete;

    // A null packet, a code outside the message set, a code without a class
    // and a code that does not exist each print a line of their own.
    void print(const Packet* packet) const;

private:
    DezeduPrinterKel() = default;
};

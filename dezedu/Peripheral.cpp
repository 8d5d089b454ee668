/*
 * Prints the peripheral messages as one line of text each, without ending the line. Every print
 * builds a MessagePrint, which writes the label and header as the mask allows, and then adds its
 * own information part only if info() is true. Codes and bits become names through the
 * PeripheralNames functions, where a value without a name leaves its brackets empty.
 */
#include "dezedu/Peripheral.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/PeripheralNames.h"
#include "diag/StreamState.h"

namespace {

// Serves the messages that carry nothing after the header. Taking a Packet selects the
// MessagePrint constructor that writes no UIDs.
std::ostream& printNone(std::ostream& os, const char* label, const Packet& message) {
    MessagePrint print(os, label, message);
    if (print.info()) os << " Info: None";
    return os;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Ps2StatusRequest& message) {
    return printNone(os, " Ps2StatusRequest : ", message);
}

std::ostream& operator<<(std::ostream& os, const KeyboardConfigRequest& message) {
    return printNone(os, " KeyboardConfigRequest : ", message);
}

std::ostream& operator<<(std::ostream& os, const MouseConfigRequest& message) {
    return printNone(os, " MouseConfigRequest : ", message);
}

std::ostream& operator<<(std::ostream& os, const KeyboardReleaseAllKeys& message) {
    return printNone(os, " KeyboardReleaseAllKeys : ", message);
}

std::ostream& operator<<(std::ostream& os, const MouseResyncCommand& message) {
    return printNone(os, " MouseResyncCommand : ", message);
}

std::ostream& operator<<(std::ostream& os, const MouseTransmitConfirm& message) {
    return printNone(os, " MouseTransmitConfirm : ", message);
}

std::ostream& operator<<(std::ostream& os, const ServerPowerStatus& message) {
    MessagePrint print(os, " ServerPowerStatus : ", message);
    // The closing bracket is part of both strings, so a new alternative needs its own.
    if (print.info()) os << " Info: Power[" << (message.getPower() != 0 ? "ON]" : "OFF]");
    return os;
}

std::ostream& operator<<(std::ostream& os, const Ps2FlushBuffers& message) {
    MessagePrint print(os, " Ps2FlushBuffers : ", message);
    if (print.info()) {
        // Both parts come from the same flags byte, and each function picks out its own bits:
        // flags 0x41 print as "Buffer[MOUSE] Purpose[SET]".
        os << " Info: Buffer[";
        printFlushBuffers(os, message.getFlags());
        os << "] Purpose[";
        printFlushPurpose(os, message.getFlags());
        os << "]";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const KeyboardLedControl& message) {
    MessagePrint print(os, " KeyboardLedControl : ", message);
    if (print.info()) {
        os << " Info: LedsOn[";
        // Names of several LEDs run together: bits 1 and 2 set, 0x06, print as "LedsOn[NUMCAP]".
        printLeds(os, message.getLeds());
        os << "]";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const KeyboardTypematicRate& message) {
    MessagePrint print(os, " KeyboardTypematicRate : ", message);
    if (print.info()) {
        // The hexadecimal and uppercase settings below would otherwise stay on the caller's
        // stream.
        StreamState restore(os);
        // Without the cast to unsigned the stream would write the byte as a character; 0x2b prints
        // as "Rate[0x2B]".
        os << " Info: Rate[0x" << std::uppercase << std::hex
           << static_cast<unsigned>(message.getRate()) << "]";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const MouseSampleControl& message) {
    MessagePrint print(os, " MouseSampleControl : ", message);
    if (print.info()) {
        os << " Info: Rate[";
        // A rate outside the known list, such as 50, prints as "Rate[]".
        printSampleRate(os, message.getSampleRate());
        os << "]";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const MouseResolutionControl& message) {
    MessagePrint print(os, " MouseResolutionControl : ", message);
    // Code 3 prints as "Resolution[3]", code 4 as "Resolution[]".
    if (print.info()) os << " Info: Resolution[" << resolutionName(message.getResolution()) << "]";
    return os;
}

std::ostream& operator<<(std::ostream& os, const MouseScaleControl& message) {
    MessagePrint print(os, " MouseScaleControl : ", message);
    // The non-zero value is the normal scale; 0 stands for two to one.
    if (print.info()) os << " Info: Scale[" << (message.getScale() != 0 ? "NORMAL]" : "2TO1]");
    return os;
}

std::ostream& operator<<(std::ostream& os, const ToneRequest& message) {
    MessagePrint print(os, " ToneRequest : ", message);
    if (print.info()) os << " Info: Tone[" << toneName(message.getTone()) << "]";
    return os;
}

std::ostream& operator<<(std::ostream& os, const KeyboardModeControl& message) {
    MessagePrint print(os, " KeyboardModeControl : ", message);
    if (print.info()) {
        // No space separates the two parts: mode 16 with country 4 prints as
        // "Mode[SUN]Country[DE]".
        os << " Info: Mode[" << keyboardModeName(message.getMode()) << "]Country["
           << countryName(message.getCountry()) << "]";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const MouseModeControl& message) {
    MessagePrint print(os, " MouseModeControl : ", message);
    if (print.info()) {
        // Type 2 with the flag set prints as "Type[3BTN]Mouse[ENABLED]".
        os << " Info: Type[" << mouseTypeName(message.getMouseType()) << "]Mouse["
           << (message.getEnabled() != 0 ? "ENABLED]" : "NOT ENABLED]");
    }
    return os;
}

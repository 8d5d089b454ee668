#pragma once

#include "devicelink/DezeduSocket.h"
#include "foundation/Exceptions.h"

// Hands a new packet to the socket, which owns it from then on. A closed
// socket refuses it and leaves it to the caller: it is deleted here before
// the exception goes on. (A send cut short by close has deleted it itself.)
inline void sendNewPacket(DezeduSocket& socket, BdtpPacket* packet) {
    try {
        socket.send(packet);
    } catch (InterruptedIoException*) {
        throw;
    } catch (Throwable*) {
        delete packet;
        throw;
    }
}

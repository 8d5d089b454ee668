/*
 * Opens an IPv4 socket, binds it to a port on all local interfaces and returns the descriptor
 * along with any bind error.
 */
#include "comms/BoundSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

BoundSocket bindToEveryAddress(int type, std::uint16_t port) {
    BoundSocket bound;
    bound.fd.reset(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    const int on = 1;
    bound.reuseSet = ::setsockopt(bound.fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(bound.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved at once, before a later call can overwrite it.
        bound.bindError = errno;
    }
    return bound;
}

#pragma once

// The server's open connections as the operating system shows them. The HTTP
// library hands its handlers no socket, so the connections are found among
// the process's descriptors by the server's port.

#include <vector>

namespace seal::gsissim {

struct ServerConnection {
    int fd = -1;
    int remotePort = 0;
};

// Every connected TCP socket of this process whose local port is `localPort`.
std::vector<ServerConnection> ServerConnections(int localPort);

// Shuts the connection down, so the client sees it end without a byte more,
// once more checking that the descriptor is still that connection; false when
// it is gone.
bool ShutDownConnection(const ServerConnection& connection, int localPort);

}  // namespace seal::gsissim

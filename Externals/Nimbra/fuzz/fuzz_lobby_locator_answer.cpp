// Feeds arbitrary bytes, large ones too, to the lobby connection as the
// locator's "lobby" answer. An accepted answer names a host the socket can
// be given (not empty, no blank, no ':', at most the host limit) and a port
// of 1 to 65535, and reads back the same from its own "host:port"; a
// refused one leaves the connection's host and port alone.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/HalcetLobbyConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string host = "unchanged";
    int32_t port = -7;
    if (!HalcetLobbyConnection::ReadLocatorAnswer(text, &host, &port)) {
        if (host != "unchanged" || port != -7)
            std::abort();
        return 0;
    }
    if (host.empty() || host.size() > HalcetLobbyConnection::kMaxHostLength ||
        host.find_first_of(" \t\r\n:") != std::string::npos || port < 1 || port > 65535)
        std::abort();
    if (text.compare(0, host.size(), host) != 0)
        std::abort();
    std::string again;
    int32_t againPort = 0;
    if (!HalcetLobbyConnection::ReadLocatorAnswer(host + ":" + std::to_string(port), &again,
                                                  &againPort) ||
        again != host || againPort != port)
        std::abort();
    return 0;
}

// The remote input link: a debugging aid that connects the running
// application with a peer over TCP so that input events can be fed in from
// outside. The application object steps it once per frame when it has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kqf/socket.h"

namespace kqf {

class EventManager;

class RemoteLink {
public:
    static constexpr uint8_t kMagic0 = 0x52;  // 'R'
    static constexpr uint8_t kMagic1 = 0x4D;  // 'M'
    static constexpr size_t kHeaderSize = 4;
    static constexpr size_t kMaxMessageSize = 255;

    enum MarkerKind : int32_t { kMarkerFailed, kMarkerWaiting, kMarkerConnected };
    // A shape for an on-screen overlay; no overlay is attached, so each step
    // discards the markers of the previous one.
    struct StatusMarker {
        MarkerKind kind;
        uint32_t color;
        int32_t lifetimeMs;
    };

    RemoteLink(EventManager& events, const SocketAddress& peer, bool listening,
               std::string deviceName);

    void Step();

    // Builds one wire message; false when the payload does not fit the size byte.
    static bool BuildMessage(char type, const void* payload, size_t length,
                             std::vector<uint8_t>* out);

    bool IsConnected() const { return socket_.IsConnected(); }
    const std::vector<StatusMarker>& GetStatusMarkers() const { return markers_; }
    Socket& GetSocket() { return socket_; }

private:
    void Connect();
    void Receive();
    void Dispatch(const uint8_t* data, size_t size);
    void AddMarker(MarkerKind kind, int32_t lifetimeMs);
    void SendIdentification();

    std::vector<StatusMarker> markers_;
    SocketAddress peer_;
    bool listening_;
    std::string deviceName_;
    Socket socket_;
    int64_t nextAttemptMs_ = 0;
    bool steppedOnce_ = false;
    EventManager& events_;
    int32_t client_ = -1;  // the accepted peer in the listening role
};

}  // namespace kqf

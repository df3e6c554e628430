// The framework's small IPv4 socket wrapper: one listening or connected
// socket plus up to 64 accepted clients, non-blocking by default.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqf {

struct SocketAddress {
    uint32_t ip = 0;    // host order
    uint16_t port = 0;  // host order
};

class Socket {
public:
    enum Kind : int32_t { kStream = 0, kDatagram = 1 };
    enum Option : uint32_t {
        kBroadcast = 0x1,  // datagram sockets only
        kReuseAddress = 0x2,
        kBlocking = 0x8,  // without it the socket is non-blocking
        kNoDelay = 0x10,  // stream sockets only
    };
    enum State : int32_t {
        kFine = 0,
        kNotOpen = 2,
        kWouldBlock = 4,
        kClosedByPeer = 6,
        kSystemError = 7,
    };
    static constexpr int kMaxClients = 64;

    Socket();
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Open(int32_t kind, uint32_t options);
    bool Bind(const SocketAddress& address);
    bool Listen(int32_t backlog);
    // A client slot 0..63 with a newly accepted connection, or -1.
    int32_t Accept(SocketAddress* peer = nullptr);
    bool Connect(const SocketAddress& address);
    // Through the client slot's descriptor, or the socket itself when the slot is free.
    int64_t Send(const void* data, size_t length, int32_t client = -1);
    int64_t Recv(void* buffer, size_t size, int32_t client = -1);
    void Close();
    bool IsConnected() const { return state_ <= kFine && connections_ > 0; }

    bool IsOpen() const { return open_; }
    int32_t GetState() const { return state_; }
    void ClearState() { state_ = kFine; }
    int32_t GetConnectionCount() const { return connections_; }
    // The port the socket is bound to (after Bind with port 0, the one chosen).
    uint16_t GetLocalPort() const;

private:
    int DescriptorFor(int32_t client) const;

    int32_t kind_ = kStream;
    int32_t connections_ = 0;
    int32_t state_ = kFine;
    bool open_ = false;
    int fd_ = -1;
    int clients_[kMaxClients];
};

}  // namespace kqf

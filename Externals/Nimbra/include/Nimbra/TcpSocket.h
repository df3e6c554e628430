// The lobby's small TCP client: a blocking connect by host name and port, a
// send bounded in time and a receive that only drains what has arrived, so
// the lobby manager's thread can poll it every cycle. Shared: the manager
// thread uses it during the handshake, then the game's send path and its
// receive thread use it at once while any thread may close it. Owners hand
// it out as a shared pointer, so a socket outlives every call still using it.
#pragma once

#include <kqwebtools/thread.h>

#include <cstdint>
#include <memory>
#include <string>

class TcpSocket {
public:
    enum Result : int32_t {
        kOk = 0,
        kConnectFailed = 1,
        kNoData = 2,
        kNotConnected = 3,
        kNotWritable = 4,
        kSendFailed = 5,
        kShortSend = 6,
        kReadFailed = 8,
        kPeerClosed = 9,
        kReadTooLarge = 10,
        kNoRoom = 11,
    };
    enum State : int32_t { kDisconnected = 0, kConnected = 2 };
    static constexpr uint32_t kScratchSize = 10240;
    // How long one Send may wait in all for the peer to take its bytes.
    static constexpr int kSendBudgetMs = 100;

    TcpSocket() = default;
    virtual ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // 0 connected, 1 failed; an open connection is closed first.
    int32_t Connect(const std::string& host, int32_t port);
    // 0 every byte sent. A send that runs out of time closes the socket: 4
    // before any byte went, 6 after some did (a torn packet must not stay in
    // an open stream).
    int32_t Send(const void* data, uint32_t length);
    // Appends what has arrived, at most `room` bytes, and writes the count
    // on success; 11 only when data wait and `room` is 0.
    int32_t Receive(void* buffer, uint32_t room, uint32_t* received);
    void Close();

    int32_t GetState();
    bool IsConnected() { return GetState() == kConnected; }
    std::string GetHost();
    int32_t GetPort();

private:
    // One operating-system descriptor; closed when its last user lets go,
    // so a close on one thread never lets another thread's waiting call
    // reach a reused descriptor number.
    struct Descriptor {
        explicit Descriptor(int fd) : fd(fd) {}
        ~Descriptor();
        int fd;
    };

    std::shared_ptr<Descriptor> Current();
    // Closes the socket only if it still holds `used`: a reconnect made
    // meanwhile by another thread is left alone.
    void CloseIf(const std::shared_ptr<Descriptor>& used);

    kqwebtools::Mutex lock_;
    std::string host_;
    int32_t port_ = 0;
    int32_t state_ = kDisconnected;
    std::shared_ptr<Descriptor> descriptor_;
};

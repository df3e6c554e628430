// The lobby's TCP client over POSIX sockets.
#include "Nimbra/TcpSocket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

TcpSocket::Descriptor::~Descriptor() {
    if (fd >= 0)
        ::close(fd);
}

TcpSocket::~TcpSocket() {
    Close();
}

std::shared_ptr<TcpSocket::Descriptor> TcpSocket::Current() {
    kqwebtools::ScopedMutex locked(lock_);
    return state_ == kConnected ? descriptor_ : nullptr;
}

void TcpSocket::CloseIf(const std::shared_ptr<Descriptor>& used) {
    kqwebtools::ScopedMutex locked(lock_);
    if (descriptor_ != used)
        return;
    // Wakes a call of another thread that waits on it; the descriptor itself
    // closes when that call lets go of it.
    ::shutdown(descriptor_->fd, SHUT_RDWR);
    descriptor_.reset();
    state_ = kDisconnected;
}

void TcpSocket::Close() {
    std::shared_ptr<Descriptor> dropped;
    kqwebtools::ScopedMutex locked(lock_);
    if (descriptor_) {
        ::shutdown(descriptor_->fd, SHUT_RDWR);
        dropped.swap(descriptor_);
    }
    state_ = kDisconnected;
}

int32_t TcpSocket::GetState() {
    kqwebtools::ScopedMutex locked(lock_);
    return state_;
}

std::string TcpSocket::GetHost() {
    kqwebtools::ScopedMutex locked(lock_);
    return host_;
}

int32_t TcpSocket::GetPort() {
    kqwebtools::ScopedMutex locked(lock_);
    return port_;
}

int32_t TcpSocket::Connect(const std::string& host, int32_t port) {
    Close();
    {
        kqwebtools::ScopedMutex locked(lock_);
        host_ = host;
        port_ = port;
    }
    char service[16];
    std::snprintf(service, sizeof(service), "%d", port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (::getaddrinfo(host.c_str(), service, &hints, &addresses) != 0 || addresses == nullptr)
        return kConnectFailed;
    // The first address that gives a socket is the one tried: a refused
    // connect ends the attempt, as the peer's other addresses serve the same
    // room.
    int fd = -1;
    const addrinfo* chosen = nullptr;
    for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        fd = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (fd >= 0) {
            chosen = address;
            break;
        }
    }
    if (chosen == nullptr) {
        ::freeaddrinfo(addresses);
        return kConnectFailed;
    }
    int connected;
    do {
        connected = ::connect(fd, chosen->ai_addr, chosen->ai_addrlen);
    } while (connected != 0 && errno == EINTR);
    ::freeaddrinfo(addresses);
    if (connected != 0) {
        ::close(fd);
        return kConnectFailed;
    }
    auto made = std::make_shared<Descriptor>(fd);
    kqwebtools::ScopedMutex locked(lock_);
    descriptor_ = std::move(made);
    state_ = kConnected;
    return kOk;
}

int32_t TcpSocket::Send(const void* data, uint32_t length) {
    if (data == nullptr || length == 0)
        return kNoData;
    const std::shared_ptr<Descriptor> used = Current();
    if (!used)
        return kNotConnected;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kSendBudgetMs);
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t sent = 0;
    while (sent < length) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wanted{used->fd, POLLOUT, 0};
        const int ready = left > 0 ? ::poll(&wanted, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            CloseIf(used);
            return sent == 0 ? kNotWritable : kShortSend;
        }
        // MSG_NOSIGNAL: a peer that has gone is an error result, not a
        // signal that ends the program.
        const ssize_t wrote =
            ::send(used->fd, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            CloseIf(used);
            return kSendFailed;
        }
        sent += static_cast<uint64_t>(wrote);
    }
    return kOk;
}

int32_t TcpSocket::Receive(void* buffer, uint32_t room, uint32_t* received) {
    const std::shared_ptr<Descriptor> used = Current();
    if (!used)
        return kNotConnected;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    for (;;) {
        pollfd wanted{used->fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, 0);
        if (ready == 0)
            break;
        if (ready < 0 && errno == EINTR)
            continue;
        const uint64_t left = room - total;
        if (left == 0) {
            // What this call read is handed over; the rest waits in the
            // stream for the next call with room.
            if (total > 0)
                break;
            return kNoRoom;
        }
        const size_t want = static_cast<size_t>(left < kScratchSize ? left : kScratchSize);
        const ssize_t got = ::recv(used->fd, out + total, want, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            // Bytes read before a reset are handed over; the stream is dead
            // either way, so it closes now.
            CloseIf(used);
            if (total > 0)
                break;
            return kReadFailed;
        }
        if (got == 0) {
            // A reply followed by the peer's close is handed over first; the
            // next call finds the end of the stream again.
            if (total > 0)
                break;
            CloseIf(used);
            return kPeerClosed;
        }
        total += static_cast<uint64_t>(got);
    }
    if (received != nullptr)
        *received = static_cast<uint32_t>(total);
    return kOk;
}

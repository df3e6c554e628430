/*
 * Wraps one IPv4 socket, stream or datagram, plus a fixed table of connections accepted on it.
 * Open must succeed first, then Bind, Listen and Accept serve clients, or Connect makes an
 * outgoing link. Send and Recv pick their descriptor through DescriptorFor, so one object carries
 * both its own traffic and its clients'. Failures come back as false, 0 or -1, and many also leave
 * a reason in state_. Close releases the descriptors and makes the object ready for another Open.
 */
#include "kqf/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kqf {
namespace {

sockaddr_in ToSockaddr(const SocketAddress& address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address.ip);
    sa.sin_port = htons(address.port);
    return sa;
}

bool SetFlag(int fd, int level, int name) {
    const int one = 1;
    return ::setsockopt(fd, level, name, &one, sizeof one) == 0;
}

}  // namespace

Socket::Socket() {
    for (int& client : clients_) {
        // Zero is a valid descriptor, so -1 marks a free slot; Close and Accept both rely on the
        // sign.
        client = -1;
    }
}

Socket::~Socket() {
    Close();
}

bool Socket::Open(int32_t kind, uint32_t options) {
    Close();
    kind_ = kind == kDatagram ? kDatagram : kStream;
    fd_ = ::socket(AF_INET, (kind_ == kDatagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        state_ = kSystemError;
        return false;
    }
    // After the first failure the short-circuit skips the remaining option calls, and a single
    // exit below closes the descriptor.
    bool ok = true;
    if ((options & kBroadcast) && kind_ == kDatagram) {
        ok = ok && SetFlag(fd_, SOL_SOCKET, SO_BROADCAST);
    }
    if (options & kReuseAddress) {
        // The kernel consults this option at bind time, so it has to be set before Bind runs.
        ok = ok && SetFlag(fd_, SOL_SOCKET, SO_REUSEADDR);
    }
    if (!(options & kBlocking)) {
        const int flags = ::fcntl(fd_, F_GETFL, 0);
        ok = ok && flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
    }
    if ((options & kNoDelay) && kind_ == kStream) {
        ok = ok && SetFlag(fd_, IPPROTO_TCP, TCP_NODELAY);
    }
    if (!ok) {
        ::close(fd_);
        // Without this reset, the next Close would close the same number again, which by then
        // could belong to something else.
        fd_ = -1;
        state_ = kSystemError;
        return false;
    }
    open_ = true;
    state_ = kFine;
    return true;
}

bool Socket::Bind(const SocketAddress& address) {
    const sockaddr_in sa = ToSockaddr(address);
    if (!open_ || ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        state_ = open_ ? kSystemError : kNotOpen;
        return false;
    }
    return true;
}

bool Socket::Listen(int32_t backlog) {
    if (!open_ || ::listen(fd_, backlog) != 0) {
        state_ = open_ ? kSystemError : kNotOpen;
        return false;
    }
    return true;
}

int32_t Socket::Accept(SocketAddress* peer) {
    if (!open_) {
        return -1;
    }
    // The lowest free slot is found before accepting, so with a full table the connection stays in
    // the kernel's queue. Slots {5, -1, 7} give 1.
    int32_t slot = -1;
    for (int32_t i = 0; i < kMaxClients; ++i) {
        if (clients_[i] < 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        return -1;
    }
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // Linux doesn't pass the listener's O_NONBLOCK on, so clients are made non-blocking here, even
    // under a kBlocking listener.
    const int fd =
        ::accept4(fd_, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    clients_[slot] = fd;
    if (peer != nullptr) {
        peer->ip = ntohl(sa.sin_addr.s_addr);
        peer->port = ntohs(sa.sin_port);
    }
    ++connections_;
    return slot;
}

bool Socket::Connect(const SocketAddress& address) {
    if (!open_) {
        state_ = kNotOpen;
        return false;
    }
    const sockaddr_in sa = ToSockaddr(address);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        ++connections_;
        return true;
    }
    switch (errno) {
        case EWOULDBLOCK:
            state_ = kWouldBlock;
            return false;
        case EISCONN:
            // A non-blocking connect that completed since the last attempt.
            state_ = kFine;
            ++connections_;
            return true;
        default:
            // Still under way (EINPROGRESS, EALREADY) or refused: try again later.
            return false;
    }
}

// An index out of range or an empty slot falls back to the main socket.
int Socket::DescriptorFor(int32_t client) const {
    if (client >= 0 && client < kMaxClients && clients_[client] >= 0) {
        return clients_[client];
    }
    return fd_;
}

int64_t Socket::Send(const void* data, size_t length, int32_t client) {
    if (!open_) {
        state_ = kNotOpen;
        return 0;
    }
    // MSG_NOSIGNAL turns a broken connection into an error return instead of SIGPIPE. The result
    // may be less than length.
    const ssize_t sent = ::send(DescriptorFor(client), data, length, MSG_NOSIGNAL);
    if (sent < 0) {
        state_ = kSystemError;
        return 0;
    }
    return sent;
}

int64_t Socket::Recv(void* buffer, size_t size, int32_t client) {
    if (!open_) {
        state_ = kNotOpen;
        return 0;
    }
    const ssize_t got = ::recv(DescriptorFor(client), buffer, size, 0);
    if (got == 0) {
        state_ = kClosedByPeer;
        return 0;
    }
    if (got < 0) {
        // Having no data yet leaves state_ untouched.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            state_ = kSystemError;
        }
        return 0;
    }
    return got;
}

void Socket::Close() {
    for (int& client : clients_) {
        if (client >= 0) {
            ::close(client);
            client = -1;
        }
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    open_ = false;
    connections_ = 0;
}

// After binding to port 0 this tells which port the kernel chose.
uint16_t Socket::GetLocalPort() const {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        return 0;
    }
    return ntohs(sa.sin_port);
}

}  // namespace kqf

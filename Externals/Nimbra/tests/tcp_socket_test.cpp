// The lobby's TCP client against a listener of the test's own on 127.0.0.1.
#include "Nimbra/TcpSocket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A listening socket on a free loopback port; Accept takes the connection a
// TcpSocket made (the connect completes in the backlog before it).
class LoopbackListener {
public:
    LoopbackListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 4);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (peer_ >= 0)
            ::close(peer_);
        if (listener_ >= 0)
            ::close(listener_);
    }
    int32_t Port() const { return port_; }
    int Peer() const { return peer_; }
    int Accept() {
        if (peer_ >= 0)
            ::close(peer_);
        peer_ = ::accept(listener_, nullptr, nullptr);
        return peer_;
    }
    void Write(const std::string& bytes) {
        ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    std::string ReadAll() {
        std::string bytes;
        char chunk[4096];
        ssize_t got;
        while ((got = ::recv(peer_, chunk, sizeof(chunk), 0)) > 0)
            bytes.append(chunk, static_cast<size_t>(got));
        return bytes;
    }
    void ClosePeer() {
        ::close(peer_);
        peer_ = -1;
    }

private:
    int listener_ = -1;
    int peer_ = -1;
    int32_t port_ = 0;
};

int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}

// Waits until the socket has something to read, so a Receive that only
// drains what has arrived finds it.
void SettleLoopback() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

TEST(LobbyTcpSocket, UnconnectedAndEmptyCallsAnswerTheirCodes) {
    TcpSocket socket;
    char buffer[8] = "abcdefg";
    uint32_t count = 99;
    EXPECT_EQ(socket.Send("x", 1), TcpSocket::kNotConnected);
    EXPECT_EQ(socket.Send(nullptr, 1), TcpSocket::kNoData);
    EXPECT_EQ(socket.Receive(buffer, sizeof(buffer), &count), TcpSocket::kNotConnected);
    EXPECT_EQ(count, 99u) << "the count is written only on success";
    socket.Close();
    socket.Close();
    EXPECT_EQ(socket.GetState(), TcpSocket::kDisconnected);
    EXPECT_EQ(socket.Connect("no-such-host.invalid", 80), TcpSocket::kConnectFailed);
    EXPECT_EQ(socket.GetState(), TcpSocket::kDisconnected);
    EXPECT_EQ(socket.GetHost(), "no-such-host.invalid");
}

TEST(LobbyTcpSocket, ARefusedConnectLeavesNoDescriptorBehind) {
    int32_t closedPort;
    {
        LoopbackListener gone;
        closedPort = gone.Port();
    }
    TcpSocket socket;
    const int before = OpenDescriptorCount();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(socket.Connect("127.0.0.1", closedPort), TcpSocket::kConnectFailed);
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_EQ(socket.GetState(), TcpSocket::kDisconnected);
}

TEST(LobbyTcpSocket, SendsAndReceivesAndReportsThePeersClose) {
    LoopbackListener listener;
    TcpSocket socket;
    ASSERT_EQ(socket.Connect("127.0.0.1", listener.Port()), TcpSocket::kOk);
    ASSERT_GE(listener.Accept(), 0);
    EXPECT_TRUE(socket.IsConnected());

    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    uint32_t count = 99;
    EXPECT_EQ(socket.Receive(buffer, sizeof(buffer), &count), TcpSocket::kOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buffer[0], '#') << "nothing pending leaves the buffer as it was";
    EXPECT_EQ(socket.Send("", 0), TcpSocket::kNoData);
    EXPECT_TRUE(socket.IsConnected());
    EXPECT_EQ(socket.Send("hello\n", 6), TcpSocket::kOk);

    listener.Write("{\"a\":1}\n");
    SettleLoopback();
    EXPECT_EQ(socket.Receive(buffer, sizeof(buffer), &count), TcpSocket::kOk);
    EXPECT_EQ(std::string(buffer, count), "{\"a\":1}\n");

    // A reply and then the close: the reply comes first, the close after it.
    char peerSaw[6];
    ASSERT_EQ(::recv(listener.Peer(), peerSaw, sizeof(peerSaw), MSG_WAITALL), 6);
    listener.Write("last");
    listener.ClosePeer();
    SettleLoopback();
    EXPECT_EQ(socket.Receive(buffer, sizeof(buffer), &count), TcpSocket::kOk);
    EXPECT_EQ(std::string(buffer, count), "last");
    EXPECT_EQ(socket.Receive(buffer, sizeof(buffer), &count), TcpSocket::kPeerClosed);
    EXPECT_EQ(socket.GetState(), TcpSocket::kDisconnected);
    EXPECT_EQ(socket.Send("x", 1), TcpSocket::kNotConnected);
}

TEST(LobbyTcpSocket, ReceiveTakesOnlyTheRoomLeftAndKeepsTheRest) {
    LoopbackListener listener;
    TcpSocket socket;
    ASSERT_EQ(socket.Connect("127.0.0.1", listener.Port()), TcpSocket::kOk);
    ASSERT_GE(listener.Accept(), 0);
    // More than one read's worth, so the drain loop runs several reads.
    std::string sent;
    for (int i = 0; i < 30000; ++i)
        sent.push_back(static_cast<char>('a' + i % 26));
    listener.Write(sent);
    SettleLoopback();

    std::vector<char> buffer(40000, '#');
    uint32_t count = 0;
    ASSERT_EQ(socket.Receive(buffer.data(), 1000, &count), TcpSocket::kOk);
    EXPECT_EQ(count, 1000u);
    EXPECT_EQ(buffer[1000], '#') << "nothing written past the room";
    EXPECT_EQ(socket.Receive(buffer.data() + 1000, 0, &count), TcpSocket::kNoRoom);
    EXPECT_TRUE(socket.IsConnected());
    ASSERT_EQ(socket.Receive(buffer.data() + 1000, 39000, &count), TcpSocket::kOk);
    EXPECT_EQ(count, 29000u);
    EXPECT_EQ(std::string(buffer.data(), 30000), sent) << "no byte lost between the calls";
}

TEST(LobbyTcpSocket, ASendThePeerNeverTakesClosesTheSocketInItsBudget) {
    LoopbackListener listener;
    TcpSocket socket;
    ASSERT_EQ(socket.Connect("127.0.0.1", listener.Port()), TcpSocket::kOk);
    ASSERT_GE(listener.Accept(), 0);
    // The peer reads nothing: the stream's buffers fill and a send stalls.
    std::vector<char> big(64 << 20, 'z');
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = socket.Send(big.data(), static_cast<uint32_t>(big.size()));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, TcpSocket::kShortSend);
    EXPECT_EQ(socket.GetState(), TcpSocket::kDisconnected)
        << "a torn packet must not stay in an open stream";
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_GE(took, std::chrono::milliseconds(TcpSocket::kSendBudgetMs - 5));
}

TEST(LobbyTcpSocket, AConnectClosesTheOpenConnectionFirst) {
    LoopbackListener first;
    LoopbackListener second;
    TcpSocket socket;
    ASSERT_EQ(socket.Connect("127.0.0.1", first.Port()), TcpSocket::kOk);
    ASSERT_GE(first.Accept(), 0);
    ASSERT_EQ(socket.Send("one", 3), TcpSocket::kOk);
    ASSERT_EQ(socket.Connect("127.0.0.1", second.Port()), TcpSocket::kOk);
    EXPECT_EQ(first.ReadAll(), "one") << "the old stream ended";
    ASSERT_GE(second.Accept(), 0);
    ASSERT_EQ(socket.Send("two", 3), TcpSocket::kOk);
    socket.Close();
    EXPECT_EQ(second.ReadAll(), "two");
}

TEST(LobbyTcpSocket, ACloseOnAnotherThreadNeverHandsAWaitingCallAReusedDescriptor) {
    LoopbackListener listener;
    TcpSocket socket;
    ASSERT_EQ(socket.Connect("127.0.0.1", listener.Port()), TcpSocket::kOk);
    ASSERT_GE(listener.Accept(), 0);
    std::vector<char> big(8 << 20, 'z');
    int32_t result = -1;
    std::thread sender(
        [&] { result = socket.Send(big.data(), static_cast<uint32_t>(big.size())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    socket.Close();
    // A new connection made at once must not receive the stalled send's bytes.
    LoopbackListener other;
    TcpSocket unrelated;
    ASSERT_EQ(unrelated.Connect("127.0.0.1", other.Port()), TcpSocket::kOk);
    ASSERT_GE(other.Accept(), 0);
    sender.join();
    EXPECT_NE(result, TcpSocket::kOk);
    unrelated.Close();
    EXPECT_EQ(other.ReadAll(), "");
}

}  // namespace

#include "kqf/remote_link.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/event_codec.h"
#include "kqf/thread.h"
#include "sandbox_fixture.h"

namespace {

constexpr uint32_t kLoopback = 0x7f000001;

struct Recorder : kqf::EventReceiver {
    bool OnEvent(kqf::CoreEvent& event) override {
        if (event.type == kqf::AET_SYSTEM) {
            codes.push_back(static_cast<kqf::SystemEvent&>(event).code);
            flags.push_back(event.flags);
        }
        return false;
    }
    std::vector<int32_t> codes;
    std::vector<uint16_t> flags;
};

// A remote controller on the other end: connects to the link and sends raw bytes.
class RemoteLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Find a free port: bind to 0, read it back, release it.
        kqf::Socket probe;
        ASSERT_TRUE(probe.Open(kqf::Socket::kStream, kqf::Socket::kReuseAddress));
        ASSERT_TRUE(probe.Bind({kLoopback, 0}));
        port_ = probe.GetLocalPort();
        probe.Close();
        events_.AddEventReceiver(&recorder_, 0);
        link_ = std::make_unique<kqf::RemoteLink>(events_, kqf::SocketAddress{kLoopback, port_},
                                                  true, "test-device");
    }
    void TearDown() override { events_.RemoveEventReceiver(&recorder_); }

    // Steps the link (as frames would) until `done` holds or two seconds pass.
    template <class Done>
    bool StepUntil(Done done) {
        const int64_t end = kqf::GetMilliseconds() + 2000;
        while (kqf::GetMilliseconds() < end) {
            link_->Step();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void ConnectPeer() {
        ASSERT_TRUE(StepUntil([&] { return link_->GetSocket().IsOpen(); }));
        ASSERT_TRUE(peer_.Open(kqf::Socket::kStream, kqf::Socket::kBlocking));
        ASSERT_TRUE(peer_.Connect({kLoopback, port_}));
        ASSERT_TRUE(StepUntil([&] { return link_->IsConnected(); }));
    }

    std::vector<uint8_t> SystemEventMessage(int32_t code) {
        kqf::SystemEvent event{};
        event.type = kqf::AET_SYSTEM;
        event.code = code;
        kqf::EventEncodeBuffer buffer;
        EXPECT_TRUE(events_.GetTypeHandler(kqf::AET_SYSTEM)->Encode(buffer, event, 0));
        std::vector<uint8_t> message;
        EXPECT_TRUE(kqf::RemoteLink::BuildMessage('E', buffer.Data(), buffer.Size(), &message));
        return message;
    }

    void Send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(peer_.Send(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    }

    kqf::EventManager events_;
    Recorder recorder_;
    std::unique_ptr<kqf::RemoteLink> link_;
    kqf::Socket peer_;
    uint16_t port_ = 0;
};

TEST_F(RemoteLinkTest, IdentifiesItselfAndDispatchesTwoMessagesOfOneChunkInOrder) {
    kqf::testing::ConsoleCapture console;
    ConnectPeer();

    uint8_t ident[64] = {};
    int64_t got = 0;
    for (int i = 0; i < 200 && got == 0; ++i) {
        got = peer_.Recv(ident, sizeof ident);
    }
    const std::string expected = std::string("RMI\x17", 4) + "test-device" + '\0' + "iPhone" + '\0';
    ASSERT_EQ(std::string(reinterpret_cast<char*>(ident), got), expected);

    std::vector<uint8_t> chunk = SystemEventMessage(kqf::kSystemMemoryWarning);
    const std::vector<uint8_t> second = SystemEventMessage(kqf::kSystemWillTerminate);
    chunk.insert(chunk.end(), second.begin(), second.end());
    Send(chunk);
    ASSERT_TRUE(StepUntil([&] { return recorder_.codes.size() == 2; }));
    EXPECT_EQ(recorder_.codes,
              (std::vector<int32_t>{kqf::kSystemMemoryWarning, kqf::kSystemWillTerminate}));
    EXPECT_TRUE(recorder_.flags[0] & kqf::kEventExternal);

    const std::string out = console.Text();
    EXPECT_NE(out.find("Remote controller is listening on port " + std::to_string(port_) + "\n"),
              std::string::npos);
    EXPECT_NE(out.find("Connected to remote receiver\n"), std::string::npos);
}

TEST_F(RemoteLinkTest, MalformedMessagesAreReportedAndNeverOverrun) {
    kqf::testing::ConsoleCapture console;
    ConnectPeer();
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {{'R', 'X', 'E', 4}, "Not a remote message\n"},
        {{'R', 'M', 'E', 200, 1, 2}, "Bad message size\n"},
        {{'R', 'M'}, "Too small message size\n"},
        {{'R', 'M', 'Z', 4}, "Unknown message type\n"},
        // A size byte too small to be a message must not be stepped over forever.
        {{'R', 'M', 'E', 0, 'R', 'M', 'E', 0}, "Too small message size\n"},
        // An identification whose names do not end inside the message prints nothing.
        {{'R', 'M', 'I', 7, 'a', 'b', 'c'}, nullptr},
    };
    for (const Case& c : cases) {
        Send(c.bytes);
        for (int i = 0; i < 20; ++i) {
            link_->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (c.message != nullptr) {
            EXPECT_NE(console.Text().find(c.message), std::string::npos) << c.message;
        }
    }
    EXPECT_EQ(console.Text().find("Hostname"), std::string::npos);
    EXPECT_TRUE(recorder_.codes.empty());

    // An event of a type without a handler is skipped; the next message still arrives.
    std::vector<uint8_t> chunk = {'R', 'M', 'E', 8, 0x39, 0x30, 0, 0};  // type 12345
    const std::vector<uint8_t> good = SystemEventMessage(kqf::kSystemBecameActive);
    chunk.insert(chunk.end(), good.begin(), good.end());
    Send(chunk);
    ASSERT_TRUE(StepUntil([&] { return recorder_.codes.size() == 1; }));
}

TEST_F(RemoteLinkTest, PeerClosingIsReportedOnceAndTheLinkListensAgain) {
    kqf::testing::ConsoleCapture console;
    ConnectPeer();
    peer_.Close();
    ASSERT_TRUE(StepUntil([&] {
        return console.Text().find("Disconnected from remote receiver\n") != std::string::npos;
    }));
    ASSERT_TRUE(StepUntil([&] { return link_->GetSocket().IsOpen(); }));
    const std::string out = console.Text();
    const size_t first = out.find("Disconnected from remote receiver\n");
    EXPECT_EQ(out.find("Disconnected from remote receiver\n", first + 1), std::string::npos);

    // The link accepts a new controller.
    kqf::Socket again;
    ASSERT_TRUE(again.Open(kqf::Socket::kStream, kqf::Socket::kBlocking));
    ASSERT_TRUE(again.Connect({kLoopback, port_}));
    EXPECT_TRUE(StepUntil([&] { return link_->IsConnected(); }));
}

TEST(Socket, OperationsOnAClosedSocketReportNotOpen) {
    kqf::Socket socket;
    char byte = 0;
    EXPECT_EQ(socket.Send(&byte, 1), 0);
    EXPECT_EQ(socket.GetState(), kqf::Socket::kNotOpen);
    EXPECT_EQ(socket.Recv(&byte, 1), 0);
    EXPECT_EQ(socket.Accept(), -1);
    EXPECT_FALSE(socket.IsConnected());
}

}  // namespace

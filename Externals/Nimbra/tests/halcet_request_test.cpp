// The lobby request handles: completion always goes through the queue, the
// callbacks run at delivery, and the texts the connections send.
#include "Nimbra/HalcetRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HandleLog {
    std::vector<std::string> calls;
    HalcetCompletionQueue* queue = nullptr;
};

void RecordHandle(HalcetRequest* request, void* userData, uint64_t extra) {
    auto* log = static_cast<HandleLog*>(userData);
    log->calls.push_back(std::to_string(request->GetType()) + "/" +
                         std::to_string(request->GetState()) + "/" + std::to_string(extra));
}

// Starts a second operation that fails at once, as a lobby call made from a
// callback does.
void StartAnotherThatFails(HalcetRequest* request, void* userData, uint64_t extra) {
    RecordHandle(request, userData, extra);
    auto* log = static_cast<HandleLog*>(userData);
    HalcetRequest second(HalcetRequest::kLogin, log->queue, RecordHandle, log, 2);
    second.SetErrorCode(0);
    second.Complete(HalcetRequest::kFailed);
    second.Release();
    log->calls.push_back("returned");
}

TEST(HalcetRequestHandle, CompletionIsDeliveredOnlyByTheQueueAndEveryTime) {
    HalcetCompletionQueue queue;
    HandleLog log;
    HalcetRequest request(HalcetRequest::kConnectGame, &queue, RecordHandle, &log, 7);
    request.Complete(HalcetRequest::kDone);
    EXPECT_TRUE(log.calls.empty()) << "the callback never runs inside Complete";
    request.Complete(HalcetRequest::kFailed);
    // The caller lets go at once: the queue's copies still reach the callback.
    request.Release();
    EXPECT_FALSE(request.IsValid());
    queue.Deliver();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"19/3/7", "19/3/7"}));
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(HalcetRequestHandle, ACallbackSeesTheFailureItStartedInTheSamePass) {
    HalcetCompletionQueue queue;
    HandleLog log;
    log.queue = &queue;
    HalcetRequest first(HalcetRequest::kCreateConnection, &queue, StartAnotherThatFails, &log, 1);
    first.Complete(HalcetRequest::kDone);
    HalcetRequest silent(HalcetRequest::kReset, &queue, nullptr, nullptr, 0);
    silent.Complete(HalcetRequest::kFailed);
    queue.Deliver();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"16/2/1", "returned", "17/3/2"}));
    EXPECT_EQ(queue.Size(), 0u) << "a handle without a callback is dropped";
    EXPECT_TRUE(silent.IsDone());
}

TEST(HalcetRequestHandle, ClearDropsHandlesWithoutTheirCallbacks) {
    HalcetCompletionQueue queue;
    HandleLog log;
    HalcetRequest request(HalcetRequest::kLogin, &queue, RecordHandle, &log, 0);
    request.Complete(HalcetRequest::kDone);
    queue.Clear();
    queue.Deliver();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(request.GetState(), HalcetRequest::kDone);
}

TEST(HalcetRequestHandle, MessagesCarryTheirSiteOnlyAboveZero) {
    HalcetRequest request(HalcetRequest::kLogin, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(request.GetMessage(), "");
    request.SetMessage("Send data error = 5", 661);
    EXPECT_EQ(request.GetMessage(), "(LN661)Send data error = 5");
    request.SetMessage("plain", 0);
    EXPECT_EQ(request.GetMessage(), "plain");
    request.SetMessage("negative", -3);
    EXPECT_EQ(request.GetMessage(), "negative");
}

TEST(HalcetRequestHandle, RequestTextIsCompactSortedAndEndsInOneLineFeed) {
    HalcetRequest request(HalcetRequest::kLogin, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(request.GetRequestText(), "null\n");
    Json::Value login;
    login["username"] = "ada lovelace";
    login["action"] = "login";
    login["access_token"] = "t:\"q\"";
    request.SetRequestJson(login);
    EXPECT_EQ(request.GetRequestText(),
              "{\"access_token\":\"t:\\\"q\\\"\",\"action\":\"login\",\"username\":\"ada "
              "lovelace\"}\n");
    HalcetRequest copy(request);
    copy.SetState(HalcetRequest::kSent);
    EXPECT_EQ(request.GetState(), HalcetRequest::kSent) << "copies share one state";
}

class CountedConnection : public HalcetConnectionBase {
public:
    explicit CountedConnection(int* destroyed) : destroyed_(destroyed) {}
    ~CountedConnection() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(HalcetRequestHandle, AConnectionLivesWhileACallHoldsItsReference) {
    int destroyed = 0;
    auto* connection = new CountedConnection(&destroyed);
    connection->AddRef();   // an asynchronous call started
    connection->Release();  // the owner lets go
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(connection->RefCount(), 1);
    connection->Release();  // the call's completion
    EXPECT_EQ(destroyed, 1);
}

}  // namespace

// The lobby rooms client's request handles: a small value whose copies share
// one state, so a handle can sit in a connection's queue, in the completion
// queue and in the caller's hands at once. A finished handle reaches its
// callback only through the manager's completion queue, on the manager's
// thread, with no lobby lock held.
#pragma once

#include <json/value.h>
#include <kqwebtools/thread.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class HalcetRequest;
class HalcetCompletionQueue;

// (finished handle, valid during the call only; user data; extra value)
using HalcetRequestCallback = void (*)(HalcetRequest* request, void* userData, uint64_t extra);

class HalcetRequest {
public:
    enum State : int32_t { kCreated = 0, kSent = 1, kDone = 2, kFailed = 3 };
    enum Type : int32_t {
        kAuthorize = 15,
        kCreateConnection = 16,
        kLogin = 17,
        kConnectGame = 19,
        kReset = 22,
    };

    // An empty handle: every read answers the values of a new request.
    HalcetRequest() = default;
    HalcetRequest(int32_t type, HalcetCompletionQueue* owner, HalcetRequestCallback callback,
                  void* userData, uint64_t extra);
    HalcetRequest(const HalcetRequest& other) = default;
    HalcetRequest& operator=(const HalcetRequest& other) = default;

    bool IsValid() const { return state_ != nullptr; }
    // Drops this copy's share; the state goes with the last copy.
    void Release() { state_.reset(); }

    int32_t GetState() const;
    int32_t GetType() const;
    int32_t GetErrorCode() const;
    int32_t GetResultClass() const;
    std::string GetMessage() const;
    Json::Value GetResponse() const;
    bool IsDone() const;

    void SetState(int32_t state);
    void SetErrorCode(int32_t code);
    void SetResultClass(int32_t resultClass);
    void SetRequestJson(const Json::Value& request);
    Json::Value GetRequestJson() const;
    // The request as it goes on the wire: compact JSON, members in key
    // order, then one line feed.
    std::string GetRequestText() const;
    void SetResponse(const Json::Value& response);
    // "(LN<site>)" before the text when the site is above 0.
    void SetMessage(const std::string& text, int32_t site);

    // Reads a reply's "success", "reason", "error" and "code"; 1 when the
    // reply was an object, 0 (nothing changed) otherwise.
    static int32_t CheckReply(HalcetRequest& request, const Json::Value& reply);

    // Stores the final state (2 or 3) and hands a copy to the owner's queue,
    // every time it is called: a handle completed twice is delivered twice.
    void Complete(int32_t finalState);
    void InvokeCallback();

    bool SharesStateWith(const HalcetRequest& other) const { return state_ == other.state_; }

private:
    struct Shared;
    template <typename T>
    T Read(T Shared::*field, T fallback) const;
    template <typename T>
    void Write(T Shared::*field, const T& value);

    std::shared_ptr<Shared> state_;
};

// Finished handles waiting for their callbacks; the lobby manager holds one.
class HalcetCompletionQueue {
public:
    void Push(const HalcetRequest& request);
    // Runs the callbacks of every queued handle, one after another with no
    // lock held; a handle completed meanwhile is delivered in the same pass.
    void Deliver();
    // Drops the queued handles without their callbacks.
    void Clear();
    size_t Size();

private:
    kqwebtools::Mutex lock_;
    std::deque<HalcetRequest> queue_;
};

// The counted base of the two lobby connections: a connection takes a
// reference before an asynchronous service call and drops it when that
// call's completion has run, so it outlives the calls it started.
class HalcetConnectionBase {
public:
    HalcetConnectionBase() = default;
    virtual ~HalcetConnectionBase() = default;
    HalcetConnectionBase(const HalcetConnectionBase&) = delete;
    HalcetConnectionBase& operator=(const HalcetConnectionBase&) = delete;

    virtual HalcetConnectionBase* Self() { return this; }
    void AddRef();
    // Deletes the connection when the count is no longer positive.
    void Release();
    int32_t RefCount();

private:
    kqwebtools::Mutex countLock_;
    int32_t refCount_ = 1;
};

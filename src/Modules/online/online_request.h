// The game's online request descriptor and the record its callback gets.
// A screen or manager fills one through the request catalogue and hands a
// copy to the online manager, whose back end for the request's target
// completes it; the main thread then calls its callback.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct COnlineResponse {
    int32_t result = 0;
    int32_t opcode = 0;
    std::string message;
    void* userData = nullptr;
    void* extra = nullptr;
    Json::Value response;
    Json::Value params;
};

class COnlineRequest {
public:
    using Callback = std::function<void(const COnlineResponse&)>;
    enum Target : int32_t { kFederation = 1, kLobby = 2, kSocial = 3, kNoTarget = 4 };
    static constexpr int32_t kNoRequest = 102;
    static constexpr int32_t kDone = 2;

    COnlineRequest() = default;
    // Copies keep every field, the state and the target included: a copy of
    // a done request is done.
    COnlineRequest(const COnlineRequest& other);
    COnlineRequest& operator=(const COnlineRequest& other);
    virtual ~COnlineRequest() = default;

    // The parameter member, created null when absent.
    Json::Value& Param(const char* key);
    Json::Value GetParams() const { return params; }
    // A null callback leaves the one set.
    void SetCallback(Callback callback);
    void ClearCallback() { callback_ = nullptr; }
    void SetOpcode(int32_t opcode) { opcode_ = opcode; }
    int32_t GetOpcode() const { return opcode_; }
    bool HasOpcode() const { return opcode_ != kNoRequest; }
    void SetContext(void* context) { extra = context; }
    // Back to a fresh request for reuse; the parameters and the response
    // lose their members but keep their container type.
    void Reset();
    // Calls the callback, when one is set, with the request's outcome; the
    // state stays as it is.
    void Complete();

    // The back end writes the result and the response first and the state
    // last (release); the main thread reads the state first (acquire).
    void SetState(int32_t state) { state_.store(state, std::memory_order_release); }
    int32_t GetState() const { return state_.load(std::memory_order_acquire); }

    void* extra = nullptr;
    void* userData = nullptr;
    int32_t target = kNoTarget;
    Json::Value response;
    int32_t result = 0;
    Json::Value params;

private:
    std::atomic<int32_t> state_{0};
    int32_t opcode_ = kNoRequest;
    Callback callback_;
};

// The text the shared keychain holds under the key; empty for a null key or
// a missing item.
std::string GetKeychainString(const char* key);

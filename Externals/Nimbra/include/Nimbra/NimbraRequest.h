// The two request objects every call into the online client travels in, and
// the request-type blocks that choose a service's worker queue.
//
// A NimbraRequest is a handle: copies share one state (parameters, response,
// status, flags), so a caller reads the answer from its own handle once the
// worker's copy has completed. Each handle keeps its own callables.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kqwebtools {
class Mutex;
}

// One entry of a response list: a JSON value and the message type that says
// what kind of answer it is.
struct NimbraResponse {
    Json::Value value;
    int32_t messageType = 0;
};

class NimbraRequest;

using NimbraCompletionCallback = std::function<void(NimbraRequest)>;
// (request type id, response text, status, user data)
using NimbraArgumentCallback = std::function<void(int32_t, const std::string&, int32_t, void*)>;
// (event kind, event text, the request's user data): an alert stream's
// events.
using NimbraStreamCallback = std::function<void(int32_t, const std::string&, void*)>;

// Retry and time-out bookkeeping the REST layer keeps on a request.
struct RequestTransferState {
    std::string rawResponseText;
    std::string errorResponseText;
    bool captureRawResponse = false;
    int32_t maxRetries = 5;
    int32_t retryCount = 0;
    double retryDelay = 0.0;  // seconds
    // Monotonic microseconds of the first transfer's start; -1 before it.
    double startTime = -1.0;
    double timeout = 20.0;  // seconds
    // Every attempt and every retry wait together, from the first start; 0
    // is none. A request the player waits on gets one, so that the retry
    // table cannot keep a screen waiting for minutes.
    double totalTimeout = 0.0;  // seconds
};

// JSON value types by the codes the parameter checks take.
enum NimbraJsonType : int32_t {
    kNimbraJsonNull = 0,
    kNimbraJsonInt = 1,
    kNimbraJsonUInt = 2,
    kNimbraJsonReal = 3,
    kNimbraJsonString = 4,
    kNimbraJsonBool = 5,
    kNimbraJsonArray = 6,
    kNimbraJsonObject = 7,
};

class NimbraRequest {
public:
    NimbraRequest();
    NimbraRequest(const NimbraRequest& other);
    NimbraRequest& operator=(const NimbraRequest& other);
    ~NimbraRequest();

    // Copies every value of other into this request's own state (a deep copy
    // of the body), leaving both states separate.
    void AssignContent(const NimbraRequest& other);

    Json::Value& operator[](const std::string& key);
    Json::Value GetParam(const char* key);
    Json::Value GetParamCopy(const std::string& key);
    // Every parameter, as one object (null when none was set).
    Json::Value GetParamsCopy() const;
    // 0, or -22 with the request invalidated for good on every copy.
    int32_t ValidateParam(const std::string& key, int32_t jsonType);
    int32_t ValidateOptionalParam(const std::string& key, int32_t jsonType);
    bool IsValid() const;
    void Invalidate();

    void SetRequestType(int32_t type);
    int32_t GetRequestType() const;
    void SetAsync(bool async);
    bool IsAsync() const;
    void SetRunAsynchronous(NimbraCompletionCallback callback, void* userData, bool flag);
    void SetArgumentCallback(NimbraArgumentCallback callback, void* userData);
    void SetAlertCallback(NimbraStreamCallback callback);
    const NimbraStreamCallback& GetAlertCallback() const { return streamCallback_; }
    void* GetUserData() const;
    void SetGameRequest(void* gameRequest);
    void GetGameRequest(void** gameRequest) const;
    void SetAccessToken(const std::string& token);
    std::string GetAccessToken() const;
    void SetStringMap(const std::map<std::string, std::string>& map);
    void CopyStringMap(std::map<std::string, std::string>& out) const;

    void SetResponseCode(int32_t status);
    int32_t GetResponseCode() const;
    void SetResponseList(const std::vector<NimbraResponse>& list);
    void SetResponseData(const void* bytes, const int32_t* length);
    void SetResponseString(const std::string& text);
    void SetResponseValue(int64_t value);
    void SetResponseListOutput(std::vector<NimbraResponse>* output);
    int32_t GetResponseKind() const;
    // 0, or -300 (text untouched) when there is no list, bytes or text.
    int32_t GetResponseAsString(std::string* out) const;
    int32_t GetResponseList(std::vector<NimbraResponse>* out) const;
    int32_t GetResponseValue(int64_t* out) const;

    void Cancel();
    bool IsCanceled() const;
    int64_t GetRequestId() const;
    int32_t GetPriority() const;
    // The client's services keep the default 50; a larger number runs earlier.
    void SetPriority(int32_t priority);
    // The id, "_", and the address of the shared id cell: unique while alive.
    std::string GetUniqueKey() const;

    // Delivers the completion: the argument callback when there is one,
    // otherwise the completion callback (606 when cancelled); -301 without any.
    int32_t Complete();

    // The REST layer's bookkeeping, shared by all copies. The locked forms
    // are for a worker writing while the caller's thread may read.
    RequestTransferState& TransferState();
    void UpdateTransferState(const std::function<void(RequestTransferState&)>& change);
    RequestTransferState ReadTransferState() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    NimbraCompletionCallback completionCallback_;
    NimbraArgumentCallback argumentCallback_;
    NimbraStreamCallback streamCallback_;
};

// The record of one argument-form call: owned by the service interface that
// makes it, then by the worker queue, which deletes it after its completion.
struct NimbraAsyncRequest {
    NimbraAsyncRequest(int32_t type, NimbraArgumentCallback callback, void* userData);

    void* userData = nullptr;
    NimbraArgumentCallback callback;
    int32_t requestType = 0;
    Json::Value params;
    // Run in place of a service operation for the generic task type.
    std::function<void()> task;
    void* output1 = nullptr;
    void* output2 = nullptr;
    Json::Value extra;
    std::function<void()> extraCallable;
    bool* flagOutput = nullptr;
    void* output3 = nullptr;
    void* output4 = nullptr;
    // Type 7001: the function that receives each alert of the stream (kind,
    // text, user data) and its user data.
    std::function<void(int32_t, const std::string&, void*)> streamCallback;
    void* streamUserData = nullptr;
    // Filled by the dispatch: the parameters in the table's order, converted
    // to their kinds, and the variant its special rules choose.
    std::vector<Json::Value> arguments;
    int32_t variant = 0;
};

inline constexpr int32_t kNimbraGenericTaskType = 10000;
inline constexpr int32_t kNimbraServiceGroupCount = 18;

// The first id of the request type's block of 500 (-1 for ids below 500 and
// for blocks past the last service).
int32_t RequestTypeBase(int32_t type);
// The service group (worker queue) 0-17 of a request type.
int32_t ServiceGroupOfType(int32_t type);
// How many requests one service group runs at a time.
int32_t GetServiceThreadLimit();

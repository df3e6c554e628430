// The request objects' shared state, their completion and the service groups.
#include "Nimbra/NimbraRequest.h"

#include <kqwebtools/thread.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Nimbra/NimbraLog.h"

namespace {

std::mutex gRequestCounterMutex;
int64_t gLastRequestId = 0;

int64_t NextRequestId() {
    std::lock_guard<std::mutex> lock(gRequestCounterMutex);
    return ++gLastRequestId;
}

}  // namespace

struct NimbraRequest::State {
    RequestTransferState transfer;
    // The body: parameters and response.
    Json::Value params;
    std::map<std::string, std::string> stringMap;
    // A cancel comes from the caller's thread while the worker that runs
    // the request writes its status and reads the flag at completion.
    std::atomic<int32_t> status{-1000};
    std::string accessToken;
    int32_t requestType = 0;
    bool async = false;
    void* userData = nullptr;
    void* gameRequest = nullptr;
    std::vector<uint8_t> responseBytes;
    int64_t responseValue = 0;
    std::string responseText;
    std::vector<NimbraResponse> responseList;

    kqwebtools::Mutex mutex;
    int32_t responseKind = 0;
    bool valid = true;
    std::atomic<bool> canceled{false};
    bool runFlag = false;  // kept as given; no caller sets it
    int64_t requestId = NextRequestId();
    int32_t priority = 50;
    std::vector<NimbraResponse>* listOutput = nullptr;
};

NimbraRequest::NimbraRequest() : state_(std::make_shared<State>()) {}

NimbraRequest::NimbraRequest(const NimbraRequest& other)
    : completionCallback_(other.completionCallback_),
      argumentCallback_(other.argumentCallback_),
      streamCallback_(other.streamCallback_) {
    kqwebtools::ScopedMutex lock(other.state_->mutex);
    state_ = other.state_;
}

NimbraRequest& NimbraRequest::operator=(const NimbraRequest& other) {
    if (this == &other) {
        return *this;
    }
    std::shared_ptr<State> shared;
    {
        kqwebtools::ScopedMutex lock(other.state_->mutex);
        shared = other.state_;
    }
    state_ = std::move(shared);
    completionCallback_ = other.completionCallback_;
    argumentCallback_ = other.argumentCallback_;
    streamCallback_ = other.streamCallback_;
    return *this;
}

NimbraRequest::~NimbraRequest() = default;

void NimbraRequest::AssignContent(const NimbraRequest& other) {
    if (state_ != other.state_) {
        kqwebtools::ScopedMutex mine(state_->mutex);
        kqwebtools::ScopedMutex theirs(other.state_->mutex);
        State& to = *state_;
        const State& from = *other.state_;
        to.transfer = from.transfer;
        to.params = from.params;
        to.stringMap = from.stringMap;
        to.status = from.status.load();
        to.accessToken = from.accessToken;
        to.requestType = from.requestType;
        to.async = from.async;
        to.userData = from.userData;
        to.gameRequest = from.gameRequest;
        to.responseBytes = from.responseBytes;
        to.responseValue = from.responseValue;
        to.responseText = from.responseText;
        to.responseList = from.responseList;
        to.responseKind = from.responseKind;
        to.valid = from.valid;
        to.canceled = from.canceled.load();
        to.runFlag = from.runFlag;
        to.requestId = from.requestId;
        to.priority = from.priority;
        to.listOutput = from.listOutput;
    }
    completionCallback_ = other.completionCallback_;
    argumentCallback_ = other.argumentCallback_;
    streamCallback_ = other.streamCallback_;
}

Json::Value& NimbraRequest::operator[](const std::string& key) {
    return state_->params[key];
}
Json::Value NimbraRequest::GetParam(const char* key) {
    return state_->params[key];
}
Json::Value NimbraRequest::GetParamCopy(const std::string& key) {
    return state_->params[key];
}

Json::Value NimbraRequest::GetParamsCopy() const {
    kqwebtools::ScopedMutex lock(state_->mutex);
    return state_->params;
}

int32_t NimbraRequest::ValidateParam(const std::string& key, int32_t jsonType) {
    const Json::Value& value = state_->params[key];
    if (!value.isNull() && static_cast<int32_t>(value.type()) == jsonType) {
        return 0;
    }
    state_->valid = false;
    state_->status = -22;
    return -22;
}

int32_t NimbraRequest::ValidateOptionalParam(const std::string& key, int32_t jsonType) {
    const Json::Value& value = state_->params[key];
    if (value.isNull() || static_cast<int32_t>(value.type()) == jsonType) {
        return 0;
    }
    state_->valid = false;
    state_->status = -22;
    return -22;
}

bool NimbraRequest::IsValid() const {
    return state_->valid;
}
void NimbraRequest::Invalidate() {
    state_->valid = false;
}

void NimbraRequest::SetRequestType(int32_t type) {
    state_->requestType = type;
}
int32_t NimbraRequest::GetRequestType() const {
    return state_->requestType;
}
void NimbraRequest::SetAsync(bool async) {
    state_->async = async;
}
bool NimbraRequest::IsAsync() const {
    return state_->async;
}

void NimbraRequest::SetRunAsynchronous(NimbraCompletionCallback callback, void* userData,
                                       bool flag) {
    state_->async = true;
    completionCallback_ = std::move(callback);
    state_->userData = userData;
    state_->runFlag = flag;
}

void NimbraRequest::SetArgumentCallback(NimbraArgumentCallback callback, void* userData) {
    state_->async = true;
    argumentCallback_ = std::move(callback);
    state_->userData = userData;
}

void NimbraRequest::SetAlertCallback(NimbraStreamCallback callback) {
    streamCallback_ = std::move(callback);
}

void* NimbraRequest::GetUserData() const {
    return state_->userData;
}
void NimbraRequest::SetGameRequest(void* gameRequest) {
    state_->gameRequest = gameRequest;
}

void NimbraRequest::GetGameRequest(void** gameRequest) const {
    if (gameRequest != nullptr) {
        *gameRequest = state_->gameRequest;
    }
}

void NimbraRequest::SetAccessToken(const std::string& token) {
    state_->accessToken = token;
}
std::string NimbraRequest::GetAccessToken() const {
    return state_->accessToken;
}

void NimbraRequest::SetStringMap(const std::map<std::string, std::string>& map) {
    if (&map != &state_->stringMap) {
        state_->stringMap = map;
    }
}

void NimbraRequest::CopyStringMap(std::map<std::string, std::string>& out) const {
    if (&out != &state_->stringMap) {
        out = state_->stringMap;
    }
}

void NimbraRequest::SetResponseCode(int32_t status) {
    state_->status = status;
}
int32_t NimbraRequest::GetResponseCode() const {
    return state_->status;
}

void NimbraRequest::SetResponseList(const std::vector<NimbraResponse>& list) {
    State& state = *state_;
    if (state.listOutput != nullptr && state.listOutput != &list) {
        *state.listOutput = list;
    }
    state.responseKind = 1;
    if (&list != &state.responseList) {
        state.responseList = list;
    }
}

void NimbraRequest::SetResponseData(const void* bytes, const int32_t* length) {
    State& state = *state_;
    state.responseKind = 2;
    const int32_t size = length != nullptr && *length > 0 ? *length : 0;
    if (bytes == nullptr || size == 0) {
        state.responseBytes.clear();
        return;
    }
    const auto* begin = static_cast<const uint8_t*>(bytes);
    state.responseBytes.assign(begin, begin + size);
}

void NimbraRequest::SetResponseString(const std::string& text) {
    state_->responseKind = 3;
    state_->responseText = text;
}

void NimbraRequest::SetResponseValue(int64_t value) {
    state_->responseKind = 4;
    state_->responseValue = value;
}

void NimbraRequest::SetResponseListOutput(std::vector<NimbraResponse>* output) {
    state_->listOutput = output;
}

int32_t NimbraRequest::GetResponseKind() const {
    return state_->responseKind;
}

int32_t NimbraRequest::GetResponseAsString(std::string* out) const {
    const State& state = *state_;
    if (out == nullptr) {
        return -300;
    }
    switch (state.responseKind) {
        case 1: {
            // Appending turns the null value into an array, so an empty list
            // renders as "null".
            Json::Value all;
            for (const NimbraResponse& item : state.responseList) {
                all.append(item.value);
            }
            *out = all.toStyledString();
            return 0;
        }
        case 2:
            out->assign(reinterpret_cast<const char*>(state.responseBytes.data()),
                        state.responseBytes.size());
            return 0;
        case 3:
            *out = state.responseText;
            return 0;
        default:
            return -300;
    }
}

int32_t NimbraRequest::GetResponseList(std::vector<NimbraResponse>* out) const {
    if (state_->responseKind != 1 || out == nullptr) {
        return -300;
    }
    if (out != &state_->responseList) {
        *out = state_->responseList;
    }
    return 0;
}

int32_t NimbraRequest::GetResponseValue(int64_t* out) const {
    if (state_->responseKind != 4 || out == nullptr) {
        return -300;
    }
    *out = state_->responseValue;
    return 0;
}

void NimbraRequest::Cancel() {
    state_->status = 606;
    state_->canceled = true;
}

bool NimbraRequest::IsCanceled() const {
    return state_->canceled;
}
int64_t NimbraRequest::GetRequestId() const {
    return state_->requestId;
}
int32_t NimbraRequest::GetPriority() const {
    return state_->priority;
}
void NimbraRequest::SetPriority(int32_t priority) {
    state_->priority = priority;
}

std::string NimbraRequest::GetUniqueKey() const {
    char text[64];
    std::snprintf(text, sizeof(text), "%" PRId64 "_%p", state_->requestId,
                  static_cast<const void*>(&state_->requestId));
    return text;
}

int32_t NimbraRequest::Complete() {
    State& state = *state_;
    if (argumentCallback_) {
        argumentCallback_(state.requestType, "", state.status, state.userData);
        return 0;
    }
    if (state.canceled.exchange(false)) {
        state.status = 606;
        NimbraLog(5, "Request [%lld] was canceled \n", static_cast<long long>(state.requestId));
    }
    if (!completionCallback_) {
        NimbraLog(5, "Request [%lld] had no callback \n", static_cast<long long>(state.requestId));
        return -301;
    }
    NimbraRequest copy(*this);
    completionCallback_(copy);
    return 0;
}

RequestTransferState& NimbraRequest::TransferState() {
    return state_->transfer;
}

void NimbraRequest::UpdateTransferState(const std::function<void(RequestTransferState&)>& change) {
    kqwebtools::ScopedMutex lock(state_->mutex);
    change(state_->transfer);
}

RequestTransferState NimbraRequest::ReadTransferState() const {
    kqwebtools::ScopedMutex lock(state_->mutex);
    return state_->transfer;
}

NimbraAsyncRequest::NimbraAsyncRequest(int32_t type, NimbraArgumentCallback completion, void* user)
    : userData(user), callback(std::move(completion)), requestType(type) {}

int32_t RequestTypeBase(int32_t type) {
    const int32_t block = type / 500;
    if (block == 0) {
        return -1;
    }
    if (block < 1 || block > 18) {
        return -1;
    }
    return 500 * block;
}

int32_t ServiceGroupOfType(int32_t type) {
    switch (RequestTypeBase(type)) {
        case 1000:
            return 1;
        case 1500:
            return 3;
        case 2000:
            return 4;
        case 2500:
            return 10;
        case 3000:
            return 11;
        case 3500:
            return 2;
        case 4000:
            return 5;
        case 4500:
            return 6;
        case 5000:
            return 8;
        case 5500:
            return 7;
        case 6000:
            return 9;
        case 6500:
            return 12;
        case 7000:
            return 13;
        case 7500:
            return 14;
        case 8000:
            return 15;
        case 8500:
            return 16;
        case 9000:
            return 17;
        default:
            return 0;
    }
}

int32_t GetServiceThreadLimit() {
    return 1;
}

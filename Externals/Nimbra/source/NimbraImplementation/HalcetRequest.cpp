// The lobby request handles, their completion queue and the connections'
// counted base.
#include "Nimbra/HalcetRequest.h"

#include <kqwebtools/json.h>

// The state behind a request handle. Copies of a handle share one of these, so what one copy
// writes the others read. Its fields are guarded by lock; conditionLock serves the condition alone
// and, where both are needed, is taken first.
struct HalcetRequest::Shared {
    // The condition is bound to conditionLock, which has to stay declared before it so that it is
    // constructed first.
    Shared() : condition(conditionLock) {}

    int32_t resultClass = 0;
    int32_t type = 0;
    int32_t errorCode = 0;
    Json::Value request;
    Json::Value response;
    int32_t state = kCreated;
    // Signalled at completion; nothing here waits on it, but a caller may.
    kqwebtools::Mutex conditionLock;
    kqwebtools::Condition condition;
    kqwebtools::Mutex lock;
    bool done = false;
    std::string message;
    // Null for a request that no queue delivers; Complete then only marks it done.
    HalcetCompletionQueue* owner = nullptr;
    HalcetRequestCallback callback = nullptr;
    void* userData = nullptr;
    uint64_t extra = 0;
};

HalcetRequest::HalcetRequest(int32_t type, HalcetCompletionQueue* owner,
                             HalcetRequestCallback callback, void* userData, uint64_t extra)
    : state_(std::make_shared<Shared>()) {
    state_->type = type;
    state_->owner = owner;
    state_->callback = callback;
    state_->userData = userData;
    state_->extra = extra;
}

// The getters come through here with a pointer to the field they want. The value is copied under
// the lock, so it stays valid while another thread writes; an empty handle gives the fallback.
template <typename T>
T HalcetRequest::Read(T Shared::*field, T fallback) const {
    if (!state_)
        return fallback;
    kqwebtools::ScopedMutex locked(state_->lock);
    return (*state_).*field;
}

// Counterpart of Read for the setters; on an empty handle the value is dropped silently.
template <typename T>
void HalcetRequest::Write(T Shared::*field, const T& value) {
    if (!state_)
        return;
    kqwebtools::ScopedMutex locked(state_->lock);
    (*state_).*field = value;
}

int32_t HalcetRequest::GetState() const {
    return Read(&Shared::state, int32_t{kCreated});
}
int32_t HalcetRequest::GetType() const {
    return Read(&Shared::type, 0);
}
int32_t HalcetRequest::GetErrorCode() const {
    return Read(&Shared::errorCode, 0);
}
int32_t HalcetRequest::GetResultClass() const {
    return Read(&Shared::resultClass, 0);
}
std::string HalcetRequest::GetMessage() const {
    return Read(&Shared::message, std::string());
}
Json::Value HalcetRequest::GetResponse() const {
    return Read(&Shared::response, Json::Value());
}
bool HalcetRequest::IsDone() const {
    return Read(&Shared::done, false);
}
Json::Value HalcetRequest::GetRequestJson() const {
    return Read(&Shared::request, Json::Value());
}

void HalcetRequest::SetState(int32_t state) {
    Write(&Shared::state, state);
}
void HalcetRequest::SetErrorCode(int32_t code) {
    Write(&Shared::errorCode, code);
}
void HalcetRequest::SetResultClass(int32_t resultClass) {
    Write(&Shared::resultClass, resultClass);
}
void HalcetRequest::SetRequestJson(const Json::Value& request) {
    Write(&Shared::request, request);
}
void HalcetRequest::SetResponse(const Json::Value& response) {
    Write(&Shared::response, response);
}

std::string HalcetRequest::GetRequestText() const {
    // JsonCpp keeps object members in key order, and JsonText writes them
    // compactly with the line feed the servers wait for.
    return kqwebtools::JsonText(GetRequestJson());
}

void HalcetRequest::SetMessage(const std::string& text, int32_t site) {
    if (!state_)
        return;
    // A positive site is put in front: site 12 with "timeout" gives "(LN12)timeout", while 0
    // leaves the text as it is.
    std::string message = site > 0 ? "(LN" + std::to_string(site) + ")" + text : text;
    kqwebtools::ScopedMutex locked(state_->lock);
    state_->message = std::move(message);
}

// Marks the request finished and hands a copy to its queue. State and done are written before the
// push, so the callback, which may run at once on another thread, finds the final values.
void HalcetRequest::Complete(int32_t finalState) {
    if (!state_)
        return;
    Shared& shared = *state_;
    HalcetCompletionQueue* owner = nullptr;
    shared.conditionLock.Lock();
    {
        kqwebtools::ScopedMutex locked(shared.lock);
        shared.state = finalState;
        shared.done = true;
        owner = shared.owner;
    }
    // Pushed whether or not a callback is set: the queue is also what drops
    // the handle's last copies on the manager thread.
    if (owner != nullptr)
        owner->Push(*this);
    // Signalled with conditionLock held: a waiter that tests done under that lock cannot miss the
    // signal between its test and its wait.
    shared.condition.Signal();
    shared.conditionLock.Unlock();
}

void HalcetRequest::InvokeCallback() {
    if (!state_)
        return;
    HalcetRequestCallback callback;
    void* userData;
    uint64_t extra;
    {
        // The three values are copied and the lock is let go before the call, because a callback
        // that asks the request for its state or response takes the same lock.
        kqwebtools::ScopedMutex locked(state_->lock);
        callback = state_->callback;
        userData = state_->userData;
        extra = state_->extra;
    }
    if (callback != nullptr)
        callback(this, userData, extra);
}

void HalcetCompletionQueue::Push(const HalcetRequest& request) {
    kqwebtools::ScopedMutex locked(lock_);
    queue_.push_back(request);
}

// Runs until the queue is found empty, so requests that a callback completes meanwhile are
// delivered in the same call. The lock covers just the removal, which leaves callbacks free to
// push.
void HalcetCompletionQueue::Deliver() {
    for (;;) {
        HalcetRequest next;
        {
            kqwebtools::ScopedMutex locked(lock_);
            if (queue_.empty())
                return;
            next = queue_.front();
            queue_.pop_front();
        }
        next.InvokeCallback();
        next.Release();
    }
}

void HalcetCompletionQueue::Clear() {
    // Takes over the queued handles by a swap; their callbacks are not run.
    std::deque<HalcetRequest> dropped;
    {
        kqwebtools::ScopedMutex locked(lock_);
        dropped.swap(queue_);
    }
    // Released outside the lock: the last copy of a handle frees its state.
}

// A snapshot: another thread may push or deliver as soon as the lock is released.
size_t HalcetCompletionQueue::Size() {
    kqwebtools::ScopedMutex locked(lock_);
    return queue_.size();
}

void HalcetConnectionBase::AddRef() {
    kqwebtools::ScopedMutex locked(countLock_);
    ++refCount_;
}

// The decision is made under the lock and the deletion after it, since the lock goes away with the
// object. With a count of 1 the result is 0 and the object is deleted; nothing may touch it after
// that.
void HalcetConnectionBase::Release() {
    bool last;
    {
        kqwebtools::ScopedMutex locked(countLock_);
        last = --refCount_ <= 0;
    }
    if (last)
        delete Self();
}

// Another thread may change the count right after, so the value does not tell whether the object
// may be deleted.
int32_t HalcetConnectionBase::RefCount() {
    kqwebtools::ScopedMutex locked(countLock_);
    return refCount_;
}

/*
 * Takes a request from its settings to a finished answer. A request is edited under its own lock,
 * attached to a connection and started, which sets up the connection's easy handle and queues
 * RunTransfer on the task group. The worker performs the transfer without the connection's lock,
 * writes the results and stores the state last; readers check that state before they touch the
 * response. Where both locks are held, the connection's is taken before the request's. The public
 * classes carry just an id, which their Impl methods turn into the object.
 */
#include "kqwebtools/url_connection.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "impl.h"
#include "kqwebtools/mask.h"
#include "kqwebtools/result.h"
#include "lib_alloc.h"
#include "sse.h"
#include "trace.h"

namespace kqwebtools {

namespace {
// Atomic because workers read it while another thread may set it; null means no hook.
std::atomic<TransferEndHook> gTransferEndHook{nullptr};
}  // namespace

// The hook runs on the worker's thread once the connection's final state is stored. A request that
// ends in Fail, before a worker performs it, does not reach the hook.
void SetTransferEndHook(TransferEndHook hook) {
    gTransferEndHook.store(hook);
}

// --- UrlRequestImpl ---

UrlRequestImpl::UrlRequestImpl() = default;

// libcurl keeps a pointer to this list and no copy, so the connection's reference has to outlive
// the transfer.
UrlRequestImpl::~UrlRequestImpl() {
    curl_slist_free_all(headers);
}

bool UrlRequestImpl::CanDelete() {
    return RefCountedObject::CanDelete();
}

// --- UrlRequest ---

namespace {

// The request's settings change only under its lock and only until it is sent.
template <typename Edit>
int32_t EditUnsent(UrlRequestImpl* request, Edit&& edit) {
    if (request == nullptr) {
        return kResultInvalidHandle;
    }
    ScopedMutex lock(request->mutex);
    // While a request is sent, libcurl reads its data and header list on the worker without this
    // lock. Refusing edits keeps those buffers in place. ReleaseRequest ends the sent state, and
    // edits are possible again.
    if (request->state.load() == kRequestSent) {
        return kResultAlreadySent;
    }
    return edit(*request);
}

}  // namespace

UrlRequestImpl* UrlRequest::Impl() const {
    // The low seven bits of an id tell its type. The check keeps the cast below from being applied
    // to an object of another class.
    if ((id_ & 0x7Fu) != HandleManager::RequestType()) {
        return nullptr;
    }
    return static_cast<UrlRequestImpl*>(Object());
}

// Setting a URL is also what makes a new or failed request ready to start. Port 0 leaves the
// choice to the URL.
int32_t UrlRequest::SetUrl(const char* url, int32_t port) {
    return EditUnsent(Impl(), [&](UrlRequestImpl& r) -> int32_t {
        if (url == nullptr) {
            return kResultInvalidArgument;
        }
        r.url = url;
        r.port = port;
        r.state.store(kRequestReady);
        return kResultOk;
    });
}

int32_t UrlRequest::SetServerUrl(const char* host, const char* path, int32_t port) {
    return EditUnsent(Impl(), [&](UrlRequestImpl& r) -> int32_t {
        if (host == nullptr) {
            return kResultInvalidArgument;
        }
        r.url = std::string("https://") + host;
        if (path != nullptr) {
            r.url += "/";
            r.url += path;
        }
        r.port = port;
        r.state.store(kRequestReady);
        return kResultOk;
    });
}

int32_t UrlRequest::SetServerUrl(const std::string& host, const std::string& path, int32_t port) {
    return SetServerUrl(host.c_str(), path.c_str(), port);
}

// The number is not checked here: SetUrlAndMethod sends an unknown one as a plain GET without the
// data.
int32_t UrlRequest::SetMethod(int32_t method) {
    return EditUnsent(Impl(), [&](UrlRequestImpl& r) -> int32_t {
        r.method = method;
        return kResultOk;
    });
}

// Replaces what SetData and AddData gathered so far; null empties it.
int32_t UrlRequest::SetData(const char* data) {
    return EditUnsent(Impl(), [&](UrlRequestImpl& r) -> int32_t {
        r.data = data != nullptr ? data : "";
        return kResultOk;
    });
}

int32_t UrlRequest::AddData(const char* name, const char* value) {
    return EditUnsent(Impl(), [&](UrlRequestImpl& r) -> int32_t {
        if (name == nullptr || value == nullptr) {
            return kResultInvalidArgument;
        }
        // Data "a=1" followed by the pair b, 2 becomes "a=1&b=2". Names and values are joined as
        // given, so the caller passes them already percent-encoded.
        if (!r.data.empty()) {
            r.data += "&";
        }
        r.data += name;
        r.data += "=";
        r.data += value;
        return kResultOk;
    });
}

int32_t UrlRequest::AddHeader(const char* name, const char* value) {
    UrlRequestImpl* request = Impl();
    if (request == nullptr) {
        return kResultInvalidHandle;
    }
    if (name == nullptr || value == nullptr) {
        return kResultInvalidArgument;
    }
    ScopedMutex lock(request->mutex);
    if (request->state.load() == kRequestSent) {
        return kResultAlreadySent;
    }
    const std::string line = std::string(name) + ": " + value;
    // The append copies the line and returns null on failure, leaving the old list whole. The
    // result is therefore checked before it replaces the member.
    curl_slist* list = curl_slist_append(request->headers, line.c_str());
    if (list == nullptr) {
        return kResultOutOfMemory;
    }
    request->headers = list;
    return kResultOk;
}

int32_t UrlRequest::GetState() const {
    UrlRequestImpl* request = Impl();
    return request != nullptr ? request->state.load() : 0;
}

// --- UrlConnectionImpl ---

UrlConnectionImpl::UrlConnectionImpl(const UrlConnection::CreationSettings& given,
                                     TaskGroup* taskGroup, const std::string& instance)
    : settings(given), instanceId(instance), group(taskGroup) {}

// Runs without the lock and relies on CanDelete: no worker may still be using the holder or the
// response.
UrlConnectionImpl::~UrlConnectionImpl() {
    DropResponse();
    LibFree(spareBody);
    if (request != nullptr) {
        request->Release();
    }
    LibDelete(holder);
}

bool UrlConnectionImpl::CanDelete() {
    if (!RefCountedObject::CanDelete()) {
        return false;
    }
    // A queued task and a running transfer hold a bare pointer to this connection, so it has to
    // stay until the state has left both values.
    const int32_t current = state.load();
    return current != kConnectionAttached && current != kConnectionRunning;
}

// Pointers handed out by GetData and GetHeaderField end here.
void UrlConnectionImpl::DropResponse() {
    LibDelete(response);
    response = nullptr;
}

void UrlConnectionImpl::ReleaseRequest(int32_t requestState) {
    if (request == nullptr) {
        return;
    }
    {
        // The inner scope gives the lock back before Release, which may drop the last reference
        // and with it the mutex.
        ScopedMutex lock(request->mutex);
        request->state.store(requestState);
    }
    request->Release();
    request = nullptr;
}

// Takes a reference to the request and clears away the previous answer, which stays readable until
// this point. A refusal changes nothing on the connection.
int32_t UrlConnectionImpl::Attach(UrlRequestImpl* incoming) {
    ScopedMutex lock(mutex);
    const int32_t current = state.load();
    if (current == kConnectionAttached || current == kConnectionRunning) {
        return kResultWrongState;
    }
    if (request != nullptr) {
        return kResultInvalidArgument;
    }
    // This reference keeps the URL, data and header list alive even if the caller gives up its
    // handle during the transfer.
    incoming->AddRef();
    request = incoming;
    // A block larger than this goes back to the heap rather than staying
    // with the connection after a large answer.
    constexpr uint64_t kSpareBodyLimit = 64 * 1024;
    // The old body's block is kept for the next response, which saves an allocation. A block of 40
    // KiB stays, one of 1 MiB is freed. Surrender empties the packet first, so DropResponse does
    // not free the same block again.
    if (response != nullptr && spareBody == nullptr) {
        uint64_t blockSize = 0;
        uint8_t* block = response->body.Surrender(blockSize);
        if (blockSize <= kSpareBodyLimit) {
            spareBody = block;
            spareBodySize = blockSize;
        } else {
            LibFree(block);
        }
    }
    DropResponse();
    state.store(kConnectionAttached);
    return kResultOk;
}

// The caller holds the connection's lock. Withdraws a queued task, drops the response, lets go of
// the request and records the error.
void UrlConnectionImpl::Fail(int32_t error) {
    if (holder != nullptr && holder->token != 0 && group != nullptr) {
        group->RemoveTask(holder->token);
        holder->token = 0;
    }
    DropResponse();
    if (request != nullptr) {
        // A request that runs on another connection keeps its state.
        if (request->state.load() == kRequestSent && state.load() != kConnectionRunning) {
            request->Release();
            request = nullptr;
        } else {
            ReleaseRequest(kRequestFailed);
        }
    }
    // Stored before the state, so that a reader who sees the failure finds its error too.
    lastError.store(error);
    state.store(kConnectionFailed);
}

// Puts the request's URL, port, method, body and headers on the easy handle, and copies for Start
// what the redirect check needs. Start calls it with the connection's lock held; the request's
// lock is taken here.
int32_t UrlConnectionImpl::SetUrlAndMethod(bool& secure) {
    ScopedMutex lock(request->mutex);
    // Refuses a request without a URL, one that runs elsewhere, and one whose last use failed and
    // that got no new URL since.
    if (request->state.load() != kRequestReady) {
        return kResultNoCapacity;
    }
    CURL* easy = holder->easy;
    const int32_t method = request->method;
    const bool query = (method == kMethodGet || method == kMethodHead ||
                        method == kMethodDelete) &&
                       !request->data.empty();
    // libcurl keeps a copy of the URL: only a query needs a text of our own.
    const char* url = request->url.c_str();
    if (query) {
        queryUrl.reserve(request->url.size() + 1 + request->data.size());
        queryUrl.assign(request->url).append(1, '?').append(request->data);
        url = queryUrl.c_str();
    }
    // Start uses this to keep the redirects of an https request on https. The scheme is compared
    // without regard to case.
    secure = strncasecmp(url, "https://", 8) == 0;
    if (LogWanted(5)) {
        Log(5, "Setting request url : %s", MaskSecrets(url).c_str());
    }
    if (curl_easy_setopt(easy, CURLOPT_URL, url) != CURLE_OK) {
        return kResultNoCapacity;
    }
    if (request->port != 0) {
        Log(5, "Setting request port : %d", request->port);
    }
    // Set even when it is 0, because the handle may still carry the port of an earlier start; 0
    // returns to the URL's own port.
    curl_easy_setopt(easy, CURLOPT_PORT, static_cast<long>(request->port));
    // The easy handle is reused: what an earlier method set is undone first.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    switch (method) {
        case kMethodGet:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case kMethodPost:
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The explicit size spares libcurl from measuring the text. POSTFIELDS stores the
            // pointer and copies nothing, so the data must stay unchanged until the transfer ends.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request->data.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->data.c_str());
            break;
        case kMethodHead:
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        case kMethodDelete:
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
        case kMethodPut:
            // Setting POSTFIELDS turns the request into a POST, and the custom verb then replaces
            // the name. The body thus goes out from memory without a read callback.
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request->data.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->data.c_str());
            break;
        default:
            break;
    }
    // Just the pointer is stored. ReplaceUserAgent may free the list and build another, so it has
    // to run before this line.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
    // Copies taken under the request's lock, for use after it is released. The transfer compares a
    // redirect's target with this URL and port.
    startUrl.assign(url);
    startPort = request->port;
    // Data sent as a query is part of the URL and does not count as a body, so a redirect is not
    // held back on its account.
    sendsBody = (method == kMethodPost || method == kMethodPut) && !request->data.empty();
    return kResultOk;
}

namespace {

// Each start puts one User-Agent line, replacing the one an earlier start
// added, so that a reused request does not send the header twice. A list
// that already ends with the only such line, as the last start left it,
// stays as it is.
bool ReplaceUserAgent(curl_slist*& headers, const std::string& agent) {
    constexpr size_t kPrefix = sizeof "User-Agent: " - 1;
    const curl_slist* found = nullptr;
    size_t agentLines = 0;
    for (const curl_slist* item = headers; item != nullptr; item = item->next) {
        if (strncasecmp(item->data, "User-Agent:", 11) == 0) {
            found = item;
            ++agentLines;
        }
    }
    // The list is kept if its single agent line is the last one, is spelled exactly this way and
    // carries the same value. "User-Agent: a/1" stays for agent "a/1", while "user-agent: a/1" is
    // rebuilt.
    if (agentLines == 1 && found->next == nullptr &&
        std::strncmp(found->data, "User-Agent: ", kPrefix) == 0 &&
        agent.compare(found->data + kPrefix) == 0) {
        return true;
    }
    // The new list is built beside the old one, which is freed once the new one is complete. If an
    // append fails, the partial copy is freed and the request keeps its headers. Agent lines added
    // through AddHeader are left out as well, so the connection's setting wins.
    curl_slist* rebuilt = nullptr;
    for (curl_slist* item = headers; item != nullptr; item = item->next) {
        if (strncasecmp(item->data, "User-Agent:", 11) == 0) {
            continue;
        }
        curl_slist* grown = curl_slist_append(rebuilt, item->data);
        if (grown == nullptr) {
            curl_slist_free_all(rebuilt);
            return false;
        }
        rebuilt = grown;
    }
    curl_slist* grown = curl_slist_append(rebuilt, ("User-Agent: " + agent).c_str());
    if (grown == nullptr) {
        curl_slist_free_all(rebuilt);
        return false;
    }
    curl_slist_free_all(headers);
    headers = grown;
    return true;
}

}  // namespace

// Expects a request placed by Attach. Failures before the task is queued go through Fail, which
// also releases the request, so the connection can take another one afterwards.
int32_t UrlConnectionImpl::Start() {
    ScopedMutex lock(mutex);
    // The holder is made once and kept for later starts, so libcurl can reuse its open
    // connections.
    if (holder == nullptr) {
        holder = settings.eventStream ? static_cast<CurlHandle*>(LibNew<EventStreamCurlHandle>())
                                      : LibNew<CurlHandle>();
    }
    if (state.load() != kConnectionAttached || request == nullptr) {
        Fail(kResultNoCapacity);
        return kResultNoCapacity;
    }
    if (holder == nullptr || holder->easy == nullptr) {
        Fail(kResultOutOfMemory);
        return kResultOutOfMemory;
    }
    if (holder->transfer == nullptr) {
        holder->transfer = holder->CreateTransfer();
    } else {
        holder->transfer->Reset();
    }
    response = LibNew<ResponseData>();
    // Adopt takes over the block, or frees it if it cannot use it. Either way it is no longer
    // ours, so the member is cleared.
    if (response != nullptr && spareBody != nullptr) {
        response->body.Adopt(spareBody, spareBodySize);
        spareBody = nullptr;
        spareBodySize = 0;
    }
    Transfer* transfer = holder->transfer;
    if (transfer != nullptr) {
        transfer->packetMode = settings.packetMode;
    }
    {
        // The agent line comes before SetUrlAndMethod because that call hands the list to libcurl.
        // The scope ends first, since SetUrlAndMethod takes the same lock.
        ScopedMutex requestLock(request->mutex);
        if (!ReplaceUserAgent(request->headers, settings.userAgent)) {
            // Keeps the request as it was; the start fails below.
            transfer = nullptr;
        }
    }
    bool secure = false;
    const int32_t urlResult = SetUrlAndMethod(secure);
    // Tested before the URL's result, so a lack of memory is reported as such even if the URL
    // failed too.
    if (transfer == nullptr || response == nullptr) {
        Fail(kResultOutOfMemory);
        return kResultOutOfMemory;
    }
    if (urlResult != kResultOk) {
        Fail(kResultNoCapacity);
        return kResultNoCapacity;
    }
    // Reset clears the body pointer and puts back the default inactivity limit, so both are set
    // after it. In packet mode the body stays null and OnData collects packets instead.
    if (!settings.packetMode) {
        transfer->Reset();
        transfer->body = &response->body;
    }
    // A limit of 30 s becomes 30000 ms; 0 turns the inactivity check off in ShouldAbort.
    transfer->inactivityLimitMs = static_cast<int64_t>(settings.inactivityTimeoutS) * 1000;

    CURL* easy = holder->easy;
    SharedBounds bounds;
    bounds.url = &startUrl;
    bounds.port = startPort;
    bounds.sendsBody = sendsBody;
    bounds.secure = secure;
    bounds.followRedirects = settings.followRedirects;
    bounds.caFile = &settings.caFile;
    bounds.maxBodyBytes = settings.maxBodyBytes;
    // An event stream has no total limit. For others a negative setting counts as 0, which libcurl
    // takes as no limit. The value is widened before it is multiplied: 3000000 s is 3000000000 ms,
    // more than 32 signed bits hold.
    bounds.totalTimeoutMs =
        settings.eventStream ? 0 : static_cast<int64_t>(std::max(settings.totalTimeoutS, 0)) * 1000;
    ApplySharedBounds(easy, transfer, bounds);
    if (!settings.noProxy.empty()) {
        curl_easy_setopt(easy, CURLOPT_NOPROXY, settings.noProxy.c_str());
    }
    // With this option libcurl also decodes the body, so the bytes collected, and the body limit,
    // refer to the decoded form.
    if (settings.sendAcceptEncoding) {
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, settings.acceptedEncodings.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, static_cast<long>(settings.maxCachedConnections));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeoutS));
    // An event stream may stay quiet for long stretches, which the low-speed check would take for
    // a stalled transfer.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                     settings.eventStream ? 0L : static_cast<long>(settings.lowSpeedLimit));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     settings.eventStream ? 0L : static_cast<long>(settings.lowSpeedTimeS));
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, settings.freshConnect ? 1L : 0L);

    {
        ScopedMutex requestLock(request->mutex);
        request->state.store(kRequestSent);
    }
    // Has to come before AddTask: a worker may finish the transfer before that call returns, and
    // storing the running state afterwards would overwrite the final one.
    state.store(kConnectionRunning);
    // Starts the clock that Tick reads.
    queueWaitMs = 0;
    queuedAtMs = NowMs();
    // The group is null once Orphan has run. The state is already running here, so Fail marks the
    // request failed instead of leaving it sent.
    if (group == nullptr) {
        Fail(kResultThreadFailure);
        return kResultThreadFailure;
    }
    const Task task{&UrlConnectionImpl::RunTransfer, this, nullptr};
    const int32_t result = group->AddTask(task, 0, &holder->token);
    if (result != kResultOk) {
        // Nothing was queued, so the token is cleared first and Fail does not try to withdraw a
        // task.
        holder->token = 0;
        Fail(result);
    }
    return result;
}

// The task body. It occupies a worker until libcurl is done, and the transfer's callbacks run on
// this same thread.
void UrlConnectionImpl::RunTransfer(void* self, void*) {
    // No connection lock here: the results are written first and the state
    // last, so a reader that sees the new state sees the results too.
    auto* connection = static_cast<UrlConnectionImpl*>(self);
    CurlHandle* holder = connection->holder;
    const CURLcode code = curl_easy_perform(holder->easy);
    int32_t result = kResultOk;
    int32_t newState = kConnectionReady;
    const bool trace = connection->settings.trace;
    int32_t method = 0;
    std::string data;
    // Copied now because ReleaseRequest below gives the request up, after which others may edit or
    // delete it.
    if (trace && connection->request != nullptr) {
        ScopedMutex lock(connection->request->mutex);
        method = connection->request->method;
        data = connection->request->data;
    }
    // Covers transfers that did not complete. The trace then has no response part, and a partly
    // received body is dropped.
    if (code != CURLE_OK) {
        if (trace) {
            connection->trace =
                BuildTrace(holder->easy, method, data, connection->instanceId, nullptr);
        }
        connection->DropResponse();
        connection->ReleaseRequest(kRequestFailed);
        result = MapCurlError(code);
        newState = kConnectionFailed;
    } else {
        // An answer such as 404 is still a completed transfer: the connection becomes ready and
        // keeps the body, and just the request is marked failed.
        long status = 0;
        curl_easy_getinfo(holder->easy, CURLINFO_RESPONSE_CODE, &status);
        if (connection->response != nullptr) {
            // Status and headers are filled in first, since BuildTrace reads both.
            connection->response->statusCode = status;
            holder->transfer->FillHeaderMap(connection->response->headers);
            if (trace) {
                connection->trace = BuildTrace(holder->easy, method, data, connection->instanceId,
                                               connection->response);
            }
        }
        // After a 200 the same request can be started again at once; after a 404 it first needs
        // SetUrl or SetServerUrl.
        connection->ReleaseRequest(status < 400 ? kRequestReady : kRequestFailed);
    }
    connection->lastError.store(result);
    // From here on another thread may attach a new request or delete the connection, so nothing
    // below may touch it.
    connection->state.store(newState);
    if (TransferEndHook hook = gTransferEndHook.load()) {
        hook();
    }
}

// Called periodically; ends a request that has waited too long in a group where no worker has
// started.
void UrlConnectionImpl::Tick(int64_t elapsedMs, int64_t nowMs) {
    ScopedMutex lock(mutex);
    if (state.load() != kConnectionRunning || holder == nullptr || holder->token == 0 ||
        group == nullptr) {
        return;
    }
    // Time counts only while the group has no worker and this task is still queued.
    if (!group->NoWorkerStarted() || !group->IsQueued(holder->token)) {
        return;
    }
    // Only the part of the time since the previous pass that the task spent
    // queued: the pass that first meets it often follows a long sleep of an
    // instance with nothing to do, and that sleep is no wait for a worker.
    const int64_t waited = std::min(elapsedMs, std::max<int64_t>(nowMs - queuedAtMs, 0));
    // The first counted pass does not fail the request, however long it was. With a limit of 1000
    // ms and passes of 600 ms, the sum is at most 600 after the first and can reach 1200 on the
    // second, which ends it. If the task can no longer be removed, a worker has it and the
    // transfer goes on.
    const int64_t before = queueWaitMs;
    queueWaitMs += waited;
    if (before != 0 && queueWaitMs > settings.queueWaitLimitMs &&
        group->RemoveTask(holder->token) == kResultOk) {
        holder->token = 0;
        Fail(kResultQueueWait);
    }
}

int32_t UrlConnectionImpl::Cancel() {
    ScopedMutex lock(mutex);
    if (state.load() != kConnectionRunning || holder == nullptr) {
        return kResultWrongState;
    }
    // A task still in the queue is withdrawn, and the connection fails at once with
    // kResultCancelled. The token is cleared before Fail so that it is not removed twice.
    if (holder->token != 0 && group != nullptr && group->RemoveTask(holder->token) == kResultOk) {
        holder->token = 0;
        Fail(kResultCancelled);
        return kResultOk;
    }
    if (holder->transfer == nullptr) {
        return kResultNoCapacity;
    }
    // The worker has the transfer already: the flag is atomic because the callbacks read it
    // without this lock. Success here means the request to stop is noted; the state changes later,
    // when RunTransfer ends.
    holder->transfer->cancelled.store(true);
    return kResultOk;
}

// Cuts the tie to the group. A later start fails with kResultThreadFailure and Tick does nothing;
// a running transfer is not stopped, though Cancel can still set its flag.
void UrlConnectionImpl::Orphan() {
    ScopedMutex lock(mutex);
    group = nullptr;
}

// --- UrlConnection ---

UrlConnectionImpl* UrlConnection::Impl() const {
    if ((id_ & 0x7Fu) != HandleManager::ConnectionType()) {
        return nullptr;
    }
    return static_cast<UrlConnectionImpl*>(Object());
}

int32_t UrlConnection::StartRequest(const UrlRequest& request) {
    UrlConnectionImpl* connection = Impl();
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    UrlRequestImpl* requestImpl = request.Impl();
    if (requestImpl == nullptr) {
        return kResultInvalidArgument;
    }
    // If Attach refuses, the connection keeps its state and last error. If Start fails, the
    // connection is failed and the same code is available from GetLastError.
    if (const int32_t result = connection->Attach(requestImpl); result != kResultOk) {
        return result;
    }
    return connection->Start();
}

int32_t UrlConnection::CancelRequest() {
    UrlConnectionImpl* connection = Impl();
    return connection != nullptr ? connection->Cancel() : kResultInvalidHandle;
}

int32_t UrlConnection::GetState() const {
    UrlConnectionImpl* connection = Impl();
    return connection != nullptr ? connection->state.load() : 0;
}

bool UrlConnection::IsRunning() const {
    const int32_t state = GetState();
    // Attached counts too: it is the short step between Attach and Start.
    return state == kConnectionAttached || state == kConnectionRunning;
}

bool UrlConnection::HasFailed() const {
    UrlConnectionImpl* connection = Impl();
    // An invalid handle counts as failed, so a caller waiting on it does not wait forever.
    return connection == nullptr || connection->state.load() == kConnectionFailed;
}

int32_t UrlConnection::GetLastError() const {
    UrlConnectionImpl* connection = Impl();
    return connection != nullptr ? connection->lastError.load() : kResultInvalidHandle;
}

UrlResponse UrlConnection::GetUrlResponse() const {
    // The response carries the connection's id and is no snapshot: once another request is
    // attached, it shows that request's answer.
    return Impl() != nullptr ? UrlResponse(id_) : UrlResponse();
}

int32_t UrlConnection::GetCreationSettings(CreationSettings& out) const {
    UrlConnectionImpl* connection = Impl();
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    ScopedMutex lock(connection->mutex);
    out = connection->settings;
    return kResultOk;
}

std::string UrlConnection::GetTrace() const {
    UrlConnectionImpl* connection = Impl();
    if (connection == nullptr) {
        return "";
    }
    ScopedMutex lock(connection->mutex);
    const int32_t state = connection->state.load();
    // The worker writes the trace without the lock, so it is not read while the state is running.
    // The lock held here keeps a new start from changing that during the copy.
    return state == kConnectionRunning ? std::string() : connection->trace;
}

// --- UrlResponse ---

UrlConnectionImpl* UrlResponse::Impl() const {
    if ((id_ & 0x7Fu) != HandleManager::ConnectionType()) {
        return nullptr;
    }
    return static_cast<UrlConnectionImpl*>(Object());
}

namespace {

// The caller holds the connection's lock, so no new start can replace the response meanwhile. A
// running state means that the worker may still be writing to it.
bool HasAnswer(UrlConnectionImpl* connection) {
    const int32_t state = connection->state.load();
    return state != kConnectionAttached && state != kConnectionRunning &&
           connection->response != nullptr;
}

}  // namespace

// Either pointer may be null if the caller does not want that value. The bytes are lent, not
// copied: they last until the next request is attached or the connection is deleted.
int32_t UrlResponse::GetData(const void** data, uint64_t* size) const {
    if (data != nullptr) {
        *data = nullptr;
    }
    if (size != nullptr) {
        *size = 0;
    }
    UrlConnectionImpl* connection = Impl();
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    ScopedMutex lock(connection->mutex);
    if (!HasAnswer(connection)) {
        return kResultWrongState;
    }
    if (data != nullptr) {
        *data = connection->response->body.Bytes();
    }
    if (size != nullptr) {
        *size = connection->response->body.Size();
    }
    return kResultOk;
}

int32_t UrlResponse::GetDataAsString(std::string& out) const {
    UrlConnectionImpl* connection = Impl();
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    ScopedMutex lock(connection->mutex);
    if (!HasAnswer(connection)) {
        return kResultWrongState;
    }
    const DataPacket& body = connection->response->body;
    if (body.Size() > 0) {
        // Appends to what `out` already holds: "ab" with body "cd" becomes "abcd".
        out.append(reinterpret_cast<const char*>(body.Bytes()), static_cast<size_t>(body.Size()));
    }
    return kResultOk;
}

int64_t UrlResponse::GetResponseCode() const {
    UrlConnectionImpl* connection = Impl();
    if (connection == nullptr) {
        return 0;
    }
    ScopedMutex lock(connection->mutex);
    // 0 stands for no answer: the transfer is still running, failed, or was not started.
    return HasAnswer(connection) ? connection->response->statusCode : 0;
}

const char* UrlResponse::GetHeaderField(const char* name) const {
    UrlConnectionImpl* connection = Impl();
    if (connection == nullptr || name == nullptr) {
        return nullptr;
    }
    ScopedMutex lock(connection->mutex);
    if (!HasAnswer(connection)) {
        return nullptr;
    }
    auto found = connection->response->headers.find(name);
    // The text belongs to the stored response and ends with it, as the bytes from GetData do.
    return found != connection->response->headers.end() ? found->second.c_str() : nullptr;
}

bool UrlResponse::IsHttpError() const {
    // A transfer that failed without an answer has code 0 and is no HTTP error; HasFailed tells of
    // that case.
    return GetResponseCode() >= 400;
}

}  // namespace kqwebtools

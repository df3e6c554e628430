// The REST managers' shared queue, update step, answers, retries and cancels.
#include "Nimbra/ServiceManagers/BaseServiceManager.h"

#include <kqwebtools/mask.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Nimbra/NimbraClock.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraWake.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"

namespace {

// Microseconds in a double, which is what the timers and timeouts below subtract; every difference
// is divided by 1000000.0 before it meets a timeout or retry delay, since those are in seconds.
double TickNow() {
    return static_cast<double>(nimbra::MonotonicMicroseconds());
}
// The division drops the fraction, so the 16 s test against hostTime_ works on whole seconds only
// and can come up to a second off the exact time.
int64_t WallSeconds() {
    return nimbra::WallClockMicroseconds() / 1000000;
}
// Serves the start and end stamps, whose difference is logged as the duration. The timeouts
// measure with TickNow instead, so a clock that is set anew cannot end a transfer early.
int64_t WallMilliseconds() {
    return nimbra::WallClockMicroseconds() / 1000;
}

// One counter for all managers together: a new value says that some manager changed, not which
// one.
std::atomic<uint64_t> gChanges{0};

std::string Masked(const std::string& text) {
    return kqwebtools::MaskSecrets(text);
}

// The token-encryption call (the lobby's login credential is its answer).
constexpr int32_t kEncryptTokenType = 2517;

// An answer as the log shows it: masked, and only its head when it is long
// (a log line of a whole large answer held several more copies of it). An
// answer that is itself a credential shows only its size.
constexpr size_t kLoggedAnswerBytes = 16384;
// Masking comes after the cut, so only the logged head is worked on. A body of 20000 bytes is
// logged as its first 16384, masked, followed by "... (20000 bytes)"; one of exactly 16384 is
// logged whole.
std::string LoggedAnswer(const ServiceRequest& record, const std::string& body) {
    if (record.requestType == kEncryptTokenType) {
        return "(a credential of " + std::to_string(body.size()) + " bytes)";
    }
    if (body.size() <= kLoggedAnswerBytes) {
        return Masked(body);
    }
    return Masked(body.substr(0, kLoggedAnswerBytes)) + "... (" + std::to_string(body.size()) +
           " bytes)";
}

// A method outside the four gives 0, which StartRequest takes as a sign not to set one, leaving
// the library's own default in place.
int32_t LibraryMethod(int32_t method) {
    switch (method) {
        case ServiceRequest::kGet:
            return kqwebtools::kMethodGet;
        case ServiceRequest::kPost:
            return kqwebtools::kMethodPost;
        case ServiceRequest::kDelete:
            return kqwebtools::kMethodDelete;
        case ServiceRequest::kHead:
            return kqwebtools::kMethodHead;
        default:
            return 0;
    }
}

}  // namespace

// The acquire pairs with the release in NoteChange: a thread that sees the new count also sees
// what was written before it was raised.
uint64_t BaseServiceManager::ChangeCount() {
    return gChanges.load(std::memory_order_acquire);
}

// The count goes up before the wake, so a thread that is woken finds the new value. Callers hold
// mutex_ here, and some call this before they make their change; an Update woken early then waits
// for the lock and still sees the change finished.
void BaseServiceManager::NoteChange() {
    gChanges.fetch_add(1, std::memory_order_acq_rel);
    nimbra::NoteClientWork();
}

// The one library instance that the managers share, built on first use. The lock covers the test
// and the Initialize together, so two managers created at once do not both initialize it; if it is
// still not initialized, the next call tries again.
kqwebtools::KqWebTools& BaseServiceManager::WebTools() {
    static kqwebtools::KqWebTools tools;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (!tools.IsInitialized()) {
        tools.Initialize(kqwebtools::KqWebTools::CreationSettings());
    }
    return tools;
}

// A capacity of 0 or less becomes 1, because slot 0 is used without a check here and in Update.
// connections_ is sized from capacity_, and members are built in the order the class declares
// them, so capacity_ has to be declared first.
BaseServiceManager::BaseServiceManager(const std::string& serviceKey, const std::string& clientId,
                                       int32_t connectionCapacity)
    : hostTime_(WallSeconds()),
      webTools_(WebTools()),
      clientId_(clientId),
      capacity_(connectionCapacity > 0 ? connectionCapacity : 1),
      connections_(capacity_),
      serviceKey_(serviceKey) {
    // active_ and connections_ run in parallel: the record in active_[i] is the one carried by
    // connections_[i], and an empty active_[i] marks that slot as free.
    active_.resize(capacity_);
    connections_[0] = webTools_.CreateUrlConnection();
}

// Every record still held is finished as cancelled, so a thread blocked in SendAndWait wakes with
// 606 instead of waiting for an Update that will not come. The loop covers all slots up to
// capacity_, not just those in use.
BaseServiceManager::~BaseServiceManager() {
    kqwebtools::ScopedMutex lock(mutex_);
    for (int32_t i = 0; i < capacity_; ++i) {
        if (active_[i]) {
            CompleteCancelled(*active_[i]);
            active_[i].reset();
        }
        if (connections_[i].IsHandleValid()) {
            connections_[i].CancelRequest();
            connections_[i].Release();
        }
    }
    for (Record& record : pending_) {
        CompleteCancelled(*record);
    }
    for (Record& record : retryList_) {
        CompleteCancelled(*record);
    }
    pending_.clear();
    retryList_.clear();
    connectionsInUse_ = 0;
}

// Text, code and state change under the record's own lock, so the waiter never sees a finished
// record with half an answer. The code is in the text too: a caller that asked for data gets the
// three bytes "606" along with status 606.
void BaseServiceManager::CompleteCancelled(ServiceRequest& record) {
    kqwebtools::ScopedMutex lock(record.waitable.mutex);
    record.responseText = "606";
    record.responseCode = 606;
    record.state = ServiceRequest::kFinished;
    record.waitable.condition.Signal();
}

// Leaves the code and text as HandleResponse stored them. Those must be in place before this runs,
// since the waiter may read them as soon as the lock is released.
void BaseServiceManager::Complete(ServiceRequest& record) {
    kqwebtools::ScopedMutex lock(record.waitable.mutex);
    record.state = ServiceRequest::kFinished;
    record.waitable.condition.Signal();
}

// Blocks the calling thread until Update, Close or a cancel finishes the record. It does no
// transfer work itself, so the thread that runs Update must not call it: the record would stay
// queued and the wait would not end.
int32_t BaseServiceManager::SendAndWait(const Record& record) {
    {
        // The manager's lock is held only for queueing and is released before the wait, because
        // Update needs it to move the record forward.
        kqwebtools::ScopedMutex lock(mutex_);
        if (!record->quietStart) {
            NimbraLog(5, "Starting request[%lld]:\n URL: %s\n BODY %s\n",
                      static_cast<long long>(record->GetRequestId()),
                      Masked(record->GetUrl(host_)).c_str(), Masked(record->body).c_str());
        }
        // Close sets closed_ under this same lock. A record is therefore either queued in time for
        // Close to cancel it, or refused here; it cannot slip in behind Close and wait forever.
        if (closed_) {
            CompleteCancelled(*record);
        } else {
            pending_.push_back(record);
            NoteChange();
        }
    }
    kqwebtools::ScopedMutex lock(record->waitable.mutex);
    // A wake alone is not an answer: ScheduleRetry also signals, with the state back at kWaiting,
    // so the state is tested again after each one.
    while (record->state != ServiceRequest::kFinished) {
        record->waitable.condition.Wait(0);
    }
    // Update holds back the events of a stream until it sees this flag, so none is delivered
    // before the caller has been given its status.
    record->answerTaken = true;
    return record->responseCode;
}

// For calls where only the status counts; the text stays in the record. kTaken is set under a
// second hold of the record's lock, after the wait has let go of the first.
int32_t BaseServiceManager::SendRequest(const Record& record) {
    const int32_t status = SendAndWait(record);
    kqwebtools::ScopedMutex lock(record->waitable.mutex);
    record->state = ServiceRequest::kTaken;
    return status;
}

// `out` is overwritten whatever the status. After a cancel it holds "606", and after an HTTP error
// the status number rather than the server's body.
int32_t BaseServiceManager::SendRequestForText(const Record& record, std::string& out) {
    const int32_t status = SendAndWait(record);
    kqwebtools::ScopedMutex lock(record->waitable.mutex);
    // The record is done with its text: it moves, and a large answer is
    // not held twice.
    out = std::move(record->responseText);
    // A moved-from string may hold anything valid, so it is emptied explicitly.
    record->responseText.clear();
    record->state = ServiceRequest::kTaken;
    return status;
}

// With either pointer null the answer is dropped and only the status comes back.
// CatalogueServiceManager::Call relies on this when its caller wants no outcome.
int32_t BaseServiceManager::SendRequestForData(const Record& record, void** data, int32_t* size) {
    const int32_t status = SendAndWait(record);
    kqwebtools::ScopedMutex lock(record->waitable.mutex);
    const std::string& text = record->responseText;
    // The caller frees the buffer; an answer too large for the 32-bit size
    // is refused rather than handed over cut.
    if (data != nullptr && size != nullptr) {
        *data = nullptr;
        *size = 0;
        // An empty answer, one above INT32_MAX bytes and a failed allocation all leave a null
        // buffer and size 0 while the status stays as it was. A null buffer alone therefore does
        // not mean that the request failed.
        if (!text.empty() && text.size() <= static_cast<uint64_t>(INT32_MAX)) {
            *data = std::malloc(text.size());
            if (*data != nullptr) {
                std::memcpy(*data, text.data(), text.size());
                *size = static_cast<int32_t>(text.size());
            }
        }
    }
    // The caller's buffer is the one copy kept.
    std::string().swap(record->responseText);
    record->state = ServiceRequest::kTaken;
    return status;
}

// Folds the library's states into three: 1 while attached or running, 2 when the transfer is done
// and its response can be read, 3 for no handle and any other state, which is handled as a
// failure.
int32_t BaseServiceManager::GetConnectionStatus(const kqwebtools::UrlConnection& connection) {
    if (!connection.IsHandleValid()) {
        return 3;
    }
    const int32_t state = connection.GetState();
    if (state == kqwebtools::kConnectionAttached || state == kqwebtools::kConnectionRunning) {
        return 1;
    }
    if (state == kqwebtools::kConnectionReady) {
        return 2;
    }
    return 3;
}

// These three settings are fixed when the connection is made. ConnectionMatches compares the same
// three, so a setting added here must be added there, or a connection with the wrong value would
// be reused.
kqwebtools::UrlConnection BaseServiceManager::NewConnection(const ServiceRequest& record) {
    kqwebtools::UrlConnection::CreationSettings settings;
    settings.followRedirects = record.followRedirects;
    settings.eventStream = record.stream;
    settings.freshConnect = IsTransaction(record.requestType);
    return webTools_.CreateUrlConnection(settings);
}

// An invalid handle, or settings that cannot be read, count as no match, so the caller replaces
// the connection rather than guessing.
bool BaseServiceManager::ConnectionMatches(const kqwebtools::UrlConnection& connection,
                                           const ServiceRequest& record) {
    kqwebtools::UrlConnection::CreationSettings settings;
    if (!connection.IsHandleValid() || connection.GetCreationSettings(settings) != 0) {
        return false;
    }
    return settings.followRedirects == record.followRedirects &&
           settings.eventStream == record.stream &&
           settings.freshConnect == IsTransaction(record.requestType);
}

// Runs under mutex_, from Update. On false the record is still at the front of pending_, because
// Update pops it only after a start that worked, so it is tried again on another slot or in a
// later pass.
bool BaseServiceManager::StartRequest(kqwebtools::UrlConnection& connection, const Record& record) {
    NimbraLog(
        5, "[BaseServiceManager] Start Request[%lld]: url=%s, payload=%s, method=%d, ms_start=%lld",
        static_cast<long long>(record->GetRequestId()), Masked(record->GetUrl(host_)).c_str(),
        Masked(record->body).c_str(), record->method, static_cast<long long>(TickNow()));
    // An old connection is reused only when it is valid, ready and made with the settings this
    // record needs; otherwise it is released before its slot is overwritten.
    if (!connection.IsHandleValid() || !connection.IsReady() ||
        !ConnectionMatches(connection, *record)) {
        if (connection.IsHandleValid()) {
            connection.Release();
        }
        connection = NewConnection(*record);
    }
    record->MarkStart();
    if (!connection.IsHandleValid() || !connection.IsReady()) {
        return false;
    }
    kqwebtools::UrlRequest request = webTools_.CreateUrlRequest();
    if (!request.IsHandleValid()) {
        return false;
    }
    const int32_t method = LibraryMethod(record->method);
    if (method != 0) {
        request.SetMethod(method);
    }
    for (const auto& [name, value] : record->requestHeaders) {
        request.AddHeader(name, value);
    }
    request.SetUrl(record->GetUrl(host_), 0);
    if (!record->body.empty()) {
        request.SetData(record->body);
    }
    connection.StartRequest(request);
    // Counts towards the relocation hint in Update. Each repeated attempt passes here too, so one
    // request retried twice counts as three starts.
    ++startedCount_;
    request.Release();
    {
        // The caller waits on this state under the record's lock.
        kqwebtools::ScopedMutex lock(record->waitable.mutex);
        // For a stream, this state is what lets the next poll answer the caller early.
        record->state = ServiceRequest::kSent;
    }
    return true;
}

// True means that the record now sits in retryList_ and its caller must stay blocked; false means
// that HandleResponse has to deliver the failure, or the good answer, now.
bool BaseServiceManager::ScheduleRetry(kqwebtools::UrlConnection& connection,
                                       const Record& record) {
    if (!record || !connection.IsHandleValid() || record->retryCount >= record->maxRetries) {
        return false;
    }
    // A purchase, gift or redemption sent twice would be carried out twice,
    // or refused as already done while its first answer was lost.
    if (SpendsOnServer(record->requestType)) {
        return false;
    }
    const int32_t status = GetConnectionStatus(connection);
    double delay = 0.0;
    // The policy is asked about the path alone: "/a/b?x=1" becomes "/a/b". Without a '?', find
    // returns npos and substr keeps the whole text.
    std::string path = record->pathWithQuery.substr(0, record->pathWithQuery.find('?'));
    if (status == 3) {
        // A failed transfer raises the relocation hint even if the policy then refuses the retry.
        // An HTTP error does not, since the host did answer.
        needsRelocation_ = true;
        if (RetryPolicy::GetInstance()->GetRetryDelay(serviceKey_, path, record->GetMethodName(),
                                                      record->retryCount, &delay) != 0) {
            return false;
        }
    } else if (status == 2) {
        const kqwebtools::UrlResponse response = connection.GetUrlResponse();
        // An unreadable response counts as 0, which is not among the repeatable codes, so it goes
        // to the caller. So do 404 or 502; only 408, 500 and 503 are tried again.
        const int64_t http = response.IsHandleValid() ? response.GetResponseCode() : 0;
        if (http != 408 && http != 500 && http != 503) {
            return false;
        }
        if (RetryPolicy::GetInstance()->GetRetryDelay(serviceKey_, path, record->GetMethodName(),
                                                      record->retryCount, &delay) != 0) {
            return false;
        }
    } else {
        return false;
    }
    // A delay of zero or less is a refusal, not a retry at once.
    if (delay <= 0.0) {
        return false;
    }
    // The wait and a whole attempt after it must fit the request's total.
    if (record->totalTimeout > 0.0 && record->startClock != -1.0 &&
        (TickNow() - record->startClock) / 1000000.0 + delay + record->timeout >
            record->totalTimeout) {
        // For example, with 60 s in all, 35 s gone, a wait of 5 s and an attempt timeout of 30 s,
        // the sum is 70 s and the failure is delivered now. A total of 0 sets no such limit.
        NimbraLog(3, "[%s] request %d not retried: its %.0f s in all are spent",
                  serviceKey_.c_str(), record->requestType, record->totalTimeout);
        return false;
    }
    {
        // The code of the failed attempt is wiped so that it cannot pass for the next one's. The
        // signal only makes the waiter look again; it sees kWaiting and goes back to sleep.
        kqwebtools::ScopedMutex lock(record->waitable.mutex);
        record->state = ServiceRequest::kWaiting;
        record->responseCode = -1;
        record->IncrementRetryCount();
        record->SetRetryDelay(delay);
        record->waitable.condition.Signal();
    }
    // The record holds no connection while it waits: Update empties its slot right after this
    // returns, and the slot can serve another record.
    retryList_.push_back(record);
    return true;
}

// Turns an ended transfer into the record's code, text and headers, then wakes the caller. Runs
// from Update under mutex_, and takes the record's lock only after ScheduleRetry is done with it,
// since that takes the same lock.
void BaseServiceManager::HandleResponse(kqwebtools::UrlConnection& connection,
                                        const Record& record) {
    const long long id = static_cast<long long>(record->GetRequestId());
    // Tested before anything else, so that a cancelled request is never sent again.
    if (record->responseCode == 606) {
        kqwebtools::ScopedMutex lock(record->waitable.mutex);
        record->responseText = "606";
        record->responseCode = 606;
    } else {
        if (ScheduleRetry(connection, record)) {
            // Leaves without Complete on purpose: the record is not finished, and its caller must
            // not wake with the failed attempt's result.
            return;
        }
        std::string body;
        kqwebtools::UrlResponse response;
        if (connection.IsHandleValid()) {
            response = connection.GetUrlResponse();
            if (response.IsHandleValid()) {
                response.GetDataAsString(body);
            }
        }
        record->SetRawResponse(body);
        const std::string url = Masked(record->GetUrl(host_));
        const std::string payload = Masked(record->body);
        kqwebtools::ScopedMutex lock(record->waitable.mutex);
        if (!connection.IsHandleValid()) {
            record->responseCode = std::atoi(body.c_str());
            record->responseText += body;
            record->endTimeMs = WallMilliseconds();
            NimbraLog(2,
                      "[ServiceManager Error]: \n Request ID: %lld \n Request URL: %s \n Request "
                      "payload: %s \n Response code %d \n, time_stamp=%lld\n",
                      id, url.c_str(), payload.c_str(), record->responseCode,
                      static_cast<long long>(record->endTimeMs - record->startTimeMs));
        } else if (GetConnectionStatus(connection) == 3) {
            // The transfer itself failed, so there is no HTTP status; the library's error number
            // becomes the status the caller gets.
            record->responseCode = connection.GetLastError();
        } else if (response.IsHandleValid()) {
            // Only names that were put in the map before sending are looked up;
            // RestCatalogue::Build puts them there. A header the server left out keeps its earlier
            // value.
            for (auto& [name, value] : record->responseHeaders) {
                if (const char* field = response.GetHeaderField(name.c_str())) {
                    value = field;
                }
            }
            const int64_t http = response.GetResponseCode();
            record->endTimeMs = WallMilliseconds();
            const long long duration =
                static_cast<long long>(record->endTimeMs - record->startTimeMs);
            if (http >= 400) {
                // The caller gets the number as code and as text, while the server's own words are
                // kept apart through SetErrorResponse.
                record->responseCode = static_cast<int32_t>(http);
                record->responseText += std::to_string(http);
                record->SetErrorResponse(body);
                NimbraLog(2,
                          "[BaseServiceManager]: \n Request ID: %lld \n Request URL: %s \n Request "
                          "payload: %s \n Request MethodType: %s \n Response code: %d \n Server "
                          "Response: %s, time_stamp=%lld\n",
                          id, url.c_str(), payload.c_str(), record->GetMethodName(),
                          record->responseCode, LoggedAnswer(*record, body).c_str(), duration);
            } else {
                if (const char* date = response.GetHeaderField("Date")) {
                    SetDateHeader(date);
                }
                record->httpStatus = static_cast<int32_t>(http);
                // 200 and 202 both read as 0, success. Other codes below 400 pass through, so a
                // 304 reaches the caller as 304, which the ETag handling in
                // CatalogueServiceManager::Call depends on. httpStatus keeps the real number in
                // each case.
                record->responseCode =
                    (http == 200 || http == 202) ? 0 : static_cast<int32_t>(http);
                NimbraLog(5,
                          "[BaseServiceManager]: \n Request ID: %lld\n Request URL: %s \n Request "
                          "payload: %s \n Request MethodType: %s \n Response code: %d \n Server "
                          "Response: %s, time_stamp=%lld\n",
                          id, url.c_str(), payload.c_str(), record->GetMethodName(),
                          static_cast<int32_t>(http), LoggedAnswer(*record, body).c_str(),
                          duration);
                // Moved last, because the log call above still reads the body.
                record->responseText = std::move(body);
            }
        }
    }
    // Comes before Complete, so whatever an override does to the record is in place when the
    // caller wakes. It is called for failed and cancelled answers as well, with the error text.
    if (record->requestType == 3005) {
        OnConfigResponse(record->responseText, *record);
    }
    Complete(*record);
}

// Returns the front record but leaves it in the queue; Update pops it once it has started.
// Cancelled records met on the way are removed and finished with 606, and null means that nothing
// is left to start.
BaseServiceManager::Record BaseServiceManager::TakeNextQueued() {
    while (!pending_.empty()) {
        // A copy, not a reference: it keeps the record alive past the pop_front below.
        Record record = pending_.front();
        if (!record->IsCanceled()) {
            return record;
        }
        pending_.pop_front();
        CompleteCancelled(*record);
    }
    return nullptr;
}

// With the host set at second 100, this gives 6 at second 110 and 0 from second 116 on, never a
// negative value.
int64_t BaseServiceManager::HintDueSeconds() const {
    return std::max<int64_t>(hostTime_ + 16 - WallSeconds(), 0);
}

// One pass under mutex_ that looks at each transfer without waiting for it. The order matters:
// expired retries join the queue before records are started, and finished transfers free their
// slots first, so both can be used in the same pass. The atomics stored on the way let others
// learn without the lock whether another pass is needed soon.
void BaseServiceManager::Update() {
    kqwebtools::ScopedMutex lock(mutex_);
    // 1. The relocation hint: after 15 starts, or 16 s of use. A hint
    // already given needs no look at the clock.
    bool hinted = false;
    // With no start since the host was set, time alone never raises the hint. `hinted` marks the
    // pass that raised it; that pass does not report itself as idle, so the new hint is not slept
    // over.
    if (!needsRelocation_ &&
        (startedCount_ > 14 || (startedCount_ != 0 && WallSeconds() - hostTime_ >= 16))) {
        needsRelocation_ = true;
        hinted = true;
    }
    // Nothing waits, runs or is queued, and only the first connection is
    // kept: the steps below would change nothing. The retry clock may go
    // stale meanwhile: a retry is only ever scheduled by a pass that polled
    // a transfer, and that pass has read the clock in step 2 first.
    if (retryList_.empty() && pending_.empty() && connectionsInUse_ == 1 && !active_[0]) {
        // Quiet only while the hint cannot come on with time alone.
        const bool quiet = !hinted && (startedCount_ == 0 || needsRelocation_);
        // For example, after 3 starts and 10 s with this host, quiet_ is false, waitsOnClock_ is
        // true and the due time is 6 s. With no starts, or a hint already given, quiet_ is true
        // and the due time is -1.
        quiet_.store(quiet, std::memory_order_release);
        waitsOnClock_.store(!hinted, std::memory_order_release);
        waitsOnTransfers_.store(false, std::memory_order_release);
        // Only the hint's 16 s of use wait on the clock.
        clockDueSeconds_.store(!quiet && !hinted ? HintDueSeconds() : -1,
                               std::memory_order_release);
        return;
    }
    quiet_.store(false, std::memory_order_release);
    clockDueSeconds_.store(-1, std::memory_order_release);
    // 2. Retry timers.
    const double now = TickNow();
    // The first pass has no earlier tick, so it counts as no time elapsed rather than using up the
    // delays.
    if (lastTick_ < 0) {
        lastTick_ = now;
    }
    const double elapsed = (now - lastTick_) / 1000000.0;
    lastTick_ = now;
    // The records are read where the lists hold them: this pass runs every
    // tenth of a millisecond while a retry waits, and a copy of each
    // record's pointer cost two atomic counts a pass.
    // The soonest retry left waiting, in seconds (-1: none).
    double soonestRetry = -1.0;
    for (size_t i = 0; i < retryList_.size();) {
        const Record& record = retryList_[i];
        bool remove = false;
        if (record->IsCanceled()) {
            CompleteCancelled(*record);
            remove = true;
        } else {
            record->ConsumeRetryDelay(elapsed);
            // A retry whose time is up goes to the back of the queue, behind records that are
            // already waiting, and can start in step 4 of this pass.
            if (!record->HasRetryDelay()) {
                record->responseCode = -1;
                pending_.push_back(record);
                remove = true;
            } else if (soonestRetry < 0.0 || record->retryDelay < soonestRetry) {
                soonestRetry = record->retryDelay;
            }
        }
        if (remove) {
            // The last record fills the gap and `i` stays put, so that the record moved in is
            // looked at too. `record` refers to this slot and must not be used after this.
            retryList_[i] = retryList_.back();
            retryList_.pop_back();
        } else {
            ++i;
        }
    }
    // 3. Poll the running transfers.
    for (int32_t i = 0; i < connectionsInUse_; ++i) {
        if (!active_[i]) {
            continue;
        }
        ServiceRequest* const record = active_[i].get();
        kqwebtools::UrlConnection& connection = connections_[i];
        // The code is set before the cancel so that HandleResponse takes its 606 branch and
        // neither retries nor reads the answer. The record is finished once the connection no
        // longer reports that it is running.
        if (record->IsCanceled()) {
            record->responseCode = 606;
            connection.CancelRequest();
        }
        const int32_t status = GetConnectionStatus(connection);
        if (status == 2 || status == 3) {
            // The handler is given its own hold on the record, which its
            // slot gives up below.
            const Record finished = active_[i];
            // The hook gets its look at the ended connection before the handler completes the
            // record.
            if (record->stream) {
                OnEventStream(connection);
            }
            HandleResponse(connection, finished);
            record->endTimeMs = WallMilliseconds();
            // Done even when a retry was scheduled; retryList_ then holds the record and the slot
            // is free.
            active_[i].reset();
        } else if (record->stream) {
            bool taken = false;
            {
                // A stream has no end worth waiting for, so its caller is answered with 0 as soon
                // as the request runs, and the transfer goes on. Later passes deliver events,
                // outside the record's lock, once the caller has taken that answer.
                kqwebtools::ScopedMutex recordLock(record->waitable.mutex);
                taken = record->answerTaken;
                if (!taken && record->state == ServiceRequest::kSent) {
                    record->responseCode = 0;
                    record->state = ServiceRequest::kFinished;
                    record->waitable.condition.Signal();
                }
            }
            if (taken) {
                OnEventStream(connection);
            }
        } else if (record->startClock != -1.0 &&
                   ((TickNow() - record->attemptStartClock) / 1000000.0 > record->timeout ||
                    (record->totalTimeout > 0.0 &&
                     (TickNow() - record->startClock) / 1000000.0 > record->totalTimeout))) {
            // One limit runs from the start of this attempt, the other from startClock over all
            // attempts. This only cancels: a later look finds the connection stopped and goes
            // through HandleResponse, which may still schedule a retry. Streams never reach this
            // branch.
            connection.CancelRequest();
        }
    }
    // 4. Start queued records on free connections.
    for (int32_t i = 0; i < connectionsInUse_ && !pending_.empty(); ++i) {
        if (active_[i]) {
            continue;
        }
        Record record = TakeNextQueued();
        if (!record) {
            break;
        }
        if (!ConnectionMatches(connections_[i], *record)) {
            if (connections_[i].IsHandleValid()) {
                connections_[i].Release();
            }
            connections_[i] = NewConnection(*record);
        }
        // After a failed start the record stays at the front, and the next free slot tries the
        // same one.
        if (StartRequest(connections_[i], record)) {
            record->startTimeMs = WallMilliseconds();
            record->attemptStartClock = TickNow();
            active_[i] = record;
            pending_.pop_front();
        }
    }
    while (!pending_.empty() && connectionsInUse_ < capacity_) {
        Record record = TakeNextQueued();
        if (!record) {
            break;
        }
        // The slot counts as used even if the start fails, so this loop ends at capacity_ at the
        // latest. Step 5 gives an unused slot back.
        const int32_t slot = connectionsInUse_++;
        connections_[slot] = NewConnection(*record);
        if (StartRequest(connections_[slot], record)) {
            record->startTimeMs = WallMilliseconds();
            record->attemptStartClock = TickNow();
            active_[slot] = record;
            pending_.pop_front();
        }
    }
    // 5. Compaction: keep the connections in use at the front.
    int32_t kept = 0;
    // With slots 0, 1 and 2 in use and 1 finished, slot 2 moves to 1 and `kept` ends at 2. The old
    // slot is emptied, because the release loop below would otherwise release the connection that
    // has just moved.
    for (int32_t i = 0; i < connectionsInUse_; ++i) {
        if (active_[i]) {
            if (kept != i) {
                connections_[kept] = connections_[i];
                active_[kept] = active_[i];
                connections_[i] = kqwebtools::UrlConnection();
                active_[i].reset();
            }
            ++kept;
        }
    }
    // No transfers and no queue: what is left is a waiting retry or the hint, and both come with
    // time.
    const bool waitsOnClock = kept == 0 && pending_.empty() && !hinted;
    waitsOnClock_.store(waitsOnClock, std::memory_order_release);
    // An event stream's events come while it runs: those are polled.
    bool streams = false;
    for (int32_t i = 0; i < kept; ++i) {
        streams = streams || active_[i]->stream;
    }
    waitsOnTransfers_.store(kept > 0 && pending_.empty() && !hinted && !streams,
                            std::memory_order_release);
    // When only time moves it: the soonest of its retries and its hint.
    int64_t due = -1;
    if (waitsOnClock) {
        if (soonestRetry >= 0.0) {
            // Rounded up, so a retry due in 0.2 s is reported as 1 and nobody is woken before it
            // is ready. With a retry at 2.3 s and the hint at 6 s, the smaller of 3 and 6 is
            // stored.
            due = static_cast<int64_t>(std::ceil(soonestRetry));
        }
        if (!needsRelocation_ && startedCount_ != 0) {
            const int64_t hint = HintDueSeconds();
            due = due < 0 ? hint : std::min(due, hint);
        }
    }
    clockDueSeconds_.store(due, std::memory_order_release);
    // With nothing running, the first connection is kept open for the next request and the count
    // goes back to 1, never 0; the early return at the top of Update tests for exactly that.
    if (kept == 0) {
        for (int32_t i = 1; i < connectionsInUse_; ++i) {
            if (connections_[i].IsHandleValid()) {
                connections_[i].Release();
            }
        }
        connectionsInUse_ = 1;
    } else {
        for (int32_t i = kept; i < connectionsInUse_; ++i) {
            if (connections_[i].IsHandleValid()) {
                connections_[i].Release();
            }
        }
        connectionsInUse_ = kept;
    }
}

// Stays true until SetServiceUrl or ResetRelocation clears it.
bool BaseServiceManager::NeedsRelocation() {
    kqwebtools::ScopedMutex lock(mutex_);
    return needsRelocation_;
}

// The base keeps no server date, which is why GetDateHeader has only an empty text to give.
void BaseServiceManager::SetDateHeader(const std::string&) {}
std::string BaseServiceManager::GetDateHeader() {
    return "";
}
// This hook and the next are called from Update while mutex_ is held, so an override should be
// brief and not wait for another request.
void BaseServiceManager::OnConfigResponse(const std::string&, ServiceRequest&) {}
void BaseServiceManager::OnEventStream(kqwebtools::UrlConnection&) {}

// 0.0 means that nothing is running. A running record with a timeout of 0 still counts as 0.001,
// so the two cases can be told apart.
double BaseServiceManager::RunningTimeout() {
    kqwebtools::ScopedMutex lock(mutex_);
    double longest = 0.0;
    for (int32_t i = 0; i < connectionsInUse_; ++i) {
        if (active_[i]) {
            longest = std::max(longest, std::max(active_[i]->timeout, 0.001));
        }
    }
    return longest;
}

// Level 0 stops the running transfers, level 1 the queued and waiting records too; other levels
// stop nothing. Running records are only marked 606 here, and their callers wake when Update next
// finds the transfer ended.
int32_t BaseServiceManager::CancelAll(int32_t level) {
    kqwebtools::ScopedMutex lock(mutex_);
    NoteChange();
    if (level == 1) {
        CancelQueued();
    }
    if (level == 0 || level == 1) {
        for (int32_t i = 0; i < connectionsInUse_; ++i) {
            if (active_[i]) {
                {
                    kqwebtools::ScopedMutex recordLock(active_[i]->waitable.mutex);
                    active_[i]->responseCode = 606;
                }
                connections_[i].CancelRequest();
            }
        }
    }
    return 0;
}

// Unlike CancelAll, this finishes the running records itself, so no caller depends on a later
// Update. closed_ is set in the same hold of the lock, and SendAndWait refuses new records from
// then on.
void BaseServiceManager::Close() {
    kqwebtools::ScopedMutex lock(mutex_);
    NoteChange();
    closed_ = true;
    for (int32_t i = 0; i < connectionsInUse_; ++i) {
        if (active_[i]) {
            connections_[i].CancelRequest();
            CompleteCancelled(*active_[i]);
            active_[i].reset();
        }
    }
    CancelQueued();
}

// The caller holds mutex_. Each record is finished before the lists let go of it, as a dropped
// record would leave its caller waiting.
void BaseServiceManager::CancelQueued() {
    for (Record& record : retryList_) {
        CompleteCancelled(*record);
    }
    for (Record& record : pending_) {
        CompleteCancelled(*record);
    }
    retryList_.clear();
    pending_.clear();
}

// Looks in all three places a record can be. The number is the one the record carries, not always
// the call's own: cancelling 1002 also stops catalogue calls 1003 and 1006, whose rows record them
// as 1002.
int32_t BaseServiceManager::CancelRequestsOfType(int32_t type) {
    kqwebtools::ScopedMutex lock(mutex_);
    NoteChange();
    // Swapping with the last entry is enough here, since retries go by their timers and not by
    // place. The queue below is rebuilt instead, because its order is the order of sending.
    for (size_t i = 0; i < retryList_.size();) {
        if (retryList_[i]->requestType == type) {
            CompleteCancelled(*retryList_[i]);
            retryList_[i] = retryList_.back();
            retryList_.pop_back();
        } else {
            ++i;
        }
    }
    std::deque<Record> kept;
    for (Record& record : pending_) {
        if (record->requestType == type) {
            CompleteCancelled(*record);
        } else {
            kept.push_back(record);
        }
    }
    pending_.swap(kept);
    for (int32_t i = 0; i < connectionsInUse_; ++i) {
        if (active_[i] && active_[i]->requestType == type) {
            {
                kqwebtools::ScopedMutex recordLock(active_[i]->waitable.mutex);
                active_[i]->responseCode = 606;
            }
            connections_[i].CancelRequest();
        }
    }
    return 0;
}

// Queued and waiting records go to the new host as well, because their URL is put together at the
// start of each attempt; transfers already running are left alone. The start count and the 16 s
// begin anew for the new host.
void BaseServiceManager::SetServiceUrl(const std::string& host) {
    kqwebtools::ScopedMutex lock(mutex_);
    NoteChange();
    host_ = host;
    hostTime_ = WallSeconds();
    startedCount_ = 0;
    needsRelocation_ = false;
}

// The same reset with the host kept, so the hint can come on again after another 15 starts or 16 s
// of use.
void BaseServiceManager::ResetRelocation() {
    kqwebtools::ScopedMutex lock(mutex_);
    NoteChange();
    hostTime_ = WallSeconds();
    startedCount_ = 0;
    needsRelocation_ = false;
}

std::string BaseServiceManager::GetHost() {
    kqwebtools::ScopedMutex lock(mutex_);
    return host_;
}

/*
 * Sends game requests one at a time over a single HTTP connection and passes each answer to the
 * component that asked. A component builds its text with Head, packs it in SendByGet and queues
 * it; after that only repeated calls of KQWTManager::Update move it on, one state per call, until
 * Deliver calls OnUpdateResponse. That splits the answer at its bars and hands it to the success
 * or error handler, which reports to the library callbacks. Server address, version and game
 * number come from KQWTConfigStore, so the store must be filled before a component calls
 * LoadConfig.
 */
#include "KQSocialLib/KQWTManager.h"

#include <cstdlib>
#include <cstring>

#include "KQSocialLib/SocialLibUtils.h"

namespace sociallib {

namespace {

// Guards only the instance pointer; the request queue has its own lock in the manager.
std::mutex gWtLock;
KQWTManager* gWtInstance = nullptr;
// Set through SetLibrary and not owned here. Null is allowed: the reports then do nothing and new
// records carry the request id -1.
KQWTLibraryCallbacks* gLibrary = nullptr;

void Log(const char* text) {
    SocialLibLog(0, 3, "%s", text);
}

// The optionally signed decimal number at the start (blanks skipped), read
// without overflow: digits past the int32 range saturate.
int32_t LeadingInt(const std::string& text) {
    return SocialLibAtoi(text.c_str());
}

// One process-wide state behind all the static methods of KQWTConfigStore. The mutex is not
// recursive, so a method that holds it must not call another one that locks.
struct ConfigState {
    std::mutex lock;
    std::map<std::string, std::string> pairs;
    int32_t qpn = 0;
    std::string gameVersion;
    bool configured = false;
};

ConfigState& Config() {
    static ConfigState state;
    return state;
}

// The connection stops taking an answer at the cap instead of holding the
// library's default of many megabytes first.
kqwebtools::UrlConnection::CreationSettings KqwtConnectionSettings() {
    kqwebtools::UrlConnection::CreationSettings settings;
    settings.maxBodyBytes = KQWTManager::kAnswerCap;
    return settings;
}

}  // namespace

// ---------------------------------------------------------------- tokens

std::string PopToken(std::string& text) {
    // Takes the text before the first bar and removes it together with the bar: "f|12|r|s" yields
    // "f" and leaves "12|r|s". Without a bar the whole text is the token and nothing remains, so
    // popping from an exhausted text gives empty tokens rather than an error.
    const size_t bar = text.find('|');
    std::string token;
    if (bar == std::string::npos) {
        token.swap(text);
    } else {
        token.assign(text, 0, bar);
        text.erase(0, bar + 1);
    }
    // The cut comes after the token has left the text, so the excess of an overlong field is
    // dropped and does not turn up as the next field.
    if (token.size() > kTokenCap)
        token.resize(kTokenCap);
    return token;
}

// The token is consumed even when it does not match. A null key matches an empty token.
bool PopTokenIs(std::string& text, const char* key) {
    return PopToken(text) == (key != nullptr ? key : "");
}

int32_t PopTokenInt(std::string& text) {
    return LeadingInt(PopToken(text));
}

// ---------------------------------------------------------------- configuration

std::string KQWTConfigStore::Get(const std::string& key) {
    ConfigState& c = Config();
    std::lock_guard<std::mutex> lock(c.lock);
    auto it = c.pairs.find(key);
    return it == c.pairs.end() ? std::string() : it->second;
}

bool KQWTConfigStore::Has(const std::string& key) {
    ConfigState& c = Config();
    std::lock_guard<std::mutex> lock(c.lock);
    return c.pairs.count(key) != 0;
}

// The first value wins: emplace leaves an existing key alone, so replacing a value needs Clear or
// Reset first.
void KQWTConfigStore::Insert(const std::string& key, const std::string& value) {
    ConfigState& c = Config();
    std::lock_guard<std::mutex> lock(c.lock);
    c.pairs.emplace(key, value);
}

void KQWTConfigStore::Clear() {
    ConfigState& c = Config();
    std::lock_guard<std::mutex> lock(c.lock);
    c.pairs.clear();
}

// Returns a copy made under the lock, so the caller can walk it while others insert.
std::map<std::string, std::string> KQWTConfigStore::Pairs() {
    ConfigState& c = Config();
    std::lock_guard<std::mutex> lock(c.lock);
    return c.pairs;
}

// The SSL address is preferred, and the plain one serves when the former is absent or stored
// empty.
std::string KQWTConfigStore::ServerURL() {
    const std::string secure = Get("VirelayURLSSL");
    return secure.empty() ? Get("VirelayURL") : secure;
}

std::string KQWTConfigStore::ServerVersion() {
    return Get("VRPHPVerNo");
}

// Looks only for the presence of the keys; a key stored with an empty value counts.
bool KQWTConfigStore::IsComplete() {
    return (Has("VirelayURL") || Has("VirelayURLSSL")) && Has("type") && Has("VRPHPVerNo");
}

int32_t KQWTConfigStore::QPN() {
    return Config().qpn;
}

void KQWTConfigStore::SetQPN(int32_t qpn) {
    Config().qpn = qpn;
}

std::string KQWTConfigStore::GameVersion() {
    ConfigState& c = Config();
    std::lock_guard<std::mutex> lock(c.lock);
    return c.gameVersion;
}

void KQWTConfigStore::SetGameVersion(const std::string& version) {
    ConfigState& c = Config();
    std::lock_guard<std::mutex> lock(c.lock);
    // Keeps at most 49 characters; substr accepts shorter texts as they are.
    c.gameVersion = version.substr(0, 49);
}

bool KQWTConfigStore::IsConfigured() {
    return Config().configured;
}

void KQWTConfigStore::SetConfigured(bool configured) {
    Config().configured = configured;
}

// Clears the pairs itself instead of calling Clear(), which would lock the same mutex a second
// time.
void KQWTConfigStore::Reset() {
    ConfigState& c = Config();
    std::lock_guard<std::mutex> lock(c.lock);
    c.pairs.clear();
    c.qpn = 0;
    c.gameVersion.clear();
    c.configured = false;
}

// ---------------------------------------------------------------- manager

KQWTManager* KQWTManager::GetInstance() {
    // The constructor runs with this lock held, so nothing it calls may ask for the instance.
    std::lock_guard<std::mutex> lock(gWtLock);
    if (gWtInstance == nullptr)
        gWtInstance = new KQWTManager();
    return gWtInstance;
}

bool KQWTManager::HasInstance() {
    std::lock_guard<std::mutex> lock(gWtLock);
    return gWtInstance != nullptr;
}

void KQWTManager::DestroyInstance() {
    KQWTManager* gone = nullptr;
    {
        std::lock_guard<std::mutex> lock(gWtLock);
        gone = gWtInstance;
        gWtInstance = nullptr;
    }
    // Deleted outside the lock: the listeners that receive "606" may ask
    // for the instance.
    delete gone;
}

// If the web tools do not initialize there is no connection; StartHead then refuses each request
// and it ends as a failed one.
KQWTManager::KQWTManager() {
    m_webTools.Initialize(kqwebtools::KqWebTools::CreationSettings());
    if (m_webTools.IsInitialized())
        m_connection = m_webTools.CreateUrlConnection(KqwtConnectionSettings());
}

// Records not yet answered receive "606", which components log as a cancel without reporting a
// failure. The connection is cancelled and released before Terminate because the web tools created
// it.
KQWTManager::~KQWTManager() {
    while (!m_queue.empty()) {
        if (m_queue.front()->state != KQWTRequest::kDelivered)
            Deliver("606");
        m_queue.pop_front();
    }
    if (m_connection.IsHandleValid())
        m_connection.CancelRequest();
    m_connection = kqwebtools::UrlConnection();
    m_webTools.Terminate();
}

size_t KQWTManager::QueuedCount() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_queue.size();
}

// The record stays queued and is still sent; its answer is then given to nobody. A component calls
// this from its destructor so that no record keeps a pointer to it.
void KQWTManager::ForgetListener(const KQWTWebComponent* listener) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (auto& record : m_queue)
        if (record->listener == listener)
            record->listener = nullptr;
}

void KQWTManager::SendRequest(int32_t function, KQWTWebComponent* listener,
                              const std::string& url, const std::string& query) {
    if (url.empty() || query.empty()) {
        Log("KQWTManager::SendRequest() invalid parameters");
        return;
    }
    // Busy is raised on queueing, not on starting, so a second SendByGet is refused even before
    // the next Update.
    SetBusy(true);
    m_currentFunction = function;
    m_requestNetwork = kNetwork;
    m_sendTime = SocialLibGetTimeMs();
    auto record = std::make_unique<KQWTRequest>();
    record->listener = listener;
    record->function = function;
    // The library's own id for the request. Update uses it later to tell whether a follow-up was
    // sent for the same request.
    record->requestId = gLibrary != nullptr ? gLibrary->SendingRequestId(function) : -1;
    record->url = url;
    record->query = query;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_back(std::move(record));
}

// Makes a new connection when the old one is gone, as after Cancel, or not ready. False means
// nothing was started, and Update moves to kFailed so that the listener still gets an answer.
bool KQWTManager::StartHead(KQWTRequest& record) {
    if (!m_connection.IsHandleValid() || !m_connection.IsReady()) {
        if (!m_webTools.IsInitialized())
            return false;
        m_connection = m_webTools.CreateUrlConnection(KqwtConnectionSettings());
        if (!m_connection.IsHandleValid() || !m_connection.IsReady())
            return false;
    }
    kqwebtools::UrlRequest request = m_webTools.CreateUrlRequest();
    if (!request.IsHandleValid())
        return false;
    request.SetMethod(kqwebtools::kMethodGet);
    request.SetUrl(record.url);
    if (!record.query.empty())
        request.SetData(record.query);
    // What the start answers is not looked at: the next poll judges the
    // connection as it finds it.
    m_connection.StartRequest(request);
    record.state = KQWTRequest::kStarted;
    return true;
}

// Each call handles one state, so a successful request needs at least three: start it, see it
// finished, deliver it. The delivered record stays at the front of the queue until a later pass in
// kIdle removes it.
void KQWTManager::Update() {
    // The function that timed out can be read only until the next Update.
    m_timedOutFunction = -1;
    bool startable = false;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // A record queued behind the one in flight starts even after the
        // delivery cleared the busy flag; otherwise it would wait for the
        // next request to be sent, which may never come.
        for (const auto& record : m_queue)
            if (record->state == KQWTRequest::kNew) {
                startable = true;
                break;
            }
    }
    if (!IsBusy() && !(m_state == kIdle && startable))
        return;
    switch (m_state) {
    case kIdle: {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_queue.empty() && m_queue.front()->state == KQWTRequest::kDelivered)
            m_queue.pop_front();
        if (!m_queue.empty() && m_queue.front()->state == KQWTRequest::kNew) {
            KQWTRequest& head = *m_queue.front();
            // Busy is already set for a record that was just sent. For one that waited behind
            // another, the delivery cleared it, so the flag, the current function and the timeout
            // clock are set afresh here.
            if (!IsBusy()) {
                SetBusy(true);
                m_currentFunction = head.function;
                m_requestNetwork = kNetwork;
                m_sendTime = SocialLibGetTimeMs();
            }
            m_state = StartHead(head) ? kRunning : kFailed;
        }
        break;
    }
    case kRunning: {
        if (!m_connection.IsHandleValid() || m_connection.HasFailed()) {
            m_state = kFailed;
        } else if (!m_connection.IsRunning()) {
            // A finished transfer with an HTTP error counts as failed. Both outcomes are delivered
            // by the same code on the next call.
            kqwebtools::UrlResponse response = m_connection.GetUrlResponse();
            m_state = (!response.IsHandleValid() || response.IsHttpError()) ? kFailed : kFinished;
        }
        break;
    }
    case kFinished:
    case kFailed: {
        std::string body;
        if (m_connection.IsHandleValid()) {
            kqwebtools::UrlResponse response = m_connection.GetUrlResponse();
            const void* data = nullptr;
            uint64_t size = 0;
            // No KQWT answer is this long: the connection stops one that is
            // longer (and drops it), so it reaches its component empty, which
            // fails its request, rather than being split into fields and
            // rows.
            if (response.IsHandleValid() && (response.GetData(&data, &size), size <= kAnswerCap))
                response.GetDataAsString(body);
            else if (size > kAnswerCap)
                Log("KQWTManager: an answer past 1 MB is dropped");
        }
        // The id is -1 when the queue was empty or the record was queued without a library, and
        // then nobody is told.
        const int32_t owner = Deliver(body);
        m_state = kIdle;
        // Whatever the answer was (another function's, "606", an unknown
        // status), the library hears that its request has been answered
        // unless the component sent a follow-up for it.
        if (owner != -1 && gLibrary != nullptr && !HasPendingFor(owner))
            gLibrary->OnAnswerDelivered(owner);
        break;
    }
    default:
        break;
    }
    // Checked after the state step, so an answer that has just finished is also dropped if the
    // time has run out. kFailed is exempt: it is delivered on the next call anyway.
    if ((m_state == kRunning || m_state == kFinished) &&
        SocialLibGetTimeMs() - m_sendTime > kTimeoutMs) {
        // Copied first because Cancel resets m_currentFunction to -1.
        const int32_t function = m_currentFunction;
        Cancel();
        m_timedOutFunction = function;
    }
}

// The record just answered is already kDelivered, so a match here means another request under the
// same id is still to be answered.
bool KQWTManager::HasPendingFor(int32_t requestId) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (const auto& record : m_queue)
        if (record->requestId == requestId && record->state != KQWTRequest::kDelivered)
            return true;
    return false;
}

// Fills the front record and calls its listener, returning the record's request id. On an HTTP
// error the response is the code as text: "404" has no valid opener, so ReadFraming reports a
// failure. A response without a valid handle leaves the text empty, which fails in the same way.
int32_t KQWTManager::Deliver(const std::string& text) {
    KQWTRequest* record = nullptr;
    {
        // The lock covers only the lookup. The listener runs without it because it may send a
        // follow-up, and SendRequest takes this lock.
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queue.empty())
            return -1;
        record = m_queue.front().get();
    }
    if (m_connection.IsHandleValid()) {
        record->success = false;
        kqwebtools::UrlResponse response = m_connection.GetUrlResponse();
        if (response.IsHandleValid()) {
            if (response.IsHttpError()) {
                const int64_t code = response.GetResponseCode();
                if (code != 0)
                    record->response += std::to_string(code);
            } else {
                record->success = response.GetResponseCode() == 200;
                record->response = text;
            }
        }
    } else {
        record->success = false;
        record->response += text;
    }
    // At shutdown the connection still holds the last transfer's answer;
    // a record never answered receives the cancel text itself.
    if (text == "606")
        record->response = "606";
    record->state = KQWTRequest::kDelivering;
    // Cleared before the listener is called; otherwise a follow-up sent from inside the callback
    // would be refused as busy.
    SetBusy(false);
    if (record->listener != nullptr)
        record->listener->OnUpdateResponse(record->function, record->response, record->success);
    record->state = KQWTRequest::kDelivered;
    return record->requestId;
}

// Drops the front record without calling its listener; the timeout shows only in
// m_timedOutFunction.
void KQWTManager::Cancel() {
    SetBusy(false);
    m_sendTime = 0;
    m_currentFunction = -1;
    if (m_connection.IsHandleValid())
        m_connection.CancelRequest();
    // The timed-out record is dropped and the manager goes idle, so that
    // later requests (of every network) run again.
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_queue.empty())
            m_queue.pop_front();
    }
    // An empty connection makes the next StartHead create a new one.
    m_connection = kqwebtools::UrlConnection();
    m_state = kIdle;
}

// ---------------------------------------------------------------- component base

KQWTWebComponent::KQWTWebComponent() = default;

KQWTWebComponent::~KQWTWebComponent() {
    if (KQWTManager::HasInstance())
        KQWTManager::GetInstance()->ForgetListener(this);
    m_gameId = 0;
}

void KQWTWebComponent::SetLibrary(KQWTLibraryCallbacks* library) {
    gLibrary = library;
}

KQWTLibraryCallbacks* KQWTWebComponent::Library() {
    return gLibrary;
}

void KQWTWebComponent::ReportFailed() {
    if (gLibrary != nullptr)
        gLibrary->OnRequestFailed();
}

void KQWTWebComponent::ReportError(int32_t function, int32_t code) {
    if (gLibrary != nullptr)
        gLibrary->OnRequestError(function, code);
}

void KQWTWebComponent::ReportSuccess(int32_t function, const char* data, int32_t length) {
    if (gLibrary != nullptr)
        gLibrary->OnRequestSuccess(function, data, length);
}

// Null means there is no user field at all, while an empty name still produces "u||" in
// HeadWithUser.
void KQWTWebComponent::SetUserName(const char* name) {
    m_hasUserName = name != nullptr;
    m_userName = name != nullptr ? name : "";
}

// Function 12 with game id 34 gives "f|12|i|34|"; the closing bar lets callers append further
// fields directly.
std::string KQWTWebComponent::Head(int32_t function) const {
    return "f|" + std::to_string(function) + "|i|" + std::to_string(m_gameId) + "|";
}

std::string KQWTWebComponent::HeadWithUser(int32_t function) const {
    std::string text = Head(function);
    if (m_hasUserName)
        text += "u|" + m_userName + "|";
    return text;
}

// Takes copies, so later changes in the store reach this component only when it loads again.
bool KQWTWebComponent::LoadConfig() {
    m_serverUrl = KQWTConfigStore::ServerURL();
    m_version = KQWTConfigStore::ServerVersion();
    m_gameId = KQWTConfigStore::QPN();
    return true;
}

bool KQWTWebComponent::SendByGet(int32_t function, KQWTWebComponent* listener,
                                 const std::string& text) {
    // The error of an earlier request is reset before the busy check, so a refused send clears it
    // too.
    if (gLibrary != nullptr) {
        gLibrary->SetErrorCode(-1);
        gLibrary->SetErrorFunction(-1);
    }
    KQWTManager* manager = KQWTManager::GetInstance();
    if (manager->IsBusy()) {
        Log("Can not continuously send,Please wait response or timeout");
        ReportFailed();
        return false;
    }
    // The blob belongs to this method and is freed once it has been copied into the query; a null
    // result leaves "b=" empty.
    char* packed = String2Blob(text.data(), text.size());
    std::string query = "b=";
    if (packed != nullptr)
        query += packed;
    delete[] packed;
    query += "&v=" + m_version;
    Log("SendByGet");
    manager->SendRequest(function, listener, m_serverUrl, query);
    return true;
}

// Consumes the fixed front of an answer: "f|12|r|s|data" gives function 12 and status "s" and
// leaves "data" as payload. An empty or malformed answer is reported as failed, whereas "606"
// returns false without a report.
bool KQWTWebComponent::ReadFraming(const char* nullText, const char* cancelText,
                                   std::string& answer, int32_t& answerFunction,
                                   std::string& status) {
    if (answer.empty()) {
        Log(nullText);
        ReportFailed();
        return false;
    }
    if (answer == "606") {
        Log(cancelText);
        return false;
    }
    const std::string opener = PopToken(answer);
    if (opener != "f" && opener != "g") {
        ReportFailed();
        return false;
    }
    answerFunction = PopTokenInt(answer);
    if (!PopTokenIs(answer, "r")) {
        ReportFailed();
        return false;
    }
    status = PopToken(answer);
    return true;
}

// A status other than "s" or "e" calls no handler; Update still tells the library that the request
// was answered.
void KQWTWebComponent::Dispatch(int32_t answerFunction, const std::string& status,
                                std::string& payload) {
    if (status == "s")
        OnUpdateSuccess(answerFunction, payload);
    else if (status == "e")
        OnUpdateError(answerFunction, payload);
}

// The function comes from the answer itself; the function that was sent and the success flag are
// both ignored.
void KQWTWebComponent::OnUpdateResponse(int32_t, std::string& answer, bool) {
    int32_t function = 0;
    std::string status;
    if (ReadFraming("KQWTWebComponent::OnUpdateResponse() error, null ptr.",
                    "KQWTWebComponent::OnUpdateResponse() error, cancel request.", answer,
                    function, status))
        Dispatch(function, status, answer);
}

int32_t KQWTWebComponent::OnUpdateSuccess(int32_t, std::string&) {
    return 0;
}

// The first field of an error payload is its numeric code.
int32_t KQWTWebComponent::OnUpdateError(int32_t function, std::string& payload) {
    ReportError(function, PopTokenInt(payload));
    return 1;
}

}  // namespace sociallib

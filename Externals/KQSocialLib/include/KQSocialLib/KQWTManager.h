// The makers' own network's web transport (KQWT): the manager that carries
// one '|'-separated request text at a time to the service as an HTTP GET,
// polls it once per frame, gives up after three minutes and hands the answer
// to the component that sent it; the component base every KQWT component
// derives from, which sends texts and reads the answers' framing; and the
// token readers every answer parser uses. All of it runs on the thread of
// the social library's per-frame update.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kqwebtools/kqwebtools.h"

namespace sociallib {

class KQWTWebComponent;

// What the components report to the makers' network's library object; it
// installs itself with KQWTWebComponent::SetLibrary.
class KQWTLibraryCallbacks {
public:
    virtual ~KQWTLibraryCallbacks() = default;
    virtual void OnRequestFailed() = 0;
    virtual void OnRequestError(int32_t function, int32_t code) = 0;
    virtual void OnRequestSuccess(int32_t function, const char* data, int32_t length) = 0;
    virtual void SetErrorCode(int32_t code) = 0;
    virtual void SetErrorFunction(int32_t function) = 0;
    // The library's own request on whose behalf a request of this function
    // is sent now (-1: none). The manager keeps it with the record.
    virtual int32_t SendingRequestId(int32_t function) {
        (void)function;
        return -1;
    }
    // An answer sent on behalf of `requestId` has been handed to its
    // component, and nothing further was sent for that request.
    virtual void OnAnswerDelivered(int32_t requestId) { (void)requestId; }
};

struct KQWTRequest {
    enum State : int32_t { kNew = 0, kStarted = 1, kDelivering = 2, kDelivered = 4 };
    int32_t state = kNew;
    KQWTWebComponent* listener = nullptr;  // not owned; cleared when it goes
    bool success = false;
    int32_t function = -1;
    int32_t requestId = -1;  // the library's request it was sent for, -1: none
    std::string url;
    std::string query;
    std::string response;
};

class KQWTManager {
public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kFinished = 2, kFailed = 3, kCancelled = 4 };
    // The network every KQWT request belongs to (the makers' own).
    static constexpr int32_t kNetwork = 6;
    // An answer may take this long; one that takes longer is given up.
    static constexpr uint64_t kTimeoutMs = 180000;
    // The longest answer body handed to a component.
    static constexpr uint64_t kAnswerCap = 1u << 20;

    static KQWTManager* GetInstance();
    // Delivers "606" to every record not yet answered, then deletes the
    // singleton when it exists.
    static void DestroyInstance();
    // Whether the singleton exists (without making it).
    static bool HasInstance();

    ~KQWTManager();

    void SendRequest(int32_t function, KQWTWebComponent* listener, const std::string& url,
                     const std::string& query);
    void Update();
    bool IsBusy() const { return m_busy.load(std::memory_order_acquire); }
    // Tests and the facade's own checks may mark the transport busy.
    void SetBusy(bool busy) { m_busy.store(busy, std::memory_order_release); }
    int32_t GetTimedOutFunction() const { return m_timedOutFunction; }
    int32_t GetRequestNetwork() const { return m_requestNetwork; }
    int32_t GetState() const { return m_state; }
    int32_t GetCurrentFunction() const { return m_currentFunction; }
    size_t QueuedCount();

    // A component that goes while records still name it: they are answered
    // to no one.
    void ForgetListener(const KQWTWebComponent* listener);

private:
    KQWTManager();
    bool StartHead(KQWTRequest& record);
    // Hands the head record its answer; returns the request it was sent for.
    int32_t Deliver(const std::string& text);
    void Cancel();
    // Whether a record sent for the request is still to be answered.
    bool HasPendingFor(int32_t requestId);

    std::atomic<bool> m_busy{false};
    int32_t m_timedOutFunction = -1;
    uint64_t m_sendTime = 0;
    int32_t m_currentFunction = -1;
    int32_t m_requestNetwork = 0;
    int32_t m_state = kIdle;
    std::deque<std::unique_ptr<KQWTRequest>> m_queue;
    kqwebtools::KqWebTools m_webTools;
    kqwebtools::UrlConnection m_connection;
    std::mutex m_queueLock;
};

// Token readers over a '|'-separated answer: each takes the text before
// the first '|' (all of it when there is none) and removes it with its '|'.
// A token is cut to kTokenCap characters.
constexpr size_t kTokenCap = 4095;
std::string PopToken(std::string& text);
bool PopTokenIs(std::string& text, const char* key);
// The optionally signed decimal number at the token's start, 0 without one.
int32_t PopTokenInt(std::string& text);

class KQWTWebComponent {
public:
    KQWTWebComponent();
    virtual ~KQWTWebComponent();
    KQWTWebComponent(const KQWTWebComponent&) = delete;
    KQWTWebComponent& operator=(const KQWTWebComponent&) = delete;

    // The library object the components report to (null: reports are
    // dropped).
    static void SetLibrary(KQWTLibraryCallbacks* library);
    static KQWTLibraryCallbacks* Library();

    // Reads the framing of an answer and passes its payload to the
    // component's success or error handler.
    virtual void OnUpdateResponse(int32_t function, std::string& answer, bool success);
    virtual int32_t OnUpdateSuccess(int32_t function, std::string& payload);
    virtual int32_t OnUpdateError(int32_t function, std::string& payload);
    // Server URL, version and game id from the server configuration.
    virtual bool LoadConfig();

    // Packs the text and queues it; false (with OnRequestFailed) while
    // another request is in flight. The text is never logged: login texts
    // carry the password.
    bool SendByGet(int32_t function, KQWTWebComponent* listener, const std::string& text);

    void SetUserName(const char* name);
    const char* GetUserName() const { return m_hasUserName ? m_userName.c_str() : nullptr; }
    bool HasUserName() const { return m_hasUserName; }
    void SetGameId(int64_t id) { m_gameId = id; }
    int64_t GetGameId() const { return m_gameId; }
    const std::string& GetServerURL() const { return m_serverUrl; }
    const std::string& GetVersion() const { return m_version; }

protected:
    // The base framing with the component's own log texts: false when the
    // handling ends there (no answer, a cancelled one, one not framed);
    // otherwise the answer's own function and its status letter ('s', 'e'
    // or another), `answer` left holding what follows the status.
    bool ReadFraming(const char* nullText, const char* cancelText, std::string& answer,
                     int32_t& answerFunction, std::string& status);
    // 's' to the success handler, 'e' to the error handler, others dropped.
    void Dispatch(int32_t answerFunction, const std::string& status, std::string& payload);
    static void ReportFailed();
    static void ReportError(int32_t function, int32_t code);
    static void ReportSuccess(int32_t function, const char* data, int32_t length);
    // The request head "f|F|i|G|" and, for requests made for the user,
    // "u|NAME|".
    std::string Head(int32_t function) const;
    std::string HeadWithUser(int32_t function) const;

    std::string m_serverUrl;
    std::string m_version;
    int64_t m_gameId = 0;
    std::string m_userName;
    bool m_hasUserName = false;
};

// The service's server configuration, one copy for the whole process: the
// pairs of its answer (ordered by key, the first value of a key kept), the
// game's number on the service, the game version and whether a complete
// configuration has arrived. The configuration component fills it; every
// component reads its URL, version and game number from it.
class KQWTConfigStore {
public:
    static std::string Get(const std::string& key);
    static bool Has(const std::string& key);
    // Keeps an existing key's value.
    static void Insert(const std::string& key, const std::string& value);
    static void Clear();
    static std::map<std::string, std::string> Pairs();
    // VirelayURLSSL when present (the secure address is preferred), else
    // VirelayURL.
    static std::string ServerURL();
    static std::string ServerVersion();
    // A URL (either), "type" and VRPHPVerNo.
    static bool IsComplete();
    static int32_t QPN();
    static void SetQPN(int32_t qpn);
    static std::string GameVersion();
    static void SetGameVersion(const std::string& version);
    static bool IsConfigured();
    static void SetConfigured(bool configured);
    // Forgets everything (tests).
    static void Reset();
};

}  // namespace sociallib

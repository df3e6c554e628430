// The social library's one entry point: a process-wide facade that reads
// which networks the build supports from "snsconfig.json", creates one
// backend per supported network through the backend registry, owns the
// queue of requests and runs them strictly one at a time, and answers
// status questions. Every operation takes one recursive lock, so the
// facade may be called from several threads; backends that finish a
// request on another thread hand the finishing step to postCompletion,
// which update runs on the thread that calls it.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KQSocialLib/MemoryStream.h"
#include "KQSocialLib/SNSRecords.h"
#include "KQSocialLib/SNSRequestState.h"
#include "KQSocialLib/SNSTypes.h"

namespace sociallib {

class SNSWrapperBase;

class ClientSNSInterface {
public:
    // The most ids one user-data request takes.
    static constexpr size_t kMaxUserDataIds = 100;

    static ClientSNSInterface* getInstance();
    // Deletes the singleton and forgets the class-wide state (tests).
    static void destroyInstance();

    virtual ~ClientSNSInterface();

    // The platform whose section of the configuration is read (1 "iPhone"
    // unless set); takes effect at the next load.
    static void setPlatform(int32_t platform);
    static int32_t getPlatform();
    // How the configuration file is read: the game's resource reader. Without
    // one the file reads as missing.
    static void setResourceReader(std::function<bool(const char* name, std::string& text)> reader);

    // Loads the configuration on first use and queues the network's INIT.
    void initSNS(int32_t network, int32_t apiVersion, bool autoLogIn);
    // Runs posted completions, pumps every backend, advances the queue;
    // true when the current request has finished and waits to be popped.
    bool update();
    void updateAllSNS();

    bool isSNSSupported(int32_t network);
    bool hasSNSBeenInitialized(int32_t network);
    void setSNSInitialized(int32_t network);
    // Reachable, supported, initialised and logged in.
    bool isSNSInitialized(int32_t network);
    bool needsAutoLogIn(int32_t network, int32_t requestType);
    bool handleOpenURL(int32_t network, const std::string& url, const std::string& source);
    std::string getServerCredential(int32_t network);
    int32_t getPermissionForRequest(int32_t network, int32_t requestType);
    static uint64_t getCalendarTimeMs();
    // Asks for the deferred app link through the handler the Facebook
    // backend registers; nothing without one or when not enabled.
    static void fetchDeferredAppLink(bool enabled);
    static void setDeferredAppLinkHandler(std::function<void()> handler);

    // The queue.
    bool validateRequest(int32_t network, int32_t requestType);
    void addErrorRequest(int32_t network, int32_t requestType, const std::string& message);
    void appendRequest(SNSRequestState* request);
    void insertRequestByPriority(SNSRequestState* request);
    void pushRequestFront(SNSRequestState* request);
    void insertRequestAfterHead(SNSRequestState* request);
    // The first request whose m_isDone is clear, or null.
    SNSRequestState* getCurrentRequestState();
    bool isCurrentRequest(int32_t network, int32_t requestType);
    bool isDuplicateRequest(int32_t network, int32_t requestType);
    SNSRequestState* getCurrentLoginRequestState(int32_t network);
    void removeQueuedRequests(int32_t requestType, int32_t network);
    bool popCurrentRequest();
    size_t queuedRequestCount();

    // Copies of the current request's answers (empty without one).
    std::string getCurrentRequestText();
    std::vector<std::string> getCurrentRequestStringList();
    std::map<std::string, SNSUserData> getCurrentRequestUserData();
    CDynamicMemoryStream getCurrentRequestBinary();

    // Entry points.
    void getUid(int32_t network);
    void getUserData(int32_t network, const std::vector<std::string>& ids, bool pictures,
                     int32_t option);
    void getUserAvatar(int32_t network, const std::string& id);
    void getFriendsData(int32_t network, int32_t filter, int32_t offset, int32_t limit,
                        bool pictures, int32_t option);
    // The photo's encoded bytes travel in the request's text, the message
    // in its parameters.
    virtual void postPhotoToWallWithoutDialog(int32_t network, const std::string& message,
                                              const std::string& photo);
    void sendGameRequestToFriends(int32_t network, const std::vector<std::string>& recipients,
                                  const std::string& message, const std::string& data);
    void login(int32_t network);
    void logout(int32_t network);
    void postLeaderboardScore(int32_t network, const std::string& leaderboard, int32_t score,
                              bool makeDefault, int32_t option);
    void gotAchievement(int32_t network, const std::string& achievement);
    void TriggerAutoLogIn(int32_t network);
    void requestPermissions(int32_t network, int32_t permission);

    // From a backend's own thread: `finish` runs on the queued request of
    // that id at the start of the next update, on the updating thread; it
    // is dropped when the request is gone.
    void postCompletion(int32_t requestId, std::function<void(SNSRequestState&)> finish);
    // From any thread: `task` runs at the start of the next update, on the
    // updating thread, before the posted completions; for answers that are
    // no single request's (a log-in GameKit reports on its own).
    void postTask(std::function<void()> task);

    // Called with the network before a backend's view opens and after it
    // closes.
    void setViewCallbacks(std::function<void(int32_t)> willOpen,
                          std::function<void(int32_t)> didClose);
    void notifyView(bool opening, int32_t network);

    // The network's backend, or null.
    SNSWrapperBase* getBackend(int32_t network);

    // Configuration steps, open for tests.
    bool loadConfigFile();
    bool parseSnsConfig(const std::string& text, int32_t platform);
    bool loadConfigAndCreateBackends();

protected:
    ClientSNSInterface();

private:
    SNSRequestState* NewRequest(int32_t network, SNSRequestHandler handler, int32_t type,
                                int32_t responseKind);
    void RunCompletions();

    std::recursive_mutex m_lock;
    std::map<int32_t, std::unique_ptr<SNSWrapperBase>> m_backends;
    std::list<SNSRequestState*> m_requests;
    bool m_configLoaded = false;

    std::mutex m_completionLock;
    std::vector<std::pair<int32_t, std::function<void(SNSRequestState&)>>> m_completions;
    std::vector<std::function<void()>> m_tasks;
    std::function<void(int32_t)> m_viewWillOpen;
    std::function<void(int32_t)> m_viewDidClose;

    static int32_t s_platform;
    static std::map<int32_t, std::set<int32_t>> s_supportedByPlatform;
    static std::set<int32_t> s_supportedSNS;
    static std::map<int32_t, bool> s_snsInitialized;
};

}  // namespace sociallib

// The online manager's back end for the social networks (target 3):
// Facebook (4) and Game Center (5) through the social library
// (ClientSNSInterface). It keeps each network's identity (logged in, user
// id, token, display name) for the rest of the game, starts one library
// request per game request and completes the game request when the
// library reports that type finished. Send-side work runs on the online
// manager's thread; the identity is read on any thread through copies.
// The manager made last is the instance the screens ask.
#pragma once

#include <json/value.h>
#include <kqwebtools/thread.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "online_request.h"

namespace sociallib {
class SNSRequestState;
class SNSUserData;
}  // namespace sociallib

// What the social back end asks of the game.
class ISnsGame {
public:
    virtual ~ISnsGame() = default;
    virtual bool IsTerminating() = 0;
    // The save game's "Facebook connected" value becomes 1 and is saved.
    virtual void SetFacebookConnected() = 0;
    // A text of the "UI" section.
    virtual std::string UiText(const std::string& key) = 0;
    // The folder the avatar pictures go to.
    virtual std::string CacheFolder() = 0;
};

class CSnsServerManager {
public:
    static constexpr int32_t kFacebook = 4;
    // The Graph API version the game asks the Facebook backend for.
    static constexpr int32_t kFacebookApiVersion = 2;
    static constexpr int32_t kGameCenter = 5;
    static constexpr int32_t kDone = 0;
    static constexpr int32_t kLibraryError = -40000;
    static constexpr int32_t kNotLoggedIn = -40001;
    static constexpr int32_t kBusy = -40003;
    static constexpr int32_t kCancelled = -40004;
    static constexpr int32_t kFacebookError5 = -40006;
    static constexpr int32_t kUnsupported = -10012;

    explicit CSnsServerManager(ISnsGame* game = nullptr);
    ~CSnsServerManager();
    CSnsServerManager(const CSnsServerManager&) = delete;
    CSnsServerManager& operator=(const CSnsServerManager&) = delete;
    static CSnsServerManager* GetInstance();

    void Init();
    bool IsInitialised() const { return initialised_; }
    void Update();
    void Push(COnlineRequest* request);

    bool IsLoggedIn(int32_t network) const;
    std::string GetUid(int32_t network) const;
    std::string GetToken(int32_t network) const;
    std::string GetDisplayName(int32_t network) const;
    // The folder the avatar pictures go to when no game is given (the
    // game's cache folder, which its file system reads).
    void SetCacheFolder(const std::string& folder) { cacheFolder_ = folder; }
    // Where Init names the network that gets the URLs other applications
    // open into the game (the application delegate keeps it, above this
    // library); called on the online manager's thread.
    using UrlNetworkHandOver = void (*)(int32_t network);
    void SetOpenedUrlHandOver(UrlNetworkHandOver handOver) { urlHandOver_ = handOver; }
    // The demo and the tests stand in for a log-in with this.
    void SetLoggedIn(int32_t network, bool loggedIn);
    static std::string GetFacebookCredential(const std::string& id);
    static std::string GetGameCenterCredential(const std::string& id);
    // The avatar file of a credential: the cache folder, "/", the credential
    // with every byte outside A-Z a-z 0-9 . - _ as "_", then the extension;
    // empty for a name that would be "." or "..".
    static std::string AvatarPath(const std::string& folder, const std::string& credential,
                                  int32_t network);
    // The file name alone, as the screens look the picture up by name; the
    // one mapping both they and the cache writer use.
    static std::string AvatarFileName(const std::string& credential, int32_t network);
    // "SnsUsername" of a Facebook name: the first word, a blank and the
    // first UTF-8 character of the rest (blanks skipped).
    static std::string ShortName(const std::string& name);

    size_t QueuedCount() const { return queue_.size(); }
    size_t WaitingCount() const { return waiting_.size(); }

private:
    struct Identity {
        bool ready = false;
        bool loggedIn = false;
        std::string uid;
        std::string token;
        std::string displayName;
        bool idAsked = false;
        bool ownNamePending = false;
    };
    Identity& IdentityOf(int32_t network) { return network == kFacebook ? facebook_ : gameCenter_; }
    const Identity* Known(int32_t network) const;
    // The result of the checks; 0 when the library request was started.
    int32_t Start(COnlineRequest& request);
    void OnSnsRequestDone(const sociallib::SNSRequestState& done);
    void CompleteRequest(int32_t type, int32_t code, const Json::Value& response);
    Json::Value ConvertUser(const sociallib::SNSUserData& record, const std::string& id,
                            int32_t network);
    void SaveAvatar(const std::string& credential, int32_t network,
                    const std::vector<uint8_t>& bytes);
    std::string Credential(int32_t network, const std::string& id) const;

    ISnsGame* game_;
    std::string cacheFolder_;
    mutable kqwebtools::Mutex identityLock_;
    Identity facebook_;
    Identity gameCenter_;
    std::map<int32_t, COnlineRequest*> waiting_;
    // A Game Center picture request read the player's data first: that
    // user-data answer belongs to no request of its own.
    bool gameCenterDataForAvatar_ = false;
    std::deque<COnlineRequest*> queue_;
    bool initialised_ = false;
    UrlNetworkHandOver urlHandOver_ = nullptr;
};

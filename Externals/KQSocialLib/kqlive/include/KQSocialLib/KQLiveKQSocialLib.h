// The makers' network (6): the library object between its backend and the
// KQWT components. It owns one of each component, made when first needed,
// keeps the account and session values, drives the keep-alive and the
// time-outs once per frame, and writes every KQWT outcome into the social
// library's current request; and the backend that turns the facade's
// requests into its calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "KQSocialLib/KQWTComponents.h"
#include "KQSocialLib/SNSWrapperBase.h"

namespace sociallib {

class SNSRequestState;

class KQLiveKQSocialLib : public KQWTLibraryCallbacks {
public:
    // Callers borrow this pointer. After destroyInstanceForTesting() a stored copy dangles, as
    // does any component pointer taken from it, so fetch it again instead of caching it across a
    // test's teardown.
    static KQLiveKQSocialLib* getInstance();
    // Deletes the instance and its components (tests; the program keeps it
    // to its end).
    static void destroyInstanceForTesting();

    // The constructor is public, so an object can also be made beside the one getInstance()
    // returns. Such an object has its own components, account and session values, but shares the
    // static base URL and "d" text.
    KQLiveKQSocialLib();
    ~KQLiveKQSocialLib() override;

    // The keep-alive interval in KQWTLogin is 90000 ms, so with a call per frame the check runs
    // many times before one falls due. A pause in the calls delays the keep-alive and the
    // time-outs alike.
    virtual void update();
    void OnRequestFailed() override;
    // Time-outs are found by this object's own per-frame work, so this carries no override mark,
    // while the other outcomes come in through KQWTLibraryCallbacks.
    virtual void OnRequestTimeout(int32_t function);
    // The answer is a pointer with a length. Bound every read by length and do not count on a
    // terminating zero.
    void OnRequestSuccess(int32_t function, const char* data, int32_t length) override;
    void OnRequestError(int32_t function, int32_t code) override;
    // For this and the requests below, the bool comes back before the server has answered. The
    // server's verdict arrives later through OnRequestSuccess, OnRequestError or OnRequestFailed,
    // so true must not be read as a finished request.
    virtual bool requestServerConfig();
    virtual bool login();
    virtual bool requestAPNSInfo();
    virtual bool registerUser();
    virtual bool getFriends(int start, int count, bool withAvatar);
    virtual bool getFriendsWithPlayState(int start, int count, bool withAvatar);
    virtual bool setUserState(int state);
    virtual void closeSession(bool force);
    virtual bool sendInvite(const char* to);
    virtual bool addFriend(const char* friendName);
    virtual bool sendMessage(const std::string& to, int kind, const std::string& first,
                             const std::string& second);
    virtual bool postOnMyWall(const char* message);

    std::string getServerVersionNumber();
    void createServerConfig();
    void createLogin();
    void createUser();
    void createUserFriend();
    void createMessage();
    void createLeaderboard();

    void logout();
    bool isLoggedIn() const;
    bool isConfigured() const { return m_configured; }
    // Both values are always replaced together, so a caller that wants to change only one has to
    // pass the other's present value back in.
    void setOperation(int current, int next) {
        m_currentOperation = current;
        m_nextOperation = next;
    }
    void sendAppleUserInfo();
    static std::string getErrorString(int code);
    int32_t GetErrorCode() const { return m_lastErrorCode; }
    void SetErrorCode(int32_t code) override { m_lastErrorCode = code; }
    void SetErrorFunction(int32_t function) override { m_lastFunction = function; }
    // The running request of this network that a send is made for (none for
    // the keep-alive), and the end of a request that its answer left running.
    int32_t SendingRequestId(int32_t function) override;
    // Takes an id of the kind SendingRequestId() gives out, not a pointer, so nothing has to hold
    // on to a request object while its answer is under way.
    void OnAnswerDelivered(int32_t requestId) override;
    int32_t GetErrorFunction() const { return m_lastFunction; }
    // The pointer goes into m_password and is invalid after the next setPassword() or the end of
    // this object. Copy the text if it must last longer.
    const char* getPassword() const { return m_password.c_str(); }

    void answerUserName();
    void requestUserInfo(const std::string& user);
    void requestUserAvatar(const std::string& user);
    void requestMyAvatar();
    bool getCountry(const char* user, const char* n, bool nf);
    void retrievePassword();
    // Takes a single trophy, where KQWTUser::sendAwardTrophy() takes an array and a count; one
    // trophy is an array of one there.
    bool awardTrophy(int trophy);
    bool getLeaderboardRows(int leaderboard, int start, int count, int t, bool withTexts);
    void postLeaderboardScore(int leaderboard, int score);
    // KQWTLeaderboard starts its rank and its score at kUnset (-666666), so that number means no
    // value has been read yet and must not be shown as a result.
    void getCurrentPlayerLeaderboardRank();
    void getCurrentPlayerLeaderboardScore();
    bool sendDirectMessage(const std::string& to, const std::string& first,
                           const std::string& second);

    // The account and device values the game fills (the password is never
    // logged).
    void setUserName(const std::string& name) { m_userName = name.substr(0, 127); }
    // Like the user name, the password is silently cut to 127 bytes: of 130 bytes the last three
    // are dropped. The cut counts bytes, so a multi-byte character at the limit can be split.
    void setPassword(const std::string& password) { m_password = password.substr(0, 127); }
    // This setter and those below only store the value. Nothing is sent by them, so a value has to
    // be set before the request that is meant to carry it.
    void setDeviceAddress(const std::string& mac) { m_deviceAddress = mac; }
    void setDeviceText(const std::string& text) { m_deviceText = text; }
    void setFreeVersion(bool free) { m_freeVersion = free; }
    void setDeviceLanguage(const std::string& language) { m_deviceLanguage = language; }
    void setEmail(const std::string& email) { m_email = email; }
    void setCountry(const std::string& country) { m_country = country; }
    void setEmailFlag(bool flag) { m_emailFlag = flag; }
    // The configuration server's base URL and the login's "d" text, one
    // each for the process.
    static void setConfigServerBaseUrl(const std::string& url);
    static std::string configServerBaseUrl();
    static void setLoginDText(const std::string& text);

    // These accessors lend the component while the unique_ptr keeps ownership. The result is null
    // as long as the component has not been made, and must not be deleted.
    KQWTServerConfig* serverConfig() const { return m_pKQVirelaySereverConfig.get(); }
    KQWTLogin* loginComponent() const { return m_cLogin.get(); }
    KQWTUser* userComponent() const { return m_cUser.get(); }
    KQWTUserFriend* friendComponent() const { return m_cUserFriend.get(); }
    KQWTMessage* messageComponent() const { return m_cMessage.get(); }
    KQWTLeaderboard* leaderboardComponent() const { return m_cLeaderboard.get(); }
    const std::string& serviceUserName() const { return m_serviceUserName; }
    int32_t gameId() const { return m_gameId; }
    int32_t currentOperation() const { return m_currentOperation; }
    int32_t nextOperation() const { return m_nextOperation; }
    uint64_t avatarDeadline() const { return m_avatarDeadline; }

    // Tests make components fail to appear.
    static void setComponentFactoryFailsForTesting(bool fails);

private:
    SNSRequestState* currentOwn();
    void failCurrent(const std::string& text, bool withCode = false);
    void reportOnCurrent();
    void failConfiguration();
    void reportFailure(int32_t function, int32_t code);
    // The last parameter is a pointer to a const getter, such as &KQWTLeaderboard::GetRank or
    // &KQWTLeaderboard::GetScore, so answers that differ only in the value read can share one
    // body.
    void answerFromLeaderboard(int32_t type, const char* operation,
                               int32_t (KQWTLeaderboard::*value)() const);
    std::string failureText() const;
    void onFriendList();
    void onUserInfo();
    SNSRequestState* requestWithUser();
    void onAvatar();
    void onPicture();
    void onRows();
    void onCountry();

    // Members are destroyed in reverse order of declaration, so unless reset earlier the
    // leaderboard goes first and the server configuration last.
    std::unique_ptr<KQWTServerConfig> m_pKQVirelaySereverConfig;
    std::unique_ptr<KQWTLogin> m_cLogin;
    std::unique_ptr<KQWTUser> m_cUser;
    std::unique_ptr<KQWTUserFriend> m_cUserFriend;
    std::unique_ptr<KQWTMessage> m_cMessage;
    std::unique_ptr<KQWTLeaderboard> m_cLeaderboard;
    std::string m_userName;
    std::string m_password;
    std::string m_serviceUserName;
    int32_t m_gameId = 0;
    std::string m_deviceAddress;
    std::string m_deviceText;
    bool m_freeVersion = false;
    std::string m_deviceLanguage;
    std::string m_email;
    std::string m_country;
    bool m_emailFlag = false;
    int32_t m_currentOperation = 4;
    int32_t m_nextOperation = 4;
    int32_t m_lastErrorCode = 0;
    // Starts at -1, so function number 0 can be told from no function recorded.
    int32_t m_lastFunction = -1;
    bool m_configured = false;
    // Unsigned: subtracting a later time from it wraps to a huge value instead of going negative,
    // so compare the two times directly.
    uint64_t m_avatarDeadline = 0;
};

// Declares no fields: account and session values live in KQLiveKQSocialLib, and what belongs to
// one call travels in the SNSRequestState passed in.
class KQLiveSNSWrapper : public SNSWrapperBase {
public:
    ~KQLiveSNSWrapper() override = default;
    void init(SNSRequestState& request) override;
    void getUid(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getFriendsData(SNSRequestState& request) override;
    void addFriend(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void getName(SNSRequestState& request) override;
    void getCountry(SNSRequestState& request) override;
    void getAvatar(SNSRequestState& request) override;
    void getAppid(SNSRequestState& request) override;
    void likeApplication(SNSRequestState& request) override;
    void postMessageToWall(SNSRequestState& request) override;
    void postMessageToWallWithoutDialog(SNSRequestState& request) override;
    void sendGameRequestToFriends(SNSRequestState& request) override;
    void login(SNSRequestState& request) override;
    void logout(SNSRequestState& request) override;
    void retrievePassword(SNSRequestState& request) override;
    void sendMessageTo(SNSRequestState& request) override;
    void gotAchievement(SNSRequestState& request) override;
    void getLeaderboardRows(SNSRequestState& request) override;
    void postLeaderboardScore(SNSRequestState& request) override;
    void getUserLeaderboardRank(SNSRequestState& request) override;
    void getUserLeaderboardScore(SNSRequestState& request) override;
    bool isLoggedIn() override;
    void update() override;
    std::string getAuthToken() override;
};

// Registers the makers' network's backend with the social library.
void RegisterKQLiveBackend();

}  // namespace sociallib

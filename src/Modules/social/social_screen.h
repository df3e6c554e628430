// The social screen (screen type 9): the player's friends paged and sorted
// by trophy score with their avatars, the Facebook log-in and log-out, the
// info box of a friend and the way back to the screen it was opened from.
// Everything it shows comes from online requests queued through the game's
// ISocialRequests with the screen as context; their answers come back on
// the main thread through OnOnlineResponse. Owns its CSocialScreen (the
// movie "<device class>_Social.swf") through the menu base.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "menu_base.h"
#include "online_request.h"
#include "swf_screen.h"
#include "ui/script/character_handle.h"

class ISocialRequests;
class ISocialWorld;

class CSocialScreen final : public CSwfScreen {
public:
    using CSwfScreen::CSwfScreen;
    void Load() override;
};

struct FriendRecord {
    std::string credential;
    std::string name;
    int32_t trophyScore = 0;
    int32_t level = 0;
    std::string chapter;
};

struct GiftItem {
    std::string itemId;
    std::string name;
    std::string title;
    int32_t count = 0;
};

struct MailRecord {
    std::string messageId;
    std::string senderId;
    std::string senderName;
    std::string title;
    std::string sendTime;
    std::string body;
    int32_t type = 0;
    std::string giftKey;
    int32_t giftCount = 0;
    std::string sendTo;
};

// Higher trophy score first.
bool FriendByTrophyScore(const FriendRecord& a, const FriendRecord& b);
// "Xp" / 10, truncated toward zero.
int32_t FriendLevel(const Json::Value& entry);
// The chapter number of a chapter text ("CH12" gives 12): the text after its
// first two characters as a decimal number, 0 when it is not one.
int32_t ChapterNumber(const std::string& chapter);
// The two parts of an event command around its first " |:| "; the second is
// empty without one.
void SplitEvent(const std::string& text, std::string& first, std::string& second);

class GS_Social final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 9;
    static constexpr int32_t kActionRestart = 20;
    static constexpr int32_t kActionLeave = 21;
    static constexpr int32_t kPageSize = 8;
    static constexpr int32_t kImportEverySeconds = 3600;
    static constexpr int32_t kEmptyGameCenterEverySeconds = 1200;
    static constexpr int32_t kFriendCountTrophy = 21;
    static constexpr int32_t kFriendTipText = 3838;
    static constexpr int32_t kMailTipText = 3841;
    static constexpr const char* kSeparator = " |:| ";

    explicit GS_Social(int32_t openedFrom);
    ~GS_Social() override;

    // Where every social screen sends its requests and asks the game; null
    // uninstalls (requests then queue nothing).
    static void SetRequests(ISocialRequests* requests);
    static void SetWorld(ISocialWorld* world);

    bool IsType(int32_t type) const override { return type == kScreenType; }
    int32_t OnEnter() override;
    void OnExit() override;
    void Update(int32_t deltaMs) override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;

    // The common response callback and its failure branch.
    void OnOnlineResponse(const COnlineResponse& response);
    void OnRequestFailed(const COnlineResponse& response);
    static void OnErrorBoxClosed(int32_t button, void* screen);
    static void OnLoginBonusBoxClosed(int32_t button, void* screen);
    // Button 0 of the log-in popup that inviting without Facebook shows
    // starts the Facebook log-in.
    static void OnLogInPopupClosed(int32_t button, void* screen);

    // The friend list.
    void RefreshSocialData();
    void ImportSnsFriends(int32_t network);
    void RequestFriendPages();
    void ShowFriendList();
    void AppendFriendRows();
    // The avatars and the log-in.
    void SetFBLoginState();
    // The line under the log-in buttons: the invitation to connect, or none.
    void SetConnectNote(const char* text);
    // True when the cached picture was used.
    bool FillAvatar(const std::string& credential, const std::string& bitmap);
    void RequestAvatar(const std::string& credential, const std::string& bitmap);
    void OnAvatarResponse(const COnlineResponse& response);
    // The picture file of a credential in the world's avatar folder: ".png"
    // for "gamecenter", ".jpg" otherwise, the name made safe by the online
    // manager's one mapping; empty for a name that cannot be a file ("." or
    // "..").
    static std::string AvatarFile(const std::string& credential);

    // The mailbox and friend requests.
    std::vector<MailRecord> ParseMailbox(const Json::Value& response) const;
    void OnMailboxResponse(const COnlineResponse& response);
    void ShowMailbox();
    void UpdateMailBadge();
    // Adds one gift to the working copy of the save's key map: coins under
    // `coinKey`, a shop item, or a collection item (`byItemName` for server
    // gifts). An inventory-kind item is granted by the store, which writes
    // the save: the copy is written back first and read again after.
    static void AddGiftToSave(Json::Value& save, const std::string& key, int32_t amount,
                              bool serverGift);
    static void CommitGiftSave(const Json::Value& save);
    // The gifts.
    void ShowGiftBox(const std::string& credential);
    void OnGiftMessagesResponse(const COnlineResponse& response);
    void PresentNextGift();
    void ShowRewardBox(const std::string& description, const std::string& icon, int32_t amount);
    void ClaimGift();
    void OnClaimAnswer(const COnlineResponse& response);
    static void OnClaimFailedBoxClosed(int32_t button, void* screen);
    // {"aps":{"alert":{"body":"Gift message!"}},"type":"gift"}
    static std::string GiftPushPayload();

    const std::vector<MailRecord>& Mailbox() const { return mailbox; }
    const std::vector<MailRecord>& GiftMessages() const { return giftMessages; }
    const std::vector<GiftItem>& GiftItems() const { return giftItems; }
    const std::vector<std::string>& GiftedUsers() const { return giftedUsers; }
    bool ListsBusy() const { return listsBusy; }
    bool GiftPresenting() const { return giftPresenting; }
    // The gifts' claims the server has answered with the gift since the
    // screen opened (each credited, or known as credited, by then).
    int32_t ClaimsAnswered() const { return claimsAnswered; }

    int32_t PendingAction() const { return pendingAction; }
    int32_t DeferredAction() const { return deferredAction; }
    int32_t OpenedFrom() const { return openedFrom; }
    int32_t PendingRequests() const { return pendingRequests; }
    int32_t PendingServiceRequests() const { return pendingServiceRequests; }
    int32_t AvatarRequests() const { return avatarRequests; }
    bool FriendsComplete() const { return friendsComplete; }
    bool GameCenterFriendsComplete() const { return gcFriendsComplete; }
    int32_t FriendsReceived() const { return friendsReceived; }
    bool MoreFriendsRequested() const { return moreFriendsRequested; }
    bool MailboxRefreshDue() const { return mailboxRefreshDue; }
    const std::vector<FriendRecord>& Friends() const { return friends; }
    const std::vector<FriendRecord>& IncomingFriends() const { return incomingFriends; }
    const COnlineResponse& LastFailure() const { return lastFailure; }
    void SetGiftPresenting(bool presenting) { giftPresenting = presenting; }
    void SetListsBusy(bool busy) { listsBusy = busy; }
    void AddGiftedUser(const std::string& credential) { giftedUsers.push_back(credential); }

private:
    // Queues a request answered through OnOnlineResponse; counts it and
    // shows the waiting popup when queued.
    bool QueueCommon(int32_t opcode, const Json::Value& params);
    void LeaveScreen();
    void Call(const char* function, const std::vector<swf::ASValue>& args = {});
    void ShowBox(const char* text, bool withCallback);
    void ShowNoInternet();
    void RecordFailure(const COnlineResponse& response) { lastFailure = response; }
    void HideWaiting();
    void OnFriendPage(const COnlineResponse& response);
    void OnFriendInfo(const COnlineResponse& response, bool failed);
    void OnImportDone(int32_t opcode, bool failed);
    void RequestLists();
    void OnLogInAnswer(const COnlineResponse& response);
    void OnLogOutAnswer();
    void ResetFriends();
    void ReportFriendCount();
    void PushFriendRow(const FriendRecord& record);
    void StartFacebook(bool logOut);
    void OpenMailbox();
    void MailAction(const std::string& id, int32_t type, bool accept);
    void OnMailActionAnswer(const COnlineResponse& response);
    void CreditMailRow(const COnlineResponse& response);
    void RemoveMailRows(const std::string& id);
    void OnGiftList(const COnlineResponse& response);
    void OnGiftSent(const COnlineResponse& response);
    void RecordGiftSent(const COnlineResponse& response);
    void OpenGiftBox(const char* row);
    void SendSelectedGift();
    void ShowConfirmText(const char* text);
    void QueueMailboxFetch();
    void RefreshFriendRows();

    int32_t pendingAction = 0;
    int32_t deferredAction = 0;
    int32_t openedFrom = 0;
    int32_t friendsReceived = 0;
    bool friendsComplete = false;
    int32_t gcFriendsPage = 1;
    bool gcFriendsComplete = false;
    int32_t pendingRequests = 0;
    int32_t pendingServiceRequests = 0;
    bool listsBusy = false;
    bool moreFriendsRequested = false;
    bool mailboxRefreshDue = false;
    std::vector<GiftItem> giftItems;
    std::vector<std::string> giftedUsers;
    std::vector<MailRecord> mailbox;
    std::vector<MailRecord> giftMessages;
    bool giftPresenting = false;
    int32_t claimsAnswered = 0;
    std::vector<FriendRecord> friends;
    std::vector<FriendRecord> incomingFriends;
    COnlineResponse lastFailure;
    int32_t avatarRequests = 0;
    Json::Value avatarTargets{Json::objectValue};
    std::string giftReceiver;
    // Rows were pushed to the movie: showing them again resets its list.
    bool friendRowsShown = false;
    // A gift sent while another state covered the screen: the gift box and
    // the rows are redrawn when the screen is shown again.
    bool giftRowsStale = false;
};

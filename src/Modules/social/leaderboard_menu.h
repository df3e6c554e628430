// The leaderboard and arena screen (state type 8): the arena event's
// ranking in nine slots with the player's own rank and points, the daily
// best scores, the rank and score paytables, reward boxes from the server
// (credited as they are shown), the coin balance, the booster bar and the
// door into an arena run, which costs one arena key. Every online datum
// comes from the game's online manager through the installed world; the
// answers come back on the main thread through OnReply. Opened with the
// screen to go back to (2 main menu, 3 the running game, 4 the pause
// menu); owns its CLeaderBoardScreen. Main thread only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "leaderboard_screen.h"
#include "leaderboard_world.h"
#include "menu_base.h"
#include "online_request.h"
#include "ui/script/character_handle.h"

namespace swf {
class ASValue;
}

class CLeaderBoardMenu final : public CMenuBase {
public:
    // The records are the screen's own: the game has a RewardEntry of its
    // own (the grants' id, count and name).
    struct LeaderboardRow {
        std::string credential;
        std::string userName;
        int32_t rank = 0;
        int32_t points = 0;
        bool isFriend = false;
    };

    struct RewardEntry {
        std::string key;
        int32_t count = 0;
    };

    struct RewardSet {
        int32_t from = 0;
        int32_t to = 0;
        std::vector<RewardEntry> rewards;
        std::string boxId;
        bool weekly = false;
        // Taken from the online manager's queue: the world keeps its copy
        // until the set is credited.
        bool queued = false;
    };

    static constexpr int32_t kScreenType = 8;
    static constexpr int32_t kStoreEntryPoint = 121721;
    static constexpr int32_t kActionStartRun = 2;
    static constexpr int32_t kActionStore = 13;
    static constexpr int32_t kActionLeave = 21;
    static constexpr int32_t kSlots = 9;
    static constexpr int64_t kCountdownFired = 0xFFFFFFF;
    static constexpr int64_t kNoEventEndMs = 36000000;
    static constexpr const char* kKeyItem = "Arena_portoal_key";

    explicit CLeaderBoardMenu(int32_t openedFrom);
    // Credits the reward boxes still queued: the server gave them already.
    ~CLeaderBoardMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    int32_t OnEnter() override;
    void OnExit() override;
    void Update(int32_t deltaMs) override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;

    // The store manager's catalogue is ready while this is its screen.
    void OnStoreReady();
    // The reply handler of every request but the friend list, the avatars
    // and the arena entry. `response.extra` is the screen that asked.
    static void OnReply(const COnlineResponse& response);
    static void OnFriendList(const COnlineResponse& response);
    static void OnAvatar(const COnlineResponse& response);
    static void OnEnterReply(const COnlineResponse& response);
    // The failure and not-enough-coins popups' callbacks (user: the menu).
    static void OnFailurePopup(int32_t button, void* menu);
    static void OnNotEnoughCoins(int32_t button, void* menu);

    // The reward icon of a key ("Box1", "Box2", "Cash", an item name or
    // empty).
    static std::string RewardIcon(const std::string& key);
    // A tier's label: "4-10", "1", "1001 +".
    static std::string TierLabel(const RewardSet& tier, int32_t threshold);
    // The item id of a decimal key; false for any other text.
    static bool RewardKeyId(const std::string& key, int32_t& id);

    CLeaderBoardScreen* GetLeaderBoardScreen() const;
    int32_t PendingAction() const { return mPendingAction; }
    int32_t DeferredAction() const { return mDeferredAction; }
    int32_t OpenedFrom() const { return mOpenedFrom; }
    const std::vector<LeaderboardRow>& Rows() const { return mRows; }
    int32_t FirstVisibleRow() const { return mFirstVisibleRow; }
    int32_t TotalRows() const { return mTotalRows; }
    const std::vector<RewardSet>& RewardQueue() const { return mRewardQueue; }
    const std::vector<RewardSet>& RankTiers() const { return mRankTiers; }
    const std::vector<RewardSet>& ScoreTiers() const { return mScoreTiers; }
    bool RewardShown() const { return mRewardShown; }
    int32_t PendingRequests() const { return mPendingRequests; }
    int64_t CountdownMs() const { return mCountdownMs; }
    int32_t AvatarRequests() const { return mAvatarRequests; }
    // The rows whose picture came from the avatar cache, with no download.
    int32_t CachedAvatars() const { return mCachedAvatars; }
    const std::vector<std::string>& BoosterNames() const { return mBoosterNames; }
    int32_t LastFailureOpcode() const { return mLastFailure.opcode; }

    // The answer handlers, reachable for tests and fuzzing: HandleReply
    // checks that the screen is on top and counts the answer, HandleAnswer
    // acts on it.
    void HandleReply(const COnlineResponse& response);
    void HandleAnswer(const COnlineResponse& response);
    void HandleEnterReply(const COnlineResponse& response);
    void SetLeaderboardConfig(const Json::Value& config) { mLeaderboardConfig = config; }
    void ReadRewardTiers();
    void QueueGiftReply(const Json::Value& reply);
    void ShowTopRewards();
    void ShowRewardTables();
    void TryShowRewardBox();

private:
    bool IsOnTop() const;
    void Call(const char* function, const swf::ASValue* args, int32_t count);
    void SetVisible(const char* path, bool visible);
    void SetText(const char* path, const char* text);
    void ShowMessage(const char* id, bool closes);
    void SendCounted(int32_t opcode, const Json::Value& params);
    void MarkStoreEntryPoint();
    void Hide(int32_t deferred);
    void LowerPending();

    // Rankings.
    void RequestRankings();
    void ShowList(const Json::Value& reply);
    void RefreshSlots();
    void ShowRow(int32_t slot, const LeaderboardRow& row);
    void RequestAvatar(const std::string& credential, const std::string& bitmap);
    void ShowPicture(const std::string& file, const std::string& bitmap);
    void ShowEmptyText(const char* text);
    void Invite(const std::string& credential);
    void ScrollBy(const char* argument);
    void InviteSlot(const char* argument);

    // Rewards.
    void QueuePendingDocument(const Json::Value& document);
    void PushTierLines(const std::vector<RewardSet>& tiers, int32_t threshold);
    static void CreditSet(const RewardSet& set, const LeaderboardCredit& credit);
    static LeaderboardCredit CreditList(const RewardSet& set);

    // Arena entry.
    void ShowCoins(int32_t coins);
    bool CheckPlayStatus(bool playRequest);
    void PlayRequest();
    void ShowRecommendList();
    void EnterRequest(bool checked);
    void ShowKeyOffer();
    void BuyWithCoins(const std::string& item);
    void BuyBoosterSlot(const char* argument);
    void AnimateBoosterBar();

    int32_t mPendingAction = 0;
    int32_t mDeferredAction = 0;
    int32_t mOpenedFrom;
    std::vector<LeaderboardRow> mRows;
    int32_t mTabType = 0;
    int32_t mFirstVisibleRow = 0;
    int32_t mTotalRows = 0;
    swf::CharacterHandle mMatchmakingClip;
    std::vector<RewardSet> mRewardQueue;
    std::vector<RewardSet> mRankTiers;
    std::vector<RewardSet> mScoreTiers;
    bool mRewardShown = false;
    std::vector<std::string> mBoosterNames;
    int32_t mPendingRequests = 0;
    COnlineResponse mLastFailure;
    Json::Value mLeaderboardConfig;
    int64_t mCountdownMs = 0;
    int32_t mAvatarRequests = 0;
    int32_t mCachedAvatars = 0;
    Json::Value mAvatarTargets{Json::objectValue};
};

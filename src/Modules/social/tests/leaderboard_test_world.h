// A recording stand-in for everything the leaderboard screen asks of the
// game, shared by its tests and its fuzz target: the online manager keeps
// the requests it is sent and answers them, on Deliver, from `replies` by
// operation code (or with the result given in `failures`).
#pragma once

#include <json/value.h>

#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "leaderboard_world.h"

namespace leaderboardtest {

// The online manager, the items and the rest of the game, recorded.
struct RecordingLeaderboardWorld : ILeaderboardWorld {
    // Keeps the callback and context exactly as Send received them, so that Deliver can answer the
    // request long after the call that made it has returned.
    struct Sent {
        int32_t opcode;
        Json::Value params;
        COnlineRequest::Callback callback;
        void* context;
    };
    // Keyed by the opcode in decimal text, plus "config" for GetLeaderboardConfig. Both readers
    // index with operator[], so a key the fixture does not hold is added as null and the caller
    // gets a null document, not an error.
    Json::Value replies;
    // Opcodes answered with a failure result instead of the fixture.
    std::map<int32_t, int32_t> failures;
    // Requests still waiting for an answer, oldest first. Deliver empties the list, so a test that
    // wants to inspect a request has to do it before delivering.
    std::vector<Sent> sent;
    // One line for each recorded side effect, in call order. Tests compare these texts, so
    // changing a wording here changes what they have to expect.
    std::vector<std::string> log;
    bool reachable = true;
    bool connected = true;
    bool configured = true;
    std::vector<Json::Value> pendingGifts;
    int64_t timeLeft = 90061;
    int32_t playStatus = 0;
    int32_t loginState = 8;
    bool friendCacheEmpty = false;
    bool syncPending = false;
    bool firstEntry = false;
    int32_t coins = 100;
    // An item missing from this map is reported by OwnedCount as -1, which is different from an
    // item held with a count of 0.
    std::map<std::string, int32_t> owned{{"Arena_portoal_key", 2}};
    std::map<std::string, LeaderboardShopItem> shop;
    int32_t suit = 1;
    int32_t entryPoint = 0;
    std::vector<std::pair<int32_t, LeaderboardCredit>> credits;
    // Queued documents let go of.
    int32_t pendingCredited = 0;

    // Answers every request sent so far, in order, as the online
    // manager's main-thread step does.
    void Deliver() {
        // The list is swapped out before any callback runs, because a callback may call Send
        // again. That request lands in the emptied `sent` and waits for the next Deliver, and the
        // loop's own vector is never resized under it.
        std::vector<Sent> batch;
        batch.swap(sent);
        for (Sent& s : batch) {
            COnlineResponse response;
            response.opcode = s.opcode;
            response.extra = s.context;
            auto failed = failures.find(s.opcode);
            if (failed != failures.end()) {
                // A failure carries only its result code; the response document stays as
                // default-constructed, even when `replies` has an entry for the opcode.
                response.result = failed->second;
            } else {
                response.response = replies[std::to_string(s.opcode)];
            }
            s.callback(response);
        }
    }
    // The requests sent, avatar downloads left out.
    std::vector<int32_t> SentOpcodes() const {
        // Reads without consuming: the requests stay queued, so this can be called before Deliver
        // and again with the same result.
        std::vector<int32_t> out;
        for (const Sent& s : sent) {
            if (s.opcode != kOpAvatar) {
                out.push_back(s.opcode);
            }
        }
        return out;
    }

    bool IsInternetReachable() override { return reachable; }
    bool IsConnected() override { return connected; }
    Json::Value GetLeaderboardConfig() override {
        return configured ? replies["config"] : Json::Value();
    }
    bool PopPendingGift(Json::Value& document) override {
        if (pendingGifts.empty()) {
            return false;
        }
        // Copied out before the erase, which destroys the element. Gifts leave from the front and
        // QueueGiftBoxes adds at the back, so they come out in the order they were queued.
        document = pendingGifts.front();
        pendingGifts.erase(pendingGifts.begin());
        return true;
    }
    void QueueGiftBoxes(const Json::Value& documents) override {
        for (const Json::Value& document : documents) {
            pendingGifts.push_back(document);
        }
        // Logged even for an empty or null document list, as "gift boxes kept 0", so a test can
        // tell an empty hand-over from no call at all.
        log.push_back("gift boxes kept " + std::to_string(documents.size()));
    }
    int64_t GetLeaderboardTimeLeft() override { return timeLeft; }
    void SetLeaderboardRefreshDelay(int64_t ms) override {
        log.push_back("refresh " + std::to_string(ms));
    }
    int32_t Send(int32_t opcode, const Json::Value& params, COnlineRequest::Callback callback,
                 void* context) override {
        // Nothing is answered from inside Send; the caller gets 0 and its callback runs only from
        // Deliver.
        sent.push_back({opcode, params, std::move(callback), context});
        return 0;
    }
    int32_t GetPlayStatus() override { return playStatus; }
    void RestartLogin() override {
        log.push_back("restart login");
        // Moves the state away from the initial 8, so code that polls LoginState after a restart
        // sees a log-in that is no longer in its earlier state.
        loginState = 3;
    }
    int32_t LoginState() override { return loginState; }
    bool IsSnsLoggedIn(int32_t network) override { return network == 4; }
    std::string AvatarFolder() override { return "avatars"; }
    void TrackEnterSection(const char* s) override { log.push_back(std::string("enter ") + s); }
    void TrackExitSection(const char* s) override { log.push_back(std::string("exit ") + s); }
    void TrackNotEnoughResources(const char* kind, const std::string& item) override {
        log.push_back(std::string("short ") + kind + " " + item);
    }
    bool IsFriendCacheEmpty() override { return friendCacheEmpty; }
    bool IsSyncPending() override { return syncPending; }
    void ResetUploadCooldown() override { log.push_back("upload cooldown"); }
    bool FirstArenaEntryDone() override { return firstEntry; }
    void MarkFirstArenaEntry() override {
        firstEntry = true;
        log.push_back("first arena entry saved");
    }
    int32_t Coins() override { return coins; }
    bool FindItemNameById(int32_t id, std::string& name) override {
        // One known id is enough to exercise both paths; for any other id `name` is left as the
        // caller passed it.
        if (id == 7) {
            name = "Hyper_Potion";
            return true;
        }
        return false;
    }
    int32_t OwnedCount(const std::string& item) override {
        auto found = owned.find(item);
        return found != owned.end() ? found->second : -1;
    }
    void SpendItem(const std::string& item, int32_t amount) override {
        // With the default two keys, spending one leaves 1. An item not in the map is created at 0
        // first, so the subtraction also gives it an entry.
        owned[item] -= amount;
        log.push_back("spend " + item);
    }
    bool FindShopItem(const std::string& item, LeaderboardShopItem& out) override {
        auto found = shop.find(item);
        if (found == shop.end()) {
            return false;
        }
        out = found->second;
        return true;
    }
    bool FindItemTexts(const std::string&, std::string&, std::string&) override { return false; }
    int32_t HeroSuit() override { return suit; }
    LeaderboardCredit ApplyRewardBonus(const LeaderboardCredit& credit) override {
        // Works on a copy, so the caller can still compare the credit before and after the bonus.
        // An empty credit comes back empty.
        LeaderboardCredit out = credit;
        // The bonus doubles the last reward, saturating as the game's own does.
        if (!out.empty()) {
            // The limit is tested before multiplying, since signed overflow is undefined: 25
            // becomes 50, 1073741823 becomes 2147483646, and 1073741824 or more becomes INT32_MAX.
            const int32_t count = out.back().second;
            out.back().second = count > INT32_MAX / 2 ? INT32_MAX : count * 2;
        }
        return out;
    }
    void GrantRewards(int32_t kind, const LeaderboardCredit& credit) override {
        credits.emplace_back(kind, credit);
    }
    void CreditPendingGift(int32_t kind, const LeaderboardCredit& credit) override {
        // Counted before the empty check, so a document let go of without any reward still shows
        // up in the count while `credits` stays unchanged.
        ++pendingCredited;
        if (!credit.empty()) {
            credits.emplace_back(kind, credit);
        }
    }
    void OpenStore() override { log.push_back("open store"); }
    int32_t StoreEntryPoint() override { return entryPoint; }
    void SetStoreEntryPoint(int32_t id) override {
        entryPoint = id;
        log.push_back("entry point " + std::to_string(id));
    }
    void OnStoreStateChange(int32_t a, int32_t b, int32_t c) override {
        log.push_back("store state " + std::to_string(a) + " " + std::to_string(b) + " " +
                      std::to_string(c));
    }
    int32_t StoreCategoryItemCount(int32_t) override { return 1; }
    void ListStoreTab(int32_t tab) override { log.push_back("tab " + std::to_string(tab)); }
    void ReportStoreError() override { log.push_back("store error"); }
    void BuyItem(const std::string& item) override { log.push_back("buy " + item); }
    bool IsBoosterRecommended(int32_t b) override { return b == 1; }
    void SetKeySpent(int32_t spent) override {
        log.push_back("key spent " + std::to_string(spent));
    }
    void StartRunInGame() override { log.push_back("run in game"); }
    void SetStartPending() override { log.push_back("start pending"); }
    void EndRunInGame() override { log.push_back("end run"); }
    CMenuBase* MakeScreen(Screen) override { return nullptr; }
    void PlaySound(const char* name) override { log.push_back(std::string("sound ") + name); }
    vertix::video::ITexture* FindTexture(const std::string& file) override {
        // The lookup is recorded before the null return: callers get no texture, but tests can
        // still check which file was asked for.
        log.push_back("texture " + file);
        return nullptr;
    }
    void DropTexture(vertix::video::ITexture*) override {}

    // Matches a whole entry, not a part of it, and says nothing about how often or in what order
    // the line was logged.
    bool Logged(const std::string& line) const {
        for (const std::string& entry : log) {
            if (entry == line) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace leaderboardtest

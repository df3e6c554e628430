// The social screen's test doubles: an online manager that records every
// request the screen queues and answers it from a fixture of JSON answers by
// opcode when the test says so, and a world that records what the screen
// asks of the game.
#pragma once

#include <json/reader.h>
#include <json/value.h>

#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "online_manager.h"
#include "social_world.h"
#include "state_machine.h"

namespace socialtest {

// Lets a test drive the social screen step by step and then check what it did. A queued request is
// either refused or logged and parked, and nothing answers it until the test calls Answer or
// AnswerAll, which build a response from the loaded answers and run the parked callback before
// returning. The world half replies from public fields the test sets beforehand, and appends a
// line to its own log for effects such as sounds, grants and pushes, so that their order can be
// checked too.
class CRecordingOnlineManager final : public COnlineManager, public ISocialRequests {
public:
    struct Queued {
        int32_t opcode;
        Json::Value params;
        COnlineRequest::Callback callback;
        void* context;
    };

    // The completions given to these three overrides are dropped without being called, so a test
    // must not wait for one.
    void SendKeepAlive(std::function<void()>) override {}
    void UploadPlayTime(int32_t, ResultCompletion) override {}
    void UploadProfile(const Json::Value&, bool, ProfileCompletion, void*) override {}

    bool LoadAnswers(const std::string& path) {
        std::ifstream in(path);
        Json::CharReaderBuilder builder;
        std::string errors;
        // The parser's error text is discarded; a caller learns only that loading failed. Loading
        // again does not reset usedAnswers, so a second fixture continues from the counts of the
        // first.
        return Json::parseFromStream(builder, in, &answers, &errors);
    }
    int32_t Queue(int32_t opcode, const Json::Value& params, COnlineRequest::Callback callback,
                  void* context) override {
        // A refused opcode returns before anything is recorded: it appears in neither log nor in
        // the waiting queue, and its callback never runs.
        if (refused.count(opcode) != 0) {
            return -40000;
        }
        // log and paramsLog grow together, so the same index in both means the same request. They
        // keep it after it is answered, while waiting loses it.
        log.push_back(opcode);
        paramsLog.push_back(params);
        waiting.push_back({opcode, params, std::move(callback), context});
        return 0;
    }
    void EndSocialLogin() override { ++socialLoginEnds; }

    // The answer of the fixture (or `result` over it when not 0).
    COnlineResponse AnswerFor(const Queued& q, int32_t result = 0) {
        COnlineResponse r;
        r.opcode = q.opcode;
        r.params = q.params;
        r.extra = q.context;
        // Indexing a non-const Json::Value adds a null member for an unknown opcode. That null is
        // not an array, so the response then keeps its default result and body.
        const Json::Value& list = answers[std::to_string(q.opcode)];
        if (list.isArray() && !list.empty()) {
            size_t& used = usedAnswers[q.opcode];
            // The last entry repeats once the list is used up: with two entries, successive
            // answers take 0, 1, 1, 1. The empty check above keeps size - 1 from wrapping.
            const Json::Value& entry =
                list[static_cast<Json::ArrayIndex>(std::min<size_t>(used, list.size() - 1))];
            ++used;
            r.result = entry["result"].asInt();
            r.response = entry["response"];
        }
        // An overriding result still consumes a fixture entry and keeps that entry's response
        // body; only the code changes.
        if (result != 0) {
            r.result = result;
        }
        return r;
    }
    // Answers the oldest waiting request of `opcode` (any when -1); false
    // when none waits.
    bool Answer(int32_t opcode = -1, int32_t result = 0) {
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (opcode == -1 || it->opcode == opcode) {
                // The request is moved out and erased before its callback runs, because the
                // callback may call Queue, and growing the deque invalidates the iterator.
                Queued q = std::move(*it);
                waiting.erase(it);
                q.callback(AnswerFor(q, result));
                return true;
            }
        }
        return false;
    }
    // Answers everything, those queued by the answers included.
    void AnswerAll() {
        // Ends only when a callback leaves nothing waiting, so a screen that queues a new request
        // on each answer needs single Answer calls instead.
        while (Answer()) {
        }
    }
    bool IsWaiting(int32_t opcode) const {
        for (const Queued& q : waiting) {
            if (q.opcode == opcode) {
                return true;
            }
        }
        return false;
    }

    // An object keyed by the opcode in decimal; each member is an array of entries with "result"
    // and "response".
    Json::Value answers;
    // How many answers each opcode has consumed. It keeps counting past the end of the list, and
    // AnswerFor limits the index.
    std::map<int32_t, size_t> usedAnswers;
    std::deque<Queued> waiting;
    std::vector<int32_t> log;
    std::vector<Json::Value> paramsLog;
    std::set<int32_t> refused;
    int32_t socialLoginEnds = 0;
};

// Setters that have a matching getter store the value as well as logging it, so the screen reads
// back what it wrote.
struct RecordingSocialWorld : ISocialWorld {
    std::vector<std::string> log;
    bool internet = true;
    bool facebook = false;
    bool gameCenter = false;
    int64_t now = 100000;
    int64_t lastImport = 0;
    int64_t lastGameCenter = 0;
    size_t gameCenterFriends = 0;
    std::set<std::string> cachedFiles;
    CMenuBase* loadingScreen = nullptr;

    void PlaySound(const char* name) override { log.push_back(std::string("sound ") + name); }
    bool IsInternetReachable() override { return internet; }
    void TrackSection(const char* event, const char* section) override {
        log.push_back(std::string(event) + " " + section);
    }
    // Comes from the real global state machine, not from a field here, so a test must put the
    // state it wants there.
    CGameState* TopState() override { return CStateMachine::GetGlobal().GetCurrentState(); }
    // Hands the pointer over once: the field is null afterwards, and a second call returns null
    // until the test sets it again.
    CMenuBase* MakeLoadingScreen() override { return std::exchange(loadingScreen, nullptr); }
    int64_t ServerTime() override { return now; }
    bool IsSnsLoggedIn(int32_t network) override {
        // Any network other than these two counts as logged out, whatever the flags say.
        return network == kFacebook ? facebook : network == kGameCenter && gameCenter;
    }
    // The identity does not depend on the log-in flags, and any network but Facebook gets the Game
    // Center one.
    std::string SnsUid(int32_t network) override { return network == kFacebook ? "900" : "G900"; }
    std::string SnsCredential(int32_t network) override {
        return network == kFacebook ? "facebook:900" : "gamecenter:G900";
    }
    std::string SnsAccessToken(int32_t) override { return "fb-token"; }
    std::string GameToken() override { return "game-token"; }
    std::string AvatarFolder() override { return avatarFolder; }
    std::string avatarFolder;
    void BeginSocialLogin() override { log.push_back("social log-in"); }
    void ResetOnline() override { log.push_back("online reset"); }
    void ReturnToLoadingScreen() override { log.push_back("return to loading"); }
    void TakeServerCopyAtNextSync() override { log.push_back("take server copy"); }
    int64_t LastFacebookImport() override { return lastImport; }
    void SetLastFacebookImport(int64_t s) override {
        lastImport = s;
        log.push_back("import time " + std::to_string(s));
    }
    int64_t LastGameCenterRead() override { return lastGameCenter; }
    void SetLastGameCenterRead(int64_t s) override {
        lastGameCenter = s;
        log.push_back("game center time " + std::to_string(s));
    }
    size_t GameCenterFriendCount() override { return gameCenterFriends; }
    void ClearGameCenterFriends() override {
        gameCenterFriends = 0;
        log.push_back("game center list cleared");
    }
    // The catalogue: 12 Hyper_Potion (a goods item), 13 Battery (granted by
    // the store), 17 Arena_portoal_key (a goods item), 30 Shard_A (a
    // collection item).
    bool FindItemById(int32_t id, Item* item) override {
        // On a miss the caller's item is left untouched, so only the return value tells whether it
        // was filled.
        for (const Item& known : catalogue) {
            if (known.id == id) {
                *item = known;
                return true;
            }
        }
        return false;
    }
    bool FindItemByName(const std::string& name, Item* item) override {
        for (const Item& known : catalogue) {
            if (known.name == name) {
                *item = known;
                return true;
            }
        }
        return false;
    }
    int32_t FindShopItem(const std::string& key, std::string* serverId) override {
        // serverId is written for the two goods items only; for "Battery" and unknown keys it
        // keeps what the caller had in it.
        if (key == "Hyper_Potion" || key == "Arena_portoal_key") {
            *serverId = key == "Hyper_Potion" ? "s_potion" : "s_key";
            return kGoodsItem;
        }
        return key == "Battery" ? kInventoryItem : kNoShopItem;
    }
    bool IsCollectionEntry(const std::string& key, bool) override { return key == "Shard_A"; }
    Json::Value SaveKeyMap() override { return save; }
    void WriteSaveKeyMap(const Json::Value& keys) override {
        // Replaces the whole save instead of merging, so keys absent from the new value are gone.
        save = keys;
        log.push_back("save written");
    }
    void GrantInventoryItem(const std::string& key, int32_t amount) override {
        // Missing levels are created on the way and a missing amount reads as 0: granting 3 and
        // then 2 of a new key stores 3, then 5.
        save["_inventory"]["items"][key] = save["_inventory"]["items"][key].asInt() + amount;
        log.push_back("grant " + key + " " + std::to_string(amount));
    }
    void SetStoreGoods(const Json::Value&) override { log.push_back("store goods"); }
    void SetStoreInventory(const Json::Value&) override { log.push_back("store inventory"); }
    void UpdateCollectionsFromGoods(const Json::Value&) override { log.push_back("collections"); }
    void SetCoins(int64_t coins) override { log.push_back("coins " + std::to_string(coins)); }
    void SendPushToUser(const std::string& user, int32_t type,
                        const std::string& payload) override {
        log.push_back("push " + user + " " + std::to_string(type) + " " + payload);
    }
    // Reading the flag clears it, so one received gift is reported once.
    bool TakeGiftReceivedFlag() override { return std::exchange(giftReceived, false); }
    void TrackResource(const char* tag) override { log.push_back(std::string("track ") + tag); }

    std::vector<Item> catalogue = {{12, "Hyper_Potion", "ITEM_Hyper_Title"},
                                   {13, "Battery", "ITEM_Battery_Title"},
                                   {17, "Arena_portoal_key", "ITEM_Key_Title"},
                                   {30, "Shard_A", "ITEM_Shard_Title"}};
    Json::Value save = Json::Value(Json::objectValue);
    bool giftReceived = false;

    bool ReplaceBitmap(CSwfMovie*, const std::string& bitmap, const std::string& file) override {
        // Success depends only on the file name being in cachedFiles; the movie is ignored. A
        // failed attempt is logged too, with a suffix.
        const bool found = cachedFiles.count(file) != 0;
        log.push_back("bitmap " + bitmap + " <- " + file + (found ? "" : " (missing)"));
        return found;
    }
};

}  // namespace socialtest

// The mission protocol answered on the device: which missions a chapter
// offers, the booking of a mission's result (chapter XP, cash, items, the
// hero's approval, counters, the chapter advance, the daily goal) and the
// approval reward. It has the shape of a server protocol (short-key JSON
// requests and replies with "retcode" 0) but no request leaves the device:
// `CMission` answers each one from the nine chapter files and the mission
// control file shipped with the game's data, and books what it answers into
// the save game's key section. The quest layer owns the one `CMission`.
//
// Every reply runs inside the call that made the request, on the caller's
// thread; the key section is stored, in one write, after the reply callback
// returns. A request that cannot be answered gets no reply.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// How the protocol reaches the save game's key section without knowing the
// save game: `load` answers the section as one JSON object, `store` replaces
// the section's content with a document and saves it (one atomic write).
// The document is handed over whole: a store that keeps it moves it in.
// A store that keeps the section as a JSON document may give `edit` as well:
// it runs the change once on the section where it is kept, then saves it
// (one atomic write), which spares the copy a load would make of a section
// about to be replaced. Without it a change is a load, the change and a
// store.
struct MissionKeyStore {
    using Change = std::function<void(Json::Value& section)>;
    std::function<Json::Value()> load;
    std::function<void(Json::Value)> store;
    std::function<void(const Change&)> edit{};
};

// Opens a file of the game's data by name: true with its whole content.
using MissionFileReader = std::function<bool(const std::string& name, std::string& bytes)>;

// The day's goal as the daily-quest manager has it: no goal while `count`
// is 0; the item id and random-mission id are 0 when the goal has none.
struct MissionDailyGoal {
    int32_t count = 0;
    int32_t itemId = 0;
    int32_t missionId = 0;
    int32_t progress = 0;
};

// The reply and the user data given with the request.
using MissionReplyCallback = std::function<void(const Json::Value& reply, void* userData)>;

class CMission {
public:
    static constexpr int32_t kOpcodeMissionResult = 21;
    static constexpr int32_t kOpcodeMissionList = 22;
    static constexpr int32_t kChapterCount = 9;
    static constexpr int32_t kCashLimit = 9999999;
    static constexpr int32_t kChapterXpGoal = 1000;
    static constexpr size_t kMaxRequiredIds = 100;
    // A chapter file is data of the game; anything larger is not one.
    static constexpr size_t kMaxFileBytes = 1 << 20;
    static constexpr const char* kControlFileName = "mission_controlling_file.json";

    CMission();
    virtual ~CMission();
    CMission(const CMission&) = delete;
    CMission& operator=(const CMission&) = delete;

    void SetKeyStore(MissionKeyStore store) { mStore = std::move(store); }
    bool HasKeyStore() const { return static_cast<bool>(mStore.load); }
    // Without a reader the files are read from the working folder.
    void SetFileReader(MissionFileReader reader) { mReader = std::move(reader); }
    // The item draws (rand() unless set) and the clock in seconds since
    // 1970-01-01 UTC (time() unless set).
    void SetRandom(std::function<int32_t()> random) { mRandom = std::move(random); }
    bool HasRandom() const { return static_cast<bool>(mRandom); }
    void SetClock(std::function<int64_t()> clock) { mClock = std::move(clock); }
    bool HasClock() const { return static_cast<bool>(mClock); }
    // Told how much of a mission's cash reward the cap took off the stored
    // coins.
    void SetCashTrimmedListener(std::function<void(int64_t lost)> listener) {
        mCashTrimmed = std::move(listener);
    }
    bool HasCashTrimmedListener() const { return static_cast<bool>(mCashTrimmed); }
    void SetDailyGoalSource(std::function<MissionDailyGoal()> source) {
        mDailyGoal = std::move(source);
    }
    // The inventory key under which the store keeps a reward item (its id
    // as the chapter files write it), or "" for an item counted under its id
    // in the game objects ("_go").
    void SetStockKeySource(std::function<std::string(const std::string&)> source) {
        mStockKey = std::move(source);
    }
    bool HasStockKeySource() const { return static_cast<bool>(mStockKey); }

    // Reads "ch0.json" to "ch8.json", then the control file. A file that
    // cannot be opened or does not parse leaves a null document, named in
    // `Errors()`.
    void LoadMissionFiles();
    Json::Value ReadJsonFile(const std::string& name);
    bool HasMissionFiles() const { return mLoaded; }
    const std::vector<std::string>& Errors() const { return mErrors; }
    const Json::Value& Chapter(int32_t chapter) const;
    const Json::Value& Control() const { return mControl; }

    // Takes the request's working copy from the key section.
    virtual void ReloadState();
    // The opcode of the next request: 21 mission result, 22 mission list.
    virtual void SetOpcode(int32_t opcode) { mOpcode = opcode; }
    // Runs one request of the stored opcode. Mission result parameters: "id"
    // (int), "finish" (1 completed, 0 failed), "mission" ("mm", "sm", "prm",
    // "rm"). An opcode other than 21 and 22 is answered with nothing and
    // saves nothing.
    virtual void HandleRequest(const Json::Value& params, const MissionReplyCallback& callback,
                               void* userData);
    virtual void GetApprovalStatus(const MissionReplyCallback& callback, void* userData);
    virtual void ClaimApprovalReward(const MissionReplyCallback& callback, void* userData);
    // Nothing waits on the device, so there is nothing to reset.
    void ResetMissionRequest() {}

    // The approval value of likes and dislikes (0 to 100).
    static int32_t ApprovalValue(int64_t likes, int64_t dislikes);
    // A cash reward with the owned skills' bonuses.
    static int64_t SkillBonus(int64_t reward, const Json::Value& skills);
    // The document without nulls: top-level members, entries of the merged
    // sections and elements of their lists (a list left empty is dropped).
    static Json::Value PruneNulls(const Json::Value& document);

    const Json::Value& WorkingCopy() const { return mWorking; }

protected:
    const MissionKeyStore& KeyStore() const { return mStore; }

private:
    void processRequest();
    Json::Value buildNextMissions(const Json::Value& chapter) const;
    void sendMissionList(const Json::Value& chapter);
    void handleMissionResult(const Json::Value& chapter);
    void bookCompletion(const Json::Value& chapter, const Json::Value& list, int64_t stake,
                        int64_t cashReward, const std::vector<std::string>& dropped);
    void bookItem(const std::string& item, int64_t count);
    void closingSteps(const Json::Value& list);
    void creditDailyGoal();
    void completeRequest(const Json::Value& chapter);
    void sendMissionReply(Json::Value next);
    void storeState();
    void record(const char* section, const char* key, const Json::Value& value);
    void recordTop(const char* key, const Json::Value& value);
    int64_t hoursNow() const;
    // The stored coins plus a reward, capped at kCashLimit; the listener
    // hears what was cut.
    int64_t capCash(int64_t cash, int64_t reward) const;
    int32_t chapterNumber() const;

    MissionKeyStore mStore;
    MissionFileReader mReader;
    std::function<int32_t()> mRandom;
    std::function<int64_t()> mClock;
    std::function<void(int64_t)> mCashTrimmed;
    std::function<MissionDailyGoal()> mDailyGoal;
    std::function<std::string(const std::string&)> mStockKey;
    bool mLoaded = false;
    bool mStoredInRequest = false;
    std::vector<std::string> mErrors;
    std::vector<std::shared_ptr<const Json::Value>> mChapters;
    Json::Value mControl;

    std::shared_ptr<const Json::Value> mChapterDocument;
    Json::Value mWorking;
    Json::Value mPending;
    std::map<std::string, std::string> mRewards;
    int32_t mOpcode = -1;
    int32_t mMissionId = 0;
    int32_t mFinish = -1;
    std::string mKind;
    int64_t mRewardXp = 0;
    int64_t mNextXp = 0;
    bool mItemDropped = false;
    Json::Value mRewardItems;
    MissionReplyCallback mCallback;
    void* mUserData = nullptr;
};

// The game's 84 trophies: their definitions from "TrophyData.bin", the
// progress the game reports, the tiers credited with their coin rewards,
// tips, CRM reports and Game Center unlocks, the three meta trophies that
// count the completion of all others, and the trophies save section's
// body. One instance, made with the other managers at start-up and
// published globally; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}
class MemStream;

// One trophy definition as the table stores it.
class CTrophyRecord {
public:
    virtual ~CTrophyRecord() = default;

    int32_t tier1Threshold = 0;
    int32_t descriptionText = 0;
    int32_t tier3Threshold = 0;
    int32_t hasNumber = 0;
    int32_t nameText = 0;
    int32_t tier1Reward = 0;
    int32_t tier3Reward = 0;
    int32_t tier2Reward = 0;
    int32_t tier2Threshold = 0;
    int32_t group = 0;
    int32_t id = 0;
    int32_t saveAtOnce = 0;
    int32_t unused13 = 0;
    std::string unusedText;
    std::string achievementId;
    int32_t reportToGameCenter = 0;
    int32_t unused17 = 0;
};

class CTrophyManager {
public:
    static constexpr int32_t kTrophyCount = 84;
    static constexpr int32_t kGroupCount = 6;
    static constexpr const char* kFileName = "TrophyData.bin";

    struct Entry {
        int32_t id = 0;
        int32_t progress = 0;
        int32_t group = 0;
        bool tier1 = false;
        bool tier2 = false;
        bool tier3 = false;
        bool singleTier = false;
    };

    CTrophyManager();
    virtual ~CTrophyManager();
    CTrophyManager(const CTrophyManager&) = delete;
    CTrophyManager& operator=(const CTrophyManager&) = delete;
    static CTrophyManager* GetInstance();

    // Reads the table through the game's file system. A missing or damaged
    // file, or a record outside the 84 trophies and 6 groups, is logged;
    // a missing file leaves no trophies, a bad record is skipped.
    void LoadTrophyData();
    // The table from a stream (for the file and for tests).
    void LoadTrophyData(MemStream& stream);

    // The game's report of progress: added to the stored progress with
    // accumulate, else tested as it is (a best result or a total held
    // elsewhere). Ignored until the save section has loaded, before the
    // story (but for 7, 42 and 56) and for an id outside 0..83.
    void AddProgress(int32_t id, int32_t value, bool accumulate);
    void GrantTier1(int32_t id);
    void GrantTier2(int32_t id);
    void GrantTier3(int32_t id);
    // Saves the section when asked to since the last tick.
    void Tick(int32_t ms);

    // The record of the id among the first 84, else the first record; null
    // only without records.
    const CTrophyRecord* FindRecord(int32_t id) const;
    int32_t GetTrophyInGroup(int32_t group, int32_t index) const;
    int32_t GetGroupSize(int32_t group) const;
    bool IsSingleTier(int32_t id) const;
    bool IsTier1Done(int32_t id) const;
    bool IsTier2Done(int32_t id) const;
    bool IsTier3Done(int32_t id) const;
    int32_t GetPoints() const { return mPoints; }
    const Entry& GetEntry(int32_t id) const;
    const std::vector<CTrophyRecord>& GetRecords() const { return mRecords; }

    // The trophies save section's body.
    void WriteSave(MemStream& out) const;
    // False for another version (nothing read, no points) and when the
    // stream ran short (the entries read so far are kept).
    bool ReadSave(MemStream& in, int32_t version);
    void ResetProgress();

    // Another player's trophy points from the levels the server reports
    // ("t1" to "t84", each an array whose first element is the level).
    static int32_t ComputeFriendPoints(const Json::Value& levels,
                                       const CTrophyManager* manager = GetInstance());

    // Where the manager learns that the save section has loaded and how it
    // writes it; the game installs its save's, tests their own. Null
    // functions: loaded, and nothing written.
    struct SaveHooks {
        bool (*loaded)() = nullptr;
        void (*save)() = nullptr;
    };
    static void SetSaveHooks(const SaveHooks& hooks);

private:
    static constexpr int32_t kSaveIntervalMs = 20000;
    bool Reached(int32_t id, int32_t threshold, int32_t value) const;
    void Grant(int32_t id, int32_t tier);
    void DeriveSingleTier(Entry& entry, const CTrophyRecord& record);
    bool Valid(int32_t id) const { return id >= 0 && id < kTrophyCount; }

    std::vector<CTrophyRecord> mRecords;
    std::array<Entry, kTrophyCount> mEntries{};
    std::array<int32_t, kGroupCount> mGroupStart{};
    std::array<int32_t, kGroupCount> mGroupEnd{};
    int32_t mTimeSinceSave = 0;
    int32_t mPoints = 0;
    bool mSaveRequested = false;
};

// Asks the social server manager, through the game-server facade, to unlock
// a Game Center achievement; the completion is called with its user data
// once the request is answered. Without a facade nothing is sent.
void ReportAchievement(const std::string& achievement, void (*completion)(void*), void* userData);

// The quest manager as the object catalogue reads it: quests by name with
// their objectives, the random quests' registered objects, and the manager's
// own values. The quests subsystem fills it (or derives from it); graphs only
// read it through the conditions, and actions change it through the same
// records. Used on the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixed_string.h"
#include "object_services.h"

// Progress and goal of one objective.
struct QuestObjective {
    int32_t counter = 0;
    int32_t targetCount = 0;
    // Taken by the quest and not yet finished.
    uint8_t open = 0;

    bool IsComplete() const { return counter >= targetCount; }
};

// What a street mission keeps of its own that the graphs read and write:
// its start place, its dialogue variant and the number its texts show, its
// definition's flag, the ids its set-up spawned and its object codes. The
// street missions' class answers it; other quests have none.
class IStreetMission {
public:
    virtual int32_t StartPlace() const = 0;
    virtual int32_t DialogueVariant() const = 0;
    // Replaces "[N]" in the quest's texts.
    virtual int32_t QuestNumber() const = 0;
    virtual bool DefinitionFlag() const = 0;
    virtual const std::vector<int32_t>& SpawnedIds() const = 0;
    // -1 when the code is not recorded.
    virtual int32_t GetObjectCode(int32_t code) const = 0;
    virtual void SetObjectCode(int32_t code, int32_t objectId) = 0;
    virtual void ClearObjectCodes() = 0;

protected:
    ~IStreetMission() = default;
};

// One quest (or random quest) as the catalogue reads it.
struct QuestState {
    QuestState() = default;
    QuestState(const QuestState&) = default;
    QuestState(QuestState&&) = default;
    QuestState& operator=(const QuestState&) = default;
    QuestState& operator=(QuestState&&) = default;
    virtual ~QuestState() = default;

    // The street mission's own state; none for any other quest.
    virtual IStreetMission* StreetMission() { return nullptr; }
    virtual const IStreetMission* StreetMission() const { return nullptr; }

    std::string name;
    bool isRandom = false;
    bool started = false;
    bool running = false;
    int32_t targetId = -1;
    // Talk range and chase distances of the quest ("TalkDis",
    // "LennoxHaleChaseMinDis", "LennoxHaleChaseMaxDis").
    float talkDistance = 0.0f;
    float chaseMinDistance = 0.0f;
    float chaseMaxDistance = 0.0f;
    int32_t failCount = 0;
    uint8_t questFlagA = 0;
    uint8_t questFlagB = 0;
    int32_t questGroupValue = 0;
    uint32_t stateBits = 0;
    std::map<std::string, QuestObjective> objectives;
    // Objective names of the current objective group, in order.
    std::vector<std::string> currentGroup;
    // The done flags of the objects of the quest's group list.
    std::vector<uint8_t> groupObjectsDone;
    // The target is placed: the spot object below is where it is.
    bool targetPlaced = false;
    int32_t spotObjectId = -1;

    // What the graphs' actions set and read beside the above.
    int32_t kind = 0;
    // Milliseconds; below 1 when the quest has none.
    int32_t timeLimit = 0;
    // The counter the HUD's counter panel shows while the quest runs.
    int32_t counter = 0;
    // The HUD control index the quest's graphs select; 0 for none.
    int32_t hudControl = 0;
    // While set, each update's time adds to the quest's elapsed total.
    uint8_t timerRunning = 0;
    // Bit sets whose changes mark the manager's state changed.
    int32_t markBits = 0;
    int32_t pendingBits = 0;
    int32_t promptValues[2] = {0, 0};
    FixedString targetTag;
    std::vector<int32_t> linkedObjects;
    int32_t linkedIndex = 0;
    // The ids of the objects the quest spawned or registered.
    std::vector<int32_t> objects;
    // The object references of the quest's group list, in order.
    std::vector<int32_t> groupObjects;
    int32_t destinationObjectId = -1;
    // The quest's steps in order: a step is active while the objective of
    // its name is open, and an active step may forbid the hero's dock moves.
    struct Step {
        std::string name;
        bool dockAllowed = true;
    };
    std::vector<Step> steps;
    bool IsStepActive(const std::string& step) const { return IsObjectiveOpen(step); }
    // Abilities of the hero the quest forbids or forces while it runs.
    uint32_t forbiddenAbilities = 0;
    uint32_t forcedAbilities = 0;

    // Requests the graphs leave for the quest's update: a begin (run once,
    // then handled), a reset, a refresh of the spawned objects.
    uint8_t beginRequested = 0;
    uint8_t beginHandled = 0;
    uint8_t resetRequested = 0;
    uint8_t beginOption = 0;
    uint8_t objectsRefreshRequested = 0;
    // A random quest that keeps alive does not fail.
    uint8_t keepAlive = 0;
    // A command (1 reset, 2 unload, 3 end) run when the delay, counted down
    // once per update while above 0, reaches 0; -1 when none is counting.
    int32_t pendingCommand = 0;
    int32_t commandDelay = -1;
    int32_t hudValue = 0;
    FixedString nextQuestName;
    int32_t localValue = 0;
    int32_t runningCounters[3] = {0, 0, 0};
    // The rings of the quest's ring course in course order (action 155).
    std::vector<int32_t> ringCourse;

    // A street mission's object code of that index; -1 when none is
    // recorded or the quest is no street mission.
    int32_t GetLocalObjectId(int32_t index) const;
    // Null when the quest has no objective of that name.
    const QuestObjective* GetObjective(const std::string& objective) const;
    bool IsObjectiveOpen(const std::string& objective) const;
    // Every object of the group list is done (also when it is empty).
    bool AreAllGroupObjectsDone() const;
    // Every ring of the course is passed (also when there is none).
    bool AreAllRingsPassed(const std::function<bool(int32_t)>& passed) const;
    // The ring may be flown now: it is not on the course, or every ring
    // before it is passed; no ring is current on an empty course.
    bool IsCurrentRouteObject(int32_t ringId, const std::function<bool(int32_t)>& passed) const;
};

// Whether the object of that id is a ring its hero has passed; the game
// installs the test (the rings live above the quests). Without one no ring
// counts as passed.
void SetRingPassedTest(std::function<bool(int32_t)> test);
bool IsRingPassed(int32_t objectId);

class CQuestService : public IObjectQuests {
public:
    ~CQuestService() override = default;

    // The quest of that name, none without creating it.
    virtual QuestState* FindQuest(const std::string& name);
    // The quest of that name; an empty one is added when missing.
    virtual QuestState* GetQuest(const std::string& name);
    // The first running quest, or none.
    virtual QuestState* GetRunningQuest();
    virtual bool IsAnyQuestRunning();
    // The or of the state bits of all running quests.
    virtual uint32_t GetRunningQuestBits();
    // The or of the forbidden and of the forced ability masks of all
    // running quests; false (both 0) while no quest runs.
    virtual bool GetAbilityMasks(uint32_t& forbidden, uint32_t& forced);
    // A story chapter is running.
    bool HasChapter() const { return chapter != 0; }
    bool IsRandomQuest(const std::string& name) const override;
    // The quest's target object id; -1 without the quest.
    int32_t GetQuestTargetId(const std::string& name) const override;
    int32_t GetLocalObjectId(const std::string& name, int32_t localIndex) const override;
    // Appends the id to the quest's objects; nothing without the quest.
    void AddQuestObject(const std::string& name, int32_t objectId) override;
    void SetCarriedObject(bool carried, int32_t objectId) override {
        carriedObject = carried;
        carriedObjectId = objectId;
    }

    // Not empty and not "NoneQuest" / "NoneCondition".
    static bool IsQuestNameSet(const std::string& name);
    static bool IsObjectiveNameSet(const std::string& name);

    std::map<std::string, QuestState> quests;
    // The story chapter, 0 before the story starts.
    int32_t chapter = 0;
    // The story mission the player is on; the hero's super attack needs
    // more hits the further the story is.
    int32_t missionIndex = 0;
    int32_t qmValueA = 0;
    int32_t qmValueB = 0;
    int32_t qmValueC = 0;
    uint8_t qmFlagA = 0;
    uint8_t qmFlagB = 0;
    uint8_t qmFlagC = 0;
    // The quest name the manager offers for talking.
    std::string talkQuestName;
    // The hero's quest-offer list: quest names, first entry first.
    std::vector<std::string> heroQuestOffers;
    // Object ids graphs collect (kept sorted when they ask for it) and the
    // animation names their objects play by index.
    std::vector<int32_t> extraObjects;
    std::vector<std::string> animationNames;
    // Counts `count` uses of a consumable of effect kind `kind` (named
    // `name`); kind -1 is no consumable and counts nowhere here. The game's
    // catalogue also hands the use to the quest manager's item counters.
    virtual void AddItemUse(int32_t kind, int32_t count, const std::string& /*name*/) {
        if (kind != -1) {
            itemUseCounts[kind] += count;
        }
    }
    // Uses of consumables by effect kind.
    std::map<int32_t, int64_t> itemUseCounts;
    // The carried-object flag and id the quest flow reads.
    bool carriedObject = false;
    // While set the hero may not run on or attach to walls.
    bool wallMoveLocked = false;
    int32_t carriedObjectId = -1;
    // Raised when the hero enters a fight against an enemy; the best count
    // of a fight and the coins the hero's combos paid.
    bool fightFlag = false;
    int32_t bestFightCount = 0;
    int64_t fightCoinCounter = 0;
    // The photo mode has been unlocked by the story.
    bool photoUnlocked = false;
    // The score trigger spawns the camp-wave quest giver only while its
    // spawn count is below this limit.
    int32_t campWaveLimit = 1;

private:
    const QuestState* FindQuestConst(const std::string& name) const;
};

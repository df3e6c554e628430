// One random street mission (`CRandomQuest`): a quest whose definition is a
// record of "RandomQuestConStructConfig.bin" rather than a level's class
// record, with up to three objective kinds, candidate start places and the
// state its generator and set-ups keep between offer and end. The quest
// manager owns it among its quests; the generator only names it.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fixed_string.h"
#include "quest.h"

class CRandomQuestGenerator;
class MemStream;

namespace random_quests {
constexpr const char* kDefinitions = "RandomQuestConStructConfig.bin";
// Fourteen texts (their lengths) and twelve ints: the fewest bytes a record
// can take, so that a count the file cannot hold is refused before reading.
constexpr uint64_t kLeastRecordBytes = 26 * 4;
constexpr int32_t kDespawnDistance = 5000;
constexpr int32_t kQuestKind = 3;
}  // namespace random_quests

// One definition record, in file order.
struct RandomQuestRecord {
    std::array<std::string, 3> objectiveNames;
    int32_t objectiveCount = 0;
    std::string text3;
    int32_t countdownStart = 0;
    int32_t flag = 0;
    int32_t countParameter = 0;
    std::string failureTextId;
    std::string targetLabel;
    int32_t timeLimit = 0;
    int32_t secondCountParameter = 0;
    std::string places;
    std::string secondaryIds;
    std::string questName;
    int32_t markerValue = 0;
    int32_t kindNumber = 0;
    int32_t spareValue = 0;
    std::string prerequisite;
    std::array<int32_t, 3> reserved{};
    std::string textSection;
    std::string finishTextId;
    std::string text2;
    std::string levelName;

    // False when the stream ran out inside the record.
    bool Read(MemStream& in);
};

// The ids of a comma-separated list read piece by piece with atoi; the first
// piece that reads as 0 ends it.
std::vector<int32_t> ParseIdList(const std::string& text);

// One line of a start dialogue from its text id (a row of "strID" between
// the dialogue's Start and End rows): the id without its first
// `sectionLength + 1` characters, and the show and pause times of its last
// two "_" pieces. False when the id is too short or those pieces are no
// numbers: such a row gives no line.
struct DialogueLine {
    std::string textId;
    int32_t showMs = 0;
    int32_t pauseMs = 0;
};
bool ParseDialogueLineId(const std::string& rowId, size_t sectionLength, DialogueLine& line);

// The kind number is the base's `kindNumber` (-1 until the record sets it)
// and the time limit the catalogue's `timeLimit`.
class CRandomQuest : public CQuest, public IStreetMission {
public:
    explicit CRandomQuest(CRandomQuestGenerator* generator = nullptr);
    ~CRandomQuest() override;

    // The CQuest part, the objectives and the lists from the record.
    void InitFromRecord(const RandomQuestRecord& record);

    void Update(int32_t dt) override;
    void Reset() override;
    // Traces the step, then the quest's own bookkeeping.
    void OnObjectiveChanged(CQuestObjective* objective) override;
    void Complete() override;
    void Fail() override;
    bool IsRandom() const override { return true; }
    IStreetMission* StreetMission() override { return this; }
    const IStreetMission* StreetMission() const override { return this; }
    int32_t StartPlace() const override { return startPlace; }
    int32_t DialogueVariant() const override { return dialogueVariant; }
    int32_t QuestNumber() const override { return questNumber; }
    bool DefinitionFlag() const override { return definitionFlag; }
    const std::vector<int32_t>& SpawnedIds() const override { return spawnedIds; }

    // Appends a candidate place; the generator enters it as free.
    void AddPlace(int32_t placeId);
    // Runs the set-up of the objective's kind name; an unknown name sets
    // nothing up. Answers the set-up's index in the kind table, -1 none.
    int32_t SetUpObjective(CQuestObjective& objective);
    // Reports the objectives their set-up left with nothing to do (a target
    // of 0, complete at once), after every objective is set up: without a
    // report nothing would ever move the quest on from them.
    void ReportEmptyObjectives();
    // The index of a kind name in the set-up table (names compared in
    // order), -1 when it is none of them.
    static int32_t SetUpIndex(const std::string& kindName);
    // Removes the spawned objects and gives the quest back to the pool
    // (a withdrawal while another quest runs).
    void UnloadObjects();
    // Turns every spawned object toward the hero in the ground plane.
    void FaceSpawnedObjectsToHero();
    // The start dialogue of `variants` variants of the objective kind.
    void PlayStartDialogue(int32_t variants, const std::string& objectiveName);

    // Object codes of the set-up's special objects (12004 the car, ...).
    void SetObjectCode(int32_t code, int32_t objectId) override { objectCodes[code] = objectId; }
    int32_t GetObjectCode(int32_t code) const override;
    void ClearObjectCodes() override { objectCodes.clear(); }
    // Drops the spawned ids whose objects are gone or dead, keeping order.
    void RemoveDeadEnemies();
    // Steers the "DefeatEnemy" enemies around their civilian, and every
    // enemy at the hero once one is hit.
    void UpdateDefeatEnemy();

    // --- The graphs' random-quest actions (random_quest_actions.cpp) ---
    // Actions 506 to 539 with their first two numbers; false for an id that
    // is none of them.
    bool ExecuteRandomAction(int32_t actionId, int32_t p1, int32_t p2);
    // Condition 403: the hero nearer the destination than `distance`.
    bool IsDestinationNear(int32_t distance) const;
    void StartSpotThief(int32_t halfSize, int32_t radius);
    void PlaceThiefSearchArea(int32_t halfSize, int32_t radius, float x, float y, float z);
    void PlaceHospitalMarker();
    void StartCarryToHospital3();
    void MarkSpottedThief();
    // Action 510: a waiting group behind the hero, 500 units back or where
    // a wall stops the look back.
    void StartAmbushBehindHero();

    // --- The set-ups' shared steps (random_quest_setups.cpp) ---
    bool StartPlacePosition(float& x, float& y, float& z) const;
    void LoadNpcTemplateTypes(const std::string& objective);
    std::vector<int32_t> LoadEnemyTemplateTypes() const;
    std::vector<int32_t> LoadCampEnemyGroup(int32_t groupIndex, int32_t random) const;
    // Answers the camp's count (0 when it has no spacing or no usable type).
    int32_t SpawnCampEnemies(const std::string& objective, bool leader, float cx, float cy,
                             float cz, int32_t groupIndex, int32_t random);
    // `mode`: the pick mode in the low byte, the counts flag in the next.
    void SpawnTemplateGroup(const std::string& objective, float cx, float cy, float cz,
                            int32_t count, bool facePlayer, bool makeTarget, bool enabled,
                            bool setCount, int32_t mode);
    int32_t SpawnQuestNpc(const std::string& objective, float x, float y, float z, bool enabled);
    void SpawnQuestMarker(const std::string& objective, float x, float y, float z, int32_t type);
    // The hero's 3D distance to the object; -1 when either is missing.
    double HeroDistance(int32_t objectId) const;
    // Of the object (0: the start place), in whole thousands.
    int32_t GetDistanceValue(int32_t objectId) const;
    int32_t PickFarPoint();
    int32_t PickNearHalfPoint(const std::vector<int32_t>& candidates);
    void SpawnDestinationMarker(const std::string& objective);
    // The destination from "FinishPoint_<start place>"; false when missing.
    bool LoadFinishPoint(const std::string& objective);
    void SetUpGangWar(const std::string& objective, float sx, float sy, float sz);
    // "level_01_<name>_<start place>" becomes the level and is loaded, its
    // objects activated unless `activate` is false.
    void LoadSetUpLevel(const std::string& levelQuestName, bool activate = true);

    int32_t startPlace = -1;
    int32_t destinationId = -1;
    int32_t activeMaxRadius = 0;
    int32_t countParameter = 0;
    int32_t secondCountParameter = 0;
    int32_t markerValue = 0;
    bool definitionFlag = false;
    FixedString defaultTargetLabel;
    std::vector<int32_t> candidatePlaces;
    std::vector<int32_t> secondaryIds;
    std::vector<std::string> objectiveNames;
    std::vector<std::string> conditionTexts;
    std::vector<int32_t> spawnedIds;
    int32_t npcId = -1;
    std::vector<int32_t> npcTemplateTypes;
    bool gangWar = false;
    bool cityFire = false;
    bool announced = false;
    bool unlockReported = false;
    bool allDefeated = false;
    int32_t timeLimitCorrection = 0;
    int32_t dialogueVariant = 1;
    // The texts' "[N]": the dialogue variant last played.
    int32_t questNumber = 1;
    int32_t searchMarkerId = 0;
    int32_t sentryCount = 0;
    std::string levelName;
    std::map<int32_t, int32_t> objectCodes;

private:
    void createObjectives(const RandomQuestRecord& record);
    void endBookkeeping();
    void runSetUp(int32_t index, const std::string& objective);
    void setTargetCount(const std::string& objective, int32_t count);

    CRandomQuestGenerator* mGenerator;
    bool mSetUpEmpty = false;
    std::vector<std::string> mEmptyObjectives;
};

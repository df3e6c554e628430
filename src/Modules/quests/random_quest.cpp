/*
 * Takes one random street mission from its binary record to its end. A record read from the stream
 * becomes a CLevelQuestRecord for the base quest's Setup, and the objectives Setup made are then
 * filled from their condition records. While the quest runs, Update prunes the list of spawned ids
 * before the enemies are steered, and the facing code walks the same list. Complete and Fail both
 * pass through endBookkeeping, which needs the start place, so that place may be given up only
 * afterwards. The generator can be null; its bookkeeping, traces and world calls are then left
 * out.
 */
#include "random_quest.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game_random.h"
#include "mem_stream.h"
#include "mission_tables.h"
#include "mission_world.h"
#include "quest_manager.h"
#include "random_quest_generator.h"
#include "settings_manager.h"

namespace {

constexpr const char* kRandomConfig = "RandomQuestConfig";
// The group is looked up by this exact spelling, so it has to stay in step with the
// configuration's own key.
constexpr const char* kRandomGroup = "RamdonQuest";

// The set-up of each objective kind, compared in this order.
constexpr const char* kSetUpNames[] = {"DefeatEnemy",
                                       "DefeatCampEnemy",
                                       "DefeatCampEnemyTalk",
                                       "GangWar",
                                       "DefeatGroupCampEnemy",
                                       "Robbery",
                                       "Aid",
                                       "ChaseVehicle",
                                       "StealCar",
                                       "LimitAid",
                                       "CityFire",
                                       "Lighting",
                                       "HelpHelicopter",
                                       "DisarmBomb",
                                       "SpotThief",
                                       "AutoGraph",
                                       "AutoGraph2",
                                       "CarryToHospital3",
                                       "SniperAttack2",
                                       "CarryToHospital2",
                                       "ChaseVehicleAndDefeatEnemy"};

// Takes plain digits only: no sign, no blanks. Ten characters at most keep the sum far inside 64
// bits, so the range check can wait until the end; "2147483647" passes and "2147483648" is
// refused. On false, `value` keeps what it had.
bool ParseWholeInt(const std::string& text, int32_t& value) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    int64_t sum = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        sum = sum * 10 + (c - '0');
    }
    if (sum > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(sum);
    return true;
}

}  // namespace

// The order of these reads is the file format, and moving one shifts every field after it. The
// stream is asked about failure once, at the end, so a false answer can leave the record partly
// filled and its fields should not be used.
bool RandomQuestRecord::Read(MemStream& in) {
    for (std::string& name : objectiveNames) {
        name = in.ReadLengthString();
    }
    // Taken as it stands, without a range check; InitFromRecord decides whether the count can be
    // used.
    objectiveCount = in.ReadInt32();
    text3 = in.ReadLengthString();
    countdownStart = in.ReadInt32();
    flag = in.ReadInt32();
    countParameter = in.ReadInt32();
    failureTextId = in.ReadLengthString();
    targetLabel = in.ReadLengthString();
    timeLimit = in.ReadInt32();
    secondCountParameter = in.ReadInt32();
    places = in.ReadLengthString();
    secondaryIds = in.ReadLengthString();
    questName = in.ReadLengthString();
    markerValue = in.ReadInt32();
    kindNumber = in.ReadInt32();
    spareValue = in.ReadInt32();
    prerequisite = in.ReadLengthString();
    for (int32_t& value : reserved) {
        value = in.ReadInt32();
    }
    textSection = in.ReadLengthString();
    finishTextId = in.ReadLengthString();
    text2 = in.ReadLengthString();
    levelName = in.ReadLengthString();
    return !in.Failed();
}

// "12,7,0,9" gives 12 and 7. An empty text yields a single empty piece, which reads as 0, and so
// an empty list. Duplicates are kept.
std::vector<int32_t> ParseIdList(const std::string& text) {
    std::vector<int32_t> ids;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // atoi's reading without its overflow: a piece is the digits after
        // an optional sign and leading blanks, clamped to 32 bits.
        const std::string piece = text.substr(start, end - start);
        const long long value = std::strtoll(piece.c_str(), nullptr, 10);
        const int32_t id = value > INT32_MAX   ? INT32_MAX
                           : value < INT32_MIN ? INT32_MIN
                                               : static_cast<int32_t>(value);
        // A blank or non-numeric piece reads as 0 as well and ends the list just like a written 0:
        // "12,x,9" gives only 12.
        if (id == 0) {
            break;
        }
        ids.push_back(id);
        // After the last piece `end` is the text's size, so `start` lands one past it and the loop
        // stops. With a trailing comma, as in "5,", `start` equals the size and one more empty
        // piece is read, which ends the list.
        start = end + 1;
    }
    return ids;
}

// With a section length of 3, "SEC_line_1500_200" leaves "line_1500_200": 1500 ms to show and 200
// ms of pause. The text id keeps both numbers, since the whole remainder is the id.
bool ParseDialogueLineId(const std::string& rowId, size_t sectionLength, DialogueLine& line) {
    // Keeps the substr below in range: an id just one character longer than the section gives an
    // empty remainder, which then fails for want of a "_".
    if (sectionLength >= rowId.size()) {
        return false;
    }
    const std::string rest = rowId.substr(sectionLength + 1);
    const size_t last = rest.rfind('_');
    // A "_" at position 0 has to be turned away here, because `last - 1` would wrap around and the
    // second search would cover the whole text again.
    if (last == std::string::npos || last == 0) {
        return false;
    }
    const size_t before = rest.rfind('_', last - 1);
    if (before == std::string::npos) {
        return false;
    }
    // Both times are parsed into locals first, so the caller's line stays untouched unless both
    // pieces are numbers.
    int32_t show = 0;
    int32_t pause = 0;
    if (!ParseWholeInt(rest.substr(before + 1, last - before - 1), show) ||
        !ParseWholeInt(rest.substr(last + 1), pause)) {
        return false;
    }
    line.textId = rest;
    line.showMs = show;
    line.pauseMs = pause;
    return true;
}

// The correction is kept multiplied by 1000, so a setting of 30 becomes 30000. It is read here,
// which means the settings have to be available before a quest is constructed.
CRandomQuest::CRandomQuest(CRandomQuestGenerator* generator) : mGenerator(generator) {
    kindNumber = -1;
    isRandom = true;
    timeLimitCorrection =
        RequiredSettingInt(kRandomConfig, kRandomGroup, "LimitTimeCorrectionValue") * 1000;
}

CRandomQuest::~CRandomQuest() = default;

// The record's `places` and `secondaryIds` are not taken over here; candidate places enter through
// AddPlace.
void CRandomQuest::InitFromRecord(const RandomQuestRecord& record) {
    activeMaxRadius = RequiredSettingInt(kRandomConfig, kRandomGroup, "QuestActiveMaxRadius");
    // The CQuest part through the definition record every quest is made of.
    CLevelQuestRecord definition;
    definition.name = record.questName;
    definition.textSection = record.textSection;
    definition.texts = {record.text2, record.text3, std::string()};
    definition.failureTextId = record.failureTextId;
    definition.finishTextId = record.finishTextId;
    definition.countdownStart = record.countdownStart;
    definition.despawnDistance = random_quests::kDespawnDistance;
    definition.spareValue = record.spareValue;
    definition.kind = random_quests::kQuestKind;
    if (!record.prerequisite.empty()) {
        definition.prerequisites.push_back(record.prerequisite);
    }
    objectiveNames.clear();
    const int32_t count = record.objectiveCount;
    // The record's name array has three slots, so this range also guards the index below. A count
    // of 0 or 4 leaves the quest without objectives instead of cutting the count down.
    if (count >= 1 && count <= 3) {
        for (int32_t i = 0; i < count; ++i) {
            objectiveNames.push_back(record.objectiveNames[static_cast<size_t>(i)]);
            CLevelQuestEntry entry;
            entry.objectiveName = objectiveNames.back();
            definition.objectives.push_back(entry);
        }
    }
    // Has to come before createObjectives, which walks the objectives made here and would
    // otherwise find none of this record's.
    Setup(definition);
    kind = random_quests::kQuestKind;
    // The graphs read the definition's flag as the random-quest flag.
    definitionFlag = record.flag != 0;
    countParameter = record.countParameter;
    secondCountParameter = record.secondCountParameter;
    markerValue = record.markerValue;
    kindNumber = record.kindNumber;
    timeLimit = record.timeLimit;
    defaultTargetLabel = FixedString(record.targetLabel);
    createObjectives(record);
    levelName = record.levelName;
}

// The texts are appended in the order of Objectives(), not of `objectiveNames`. With one name
// given twice among three there are two objectives and two texts, so the lists must not be indexed
// alike.
void CRandomQuest::createObjectives(const RandomQuestRecord& /*record*/) {
    conditionTexts.clear();
    gangWar = false;
    cityFire = false;
    // The set-up made one objective per name (a later namesake replacing
    // the earlier in the name map); each takes its condition record.
    for (const std::unique_ptr<CQuestObjective>& objective : Objectives()) {
        const std::string kindName = objective->name.c_str();
        std::string text;
        LoadRandomQuestConditions(*objective, kindName, text);
        // The condition record may rename nothing: it is filed by this name.
        objective->name = FixedString(kindName);
        // Progress is set to zero after the condition record is loaded, so nothing the load put
        // there counts as progress.
        objective->SetCount(0);
        conditionTexts.push_back(text);
        if (kindName == "GangWar") {
            gangWar = true;
        } else if (kindName == "CityFire") {
            cityFire = true;
        }
        // The state filed under the name copies the target count, so this has to follow the load
        // that may set it.
        QuestObjective& state = objectives[kindName];
        state.targetCount = objective->targetCount;
    }
}

// Places are kept in the order of the calls, and a place added twice is listed twice.
void CRandomQuest::AddPlace(int32_t placeId) {
    candidatePlaces.push_back(placeId);
    if (mGenerator != nullptr) {
        mGenerator->AddPlace(placeId);
    }
}

// A name's position in the table is the number runSetUp receives, so entries cannot be reordered
// without changing what each number sets up; "Robbery" gives 5. Whole names are compared, so
// "AutoGraph" does not match "AutoGraph2".
int32_t CRandomQuest::SetUpIndex(const std::string& kindName) {
    for (size_t i = 0; i < std::size(kSetUpNames); ++i) {
        if (kindName == kSetUpNames[i]) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Without a generator the index is still answered, but no set-up runs; a result of 0 or more alone
// does not prove that anything was set up.
int32_t CRandomQuest::SetUpObjective(CQuestObjective& objective) {
    const int32_t index = SetUpIndex(objective.name.c_str());
    if (mGenerator != nullptr) {
        mGenerator->Trace("[random] set up %s %s (%d)", name.c_str(),
                          objective.name.c_str().c_str(), index);
        if (index >= 0) {
            // Cleared before each set-up and read back right after it, so one objective's empty
            // result cannot be charged to the next.
            mSetUpEmpty = false;
            runSetUp(index, objective.name.c_str());
            if (mSetUpEmpty) {
                mEmptyObjectives.push_back(objective.name.c_str());
            }
        }
    }
    return index;
}

void CRandomQuest::ReportEmptyObjectives() {
    std::vector<std::string> names;
    // The list is emptied before the first report, as a report may move the quest on and change
    // it; the loop then walks a copy nobody else touches. Each objective is looked up again by
    // name, and one no longer there is passed over.
    names.swap(mEmptyObjectives);
    for (const std::string& objective : names) {
        if (CQuestObjective* owned = GetObjective(FixedString(objective))) {
            if (mGenerator != nullptr) {
                mGenerator->Trace("[random] %s: %s has nothing to do", name.c_str(),
                                  objective.c_str());
            }
            OnObjectiveChanged(owned);
        }
    }
}

int32_t CRandomQuest::GetObjectCode(int32_t code) const {
    auto found = objectCodes.find(code);
    return found != objectCodes.end() ? found->second : -1;
}

// Without a manager or a world no object counts as existing, so the list ends up empty. Without a
// generator nothing can be asked about death, and existence alone decides.
void CRandomQuest::RemoveDeadEnemies() {
    CQuestManager* manager = CQuestManager::GetInstance();
    IQuestWorld* world = manager != nullptr ? manager->World() : nullptr;
    std::vector<int32_t> kept;
    kept.reserve(spawnedIds.size());
    for (int32_t id : spawnedIds) {
        const bool exists =
            world != nullptr && (world->ObjectTraits(id) & IQuestWorld::kObjectExists) != 0;
        const bool dead = mGenerator != nullptr && mGenerator->World().IsObjectDead(id);
        if (exists && !dead) {
            kept.push_back(id);
        } else if (mGenerator != nullptr) {
            mGenerator->Trace("[random] %s: %d %s", name.c_str(), id,
                              exists ? "is down" : "has left the world");
        }
    }
    spawnedIds = std::move(kept);
}

void CRandomQuest::Update(int32_t dt) {
    // Tested before the pruning, so the update that drops the last enemy still reaches
    // UpdateDefeatEnemy once, with an empty list. Pruning goes first so that only ids still
    // standing are steered.
    if (!spawnedIds.empty()) {
        RemoveDeadEnemies();
        UpdateDefeatEnemy();
    }
    CQuestManager* manager = CQuestManager::GetInstance();
    // The flag is raised before the report and Reset here leaves it alone, so a quest object does
    // not report twice when it is played again.
    if (!unlockReported && manager != nullptr && manager->AreAllQuestsFinished(*this)) {
        unlockReported = true;
        if (mGenerator != nullptr) {
            mGenerator->World().TrackUnlockMission(name);
        }
    }
    CQuest::Update(dt);
}

// A null objective gets no trace but is still handed on to the base.
void CRandomQuest::OnObjectiveChanged(CQuestObjective* objective) {
    if (objective != nullptr && mGenerator != nullptr) {
        const std::string step = objective->name.c_str();
        mGenerator->Trace("[random] %s: %s %d of %d", name.c_str(), step.c_str(),
                          objective->GetCount(), objective->targetCount);
    }
    CQuest::OnObjectiveChanged(objective);
}

void CRandomQuest::Reset() {
    spawnedIds.clear();
    CQuest::Reset();
}

// A withdrawal, not an ending: unlike endBookkeeping it neither marks the start place as used nor
// clears the offers, and no completion is counted.
void CRandomQuest::UnloadObjects() {
    if (mGenerator != nullptr) {
        mGenerator->RemoveActiveRandomQuest(name);
    }
    // The spawned ids are among the quest's objects, which go together.
    spawnedIds.clear();
    ClearSpawnedObjects();
    SetInProgress(false);
    announced = false;
    if (CQuestManager* manager = CQuestManager::GetInstance()) {
        manager->RemoveActiveQuest(*this);
    }
}

// Shared by success and failure. It reads `startPlace`, so callers must run it before they reset
// that field, or the wrong place would be marked as used.
void CRandomQuest::endBookkeeping() {
    spawnedIds.clear();
    if (mGenerator == nullptr) {
        announced = false;
        return;
    }
    mGenerator->RemoveActiveRandomQuest(name);
    mGenerator->offerList.clear();
    mGenerator->MarkPlaceUsed(startPlace);
    announced = false;
}

namespace {
// The camp wave's colours and tone come back over this time.
constexpr int32_t kCampScreenRestoreMs = 3000;
}  // namespace

void CRandomQuest::Complete() {
    if (kindNumber == 8) {
        // The camp wave's screen: colours and compose back over three
        // seconds, the search circle and the kill counter hidden, the
        // traffic let go again.
        CQuestManager* manager = CQuestManager::GetInstance();
        if (manager != nullptr) {
            IMissionWorld& mission = manager->MissionWorld();
            mission.RestoreScreenTimed(kCampScreenRestoreMs);
            if (mGenerator != nullptr) {
                mGenerator->World().HideSearchArea();
                mGenerator->World().HideKillCounter();
            }
            mission.HideMissionWidgets();
            mission.TrafficRequest(1, 0);
            mission.TrafficRequest(0, 1);
        }
    }
    endBookkeeping();
    if (mGenerator != nullptr) {
        // A negative gate stays as it is, and so does the gate when kind 3 completes: at 2, a
        // completed kind 5 makes it 3; at -1 it remains -1.
        if (mGenerator->specialGate >= 0 && kindNumber != 3) {
            ++mGenerator->specialGate;
        }
        if (kindNumber == 17 || kindNumber == 3) {
            mGenerator->specialQuest.clear();
        }
        mGenerator->lastPlace = startPlace;
        mGenerator->lastKindNumber = kindNumber;
        mGenerator->CountCompleted();
        mGenerator->Trace("[random] success %s at %d", name.c_str(), startPlace);
    }
    allDefeated = false;
    // Reset only now, since the bookkeeping, `lastPlace` and the trace above all need the real
    // place.
    startPlace = -1;
    CQuest::Finish();
}

// The start place is marked as used as on success, but the gate, the last place, the last kind and
// the completed count stay unchanged. `startPlace` also keeps its value here.
void CRandomQuest::Fail() {
    running = false;
    endBookkeeping();
    if (mGenerator != nullptr) {
        if (kindNumber == 17 || kindNumber == 3) {
            mGenerator->specialQuest.clear();
        }
        mGenerator->Trace("[random] failure %s at %d", name.c_str(), startPlace);
    }
    CQuest::Fail();
}

void CRandomQuest::FaceSpawnedObjectsToHero() {
    CQuestManager* manager = CQuestManager::GetInstance();
    IQuestWorld* world = manager != nullptr ? manager->World() : nullptr;
    if (world == nullptr || mGenerator == nullptr) {
        return;
    }
    float hx = 0, hy = 0, hz = 0;
    if (!world->HeroPosition(hx, hy, hz)) {
        return;
    }
    for (int32_t id : spawnedIds) {
        float x = 0, y = 0, z = 0;
        // An object without a position is skipped, and the others still turn.
        if (!world->ObjectPosition(id, x, y, z)) {
            continue;
        }
        // Normalised in 3D first, then flattened: a hero far above leaves a
        // short forward vector, as the object's own facing expects.
        const float dx = hx - x;
        const float dy = hy - y;
        const float dz = hz - z;
        // With the hero 300 along x and 400 above, the length is 500 and the facing becomes (0.6,
        // 0) rather than (1, 0).
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // An object exactly at the hero's position has no direction; it keeps its facing and the
        // division by zero is avoided.
        if (length <= 0.0f) {
            continue;
        }
        mGenerator->World().SetObjectFacing(id, dx / length, dy / length);
    }
}

void CRandomQuest::PlayStartDialogue(int32_t variants, const std::string& objectiveName) {
    // Kinds 4, 8 and 11 play no start dialogue; for them `questNumber` also keeps its earlier
    // value.
    if (variants <= 0 || kindNumber == 4 || kindNumber == 8 || kindNumber == 11 ||
        mGenerator == nullptr) {
        return;
    }
    // A new variant is drawn only when the count falls below the kept one,
    // so a quest of several variants keeps playing its first.
    if (variants < dialogueVariant) {
        dialogueVariant = GameRand() % variants + 1;
    }
    questNumber = dialogueVariant;
    IRandomQuestWorld& world = mGenerator->World();
    world.KeepOnlySpeaker(-3);
    const std::string section = GetTextSectionRef().c_str();
    char startName[256];
    char endName[256];
    // The variant follows a fixed "00", so "Robbery" with variant 1 looks for
    // "RANDOM_QUEST_Random_Robbery_001_Start". These names must match the table's text ids
    // exactly; a name too long for the buffer is cut and would not be found.
    std::snprintf(startName, sizeof startName, "RANDOM_QUEST_Random_%s_00%d_Start",
                  objectiveName.c_str(), dialogueVariant);
    std::snprintf(endName, sizeof endName, "RANDOM_QUEST_Random_%s_00%d_End", objectiveName.c_str(),
                  dialogueVariant);
    const int32_t first = world.TextIdRow(startName);
    const int32_t last = world.TextIdRow(endName);
    // Without either row there are no lines (rather than a walk from -1).
    // Only the rows present are walked: a table with a wide gap between the
    // two would otherwise cost a look-up per missing row.
    if (first >= 0 && last >= 0) {
        for (const int32_t row : world.TextIdRowsBetween(first, last)) {
            DialogueLine line;
            // Rows whose last two pieces are not numbers are passed over without a trace. A name
            // ending in "_Start" or "_End" is such a row, so the bounding rows give no line of
            // their own.
            if (ParseDialogueLineId(world.TextIdName(row), section.size(), line)) {
                world.AddDialogueLine(startPlace, section, line.textId, line.showMs, line.pauseMs);
                mGenerator->Trace("[random] line %s (%d ms, pause %d ms)", line.textId.c_str(),
                                  line.showMs, line.pauseMs);
            }
        }
        // Called once after all lines are queued, and also when no row between the two gave a
        // line.
        world.ShowDialogue();
    } else {
        mGenerator->Trace("[random] %s: no dialogue rows %s/%s", name.c_str(), startName, endName);
    }
}

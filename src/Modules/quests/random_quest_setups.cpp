/*
 * Builds what a random quest's objective needs in the world: enemies, an NPC, markers, vehicles or
 * level objects around the quest's start place. runSetUp is the centre; it picks a recipe by index
 * and combines the spawning steps, which read their types and ids from the "RandomQuestConfig"
 * table and their positions from the pure spot functions at the top. The steps pass results on
 * through the quest's members (spawnedIds, npcId, targetId, destinationId, levelName), so their
 * order within a recipe matters. The set-ups use mGenerator without a check and need it set
 * beforehand. Later, UpdateDefeatEnemy steers the enemies left in spawnedIds.
 */
#include "random_quest_setups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game_random.h"
#include "kqf/console.h"
#include "mission_world.h"
#include "quest_manager.h"
#include "quest_routes.h"
#include "random_quest.h"
#include "random_quest_generator.h"
#include "settings_manager.h"

namespace {

constexpr double kSetUpPi = 3.14159265358979323846;
constexpr const char* kSetUpTable = "RandomQuestConfig";
// The most objects one spawning step makes: the counts come from the
// definition file, and a damaged count must not fill the world.
constexpr int32_t kMaxGroupSpawns = 100;

double Radians(int64_t degrees) {
    return static_cast<double>(degrees) * kSetUpPi / 180.0;
}

// Reads like atoi but saturates: "12x" gives 12, an empty piece gives 0, and a number beyond 32
// bits gives the nearest limit.
int32_t AtoiClamped(const std::string& piece) {
    const long long value = std::strtoll(piece.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Empty pieces are kept, so "5||7" gives three pieces and an empty text gives one empty piece.
// ParseTypeList therefore has to sort out the empty text itself.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return pieces;
}

// A "RandomQuestConfig" text; empty when missing.
std::string SetUpText(const std::string& group, const std::string& key) {
    std::string value;
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetString(group.c_str(), FixedString128(key.c_str()), value,
                            FixedString128(kSetUpTable));
    }
    return value;
}

bool SetUpInt(const std::string& group, const std::string& key, int32_t& value) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    return settings != nullptr && settings->GetInt(group.c_str(), FixedString128(key.c_str()),
                                                   value, FixedString128(kSetUpTable));
}

// A decimal object id the text names; false when the text is missing.
bool SetUpObjectId(const std::string& group, const std::string& key, int32_t& id) {
    std::string text;
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr || !settings->GetString(group.c_str(), FixedString128(key.c_str()),
                                                    text, FixedString128(kSetUpTable))) {
        return false;
    }
    id = AtoiClamped(text);
    return true;
}

}  // namespace

// An empty text gives an empty list, not a single type 0. With sub-lists "1|2,3" gives 1, 2, 3;
// without them the comma does not separate, the piece "2,3" reads as 2, and the result is 1, 2.
// Order and duplicates are kept, and the set-ups also use this for lists of object ids.
std::vector<int32_t> ParseTypeList(const std::string& text, bool subLists) {
    std::vector<int32_t> types;
    if (text.empty()) {
        return types;
    }
    for (const std::string& part : subLists ? SplitAt(text, ',') : std::vector<std::string>{text}) {
        for (const std::string& piece : SplitAt(part, '|')) {
            types.push_back(AtoiClamped(piece));
        }
    }
    return types;
}

// Chapters wrap every nine: chapter 3 gives 3, chapter 9 gives 0 and chapter 10 gives 1. This
// keeps the number in "EnemyTemplateTypeInLevel00%d" to one digit for chapters from 0 up.
int32_t TemplateLevelIndex(int32_t chapter) {
    return chapter % 9;
}

// `random` is 0 to 2 from the callers here. Odd camps take the next group, wrapping to 0: with
// random 2 the even camps use group 2 and the odd ones 3, which becomes 0. Neighbouring camps with
// the same draw thus get different groups.
int32_t CampGroupNumber(int32_t groupIndex, int32_t random) {
    const int32_t g = random + ((groupIndex % 2 != 0) ? 1 : 0);
    return g > 2 ? 0 : g;
}

// Keeps the group's own order and its duplicates, so the pairs that SpawnCampEnemies forms follow
// the order of the group text. No templates means no usable type.
std::vector<int32_t> UsableCampTypes(const std::vector<int32_t>& group,
                                     const std::vector<int32_t>& templates) {
    std::vector<int32_t> usable;
    for (int32_t type : group) {
        if (std::find(templates.begin(), templates.end(), type) != templates.end()) {
            usable.push_back(type);
        }
    }
    return usable;
}

// Enemies stand in pairs: i / 2 is the pair's distance step along the angle and i % 2 a sideways
// step, both of 100. With i = 3 and spacing 4 the angle is 270 degrees and both steps are 100, so
// the spot is (cx + 100, cy - 100), facing back to the centre. Enemy 0 stands on the centre itself
// and keeps the default facing, as there is no direction to normalise. `spacing` must not be 0;
// SpawnCampEnemies returns before that can happen.
CampSpot CampEnemySpot(int32_t i, int32_t spacing, float cx, float cy, float cz) {
    const double d = 100.0 * (i / 2);
    const double f = 100.0 * (i % 2);
    const double a = Radians(int64_t{i} * (360 / spacing));
    const double ox = d * std::cos(a) - f * std::sin(a);
    const double oy = d * std::sin(a) + f * std::cos(a);
    CampSpot spot;
    spot.x = static_cast<float>(cx + ox);
    spot.y = static_cast<float>(cy + oy);
    spot.z = cz;
    const double length = std::hypot(ox, oy);
    if (length > 0.0) {
        spot.faceX = static_cast<float>(-ox / length);
        spot.faceY = static_cast<float>(-oy / length);
    }
    return spot;
}

// A circle of radius 200 whose objects face the centre. With i = 1 and spacing 4 the angle is 90
// degrees: the spot is (cx - 200, cy) and the facing (1, 0). The degree step is a whole-number
// division, so spacing 7 steps by 51 degrees and a spacing above 360 by 0. `spacing` must not be
// 0.
CampSpot RingSpot(int32_t i, int32_t spacing, float cx, float cy, float cz) {
    const double a = Radians(int64_t{360 / spacing} * i);
    CampSpot spot;
    spot.x = static_cast<float>(cx - 200.0 * std::sin(a));
    spot.y = static_cast<float>(cy + 200.0 * std::cos(a));
    spot.z = cz;
    spot.faceX = static_cast<float>(std::sin(a));
    spot.faceY = static_cast<float>(-std::cos(a));
    return spot;
}

// Spreads n attackers evenly on a circle of radius 100 around the NPC, facing it. With n = 4,
// attacker 1 stands at (nx - 100, ny) and faces (1, 0). An n of 0 gives angle 0 rather than a
// division by zero.
CampSpot DefeatEnemySpot(int32_t i, int32_t n, float nx, float ny, float nz) {
    const double a = Radians(int64_t{i} * (n > 0 ? 360 / n : 0));
    CampSpot spot;
    spot.x = static_cast<float>(nx - 100.0 * std::sin(a));
    spot.y = static_cast<float>(ny + 100.0 * std::cos(a));
    spot.z = nz;
    spot.faceX = static_cast<float>(std::sin(a));
    spot.faceY = static_cast<float>(-std::cos(a));
    return spot;
}

// The distance is cut down to whole thousands before the factor applies: 4700 gives 4000, and 4800
// for kind 11. Anything below 1000 gives 0.
int32_t DistanceValue(double heroDistance, int32_t kindNumber) {
    const int64_t cut = static_cast<int64_t>(std::clamp(heroDistance, 0.0, 2.0e9));
    const int64_t thousands = cut / 1000 * 1000;
    if (kindNumber == 11) {
        return static_cast<int32_t>(static_cast<double>(thousands) * 1.2);
    }
    return static_cast<int32_t>(thousands);
}

// Follows the running maximum and answers the holder it replaced last, not the maximum itself. For
// 300, 500, 400 the maximum moves from index 0 to index 1, and the answer is 0. If the first
// positive distance is never beaten, it is the answer. Distances of 0 are never taken, so a list
// without a positive one gives -1.
int32_t PickFarIndex(const std::vector<int64_t>& distances) {
    int64_t best = 0;
    int32_t holder = -1;
    int32_t chosen = -1;
    for (size_t i = 0; i < distances.size(); ++i) {
        if (distances[i] > best) {
            chosen = holder == -1 ? static_cast<int32_t>(i) : holder;
            holder = static_cast<int32_t>(i);
            best = distances[i];
        }
    }
    return chosen;
}

// Draws among the nearer half of the distinct distances; of several equal ones the first stands
// for all. `draw` is expected in 0 to 2^31 - 1. With five distinct distances the half is 2, and a
// draw of 2^30 scales to index 1, the second nearest. A single entry has a half of 0 and is always
// taken.
int32_t PickNearHalfIndex(const std::vector<int64_t>& distances, int32_t draw) {
    std::vector<std::pair<int64_t, int32_t>> ordered;
    for (size_t i = 0; i < distances.size(); ++i) {
        const bool seen = std::any_of(ordered.begin(), ordered.end(),
                                      [&](const auto& e) { return e.first == distances[i]; });
        if (!seen) {
            ordered.push_back({distances[i], static_cast<int32_t>(i)});
        }
    }
    if (ordered.empty()) {
        return -1;
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const int64_t half = static_cast<int64_t>(ordered.size() / 2);
    const auto index =
        static_cast<size_t>(static_cast<double>(draw) / 2147483648.0 * static_cast<double>(half));
    return ordered[std::min(index, ordered.size() - 1)].second;
}

// --- The set-ups of a quest ---

namespace {

IQuestWorld* SetUpQuestWorld() {
    CQuestManager* manager = CQuestManager::GetInstance();
    return manager != nullptr ? manager->World() : nullptr;
}

// The list decides two things that belong together: where LoadEnemyTemplateTypes reads the types,
// and whether SpawnTemplateGroup draws them at random or walks through them in order.
bool KindUsesLevelTemplates(int32_t kind) {
    switch (kind) {
        case 0:
        case 2:
        case 6:
        case 7:
        case 8:
        case 11:
        case 13:
        case 14:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Carries out the commands that the enemies' graphs left, and writes 0 once a command is handled
// so that it runs once. Command 2 needs just an NPC id, while command 1 also needs the NPC's
// position to compute a place around it. A group that is already empty counts as defeated at once.
void CRandomQuest::UpdateDefeatEnemy() {
    if (spawnedIds.empty()) {
        allDefeated = true;
        return;
    }
    if (mGenerator == nullptr) {
        return;
    }
    IRandomQuestWorld& world = mGenerator->World();
    IQuestWorld* questWorld = SetUpQuestWorld();
    // The objectives in the name map's order; only "DefeatEnemy" steers.
    for (const auto& [objectiveName, state] : objectives) {
        if (objectiveName != "DefeatEnemy") {
            continue;
        }
        const int32_t n = static_cast<int32_t>(spawnedIds.size());
        float nx = 0, ny = 0, nz = 0;
        const bool npcThere =
            npcId != -1 && questWorld != nullptr && questWorld->ObjectPosition(npcId, nx, ny, nz);
        bool hit = false;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t id = spawnedIds[static_cast<size_t>(i)];
            // The loop goes on after the first hit, because reading the bit clears it: leaving
            // early would keep the other enemies' hits for the next update.
            if (world.TakeEnemyHit(id)) {
                hit = true;
            }
            const int32_t command = world.EnemyQuestCommand(id);
            if (command == 2 && npcId != -1) {
                world.SetCombatTarget(id, npcId);
                world.ResetFormation(npcId);
                world.JoinFormation(npcId, id);
                world.SetEnemyQuestCommand(id, 0);
            } else if (command == 1 && npcThere) {
                const CampSpot spot = DefeatEnemySpot(i, n, nx, ny, nz);
                world.SendEnemyTo(id, spot.x, spot.y, spot.z, spot.faceX, spot.faceY);
                world.SetCombatTarget(id, npcId);
                world.SetEnemyQuestCommand(id, 0);
            }
        }
        if (!hit) {
            break;
        }
        // One hit turns the whole group on the hero.
        for (int32_t id : spawnedIds) {
            world.SetCombatTarget(id, world.HeroId());
            world.SetEnemyQuestCommand(id, 3);
        }
        if (npcThere) {
            world.ResetFormation(npcId);
        }
    }
}

bool CRandomQuest::StartPlacePosition(float& x, float& y, float& z) const {
    IQuestWorld* world = SetUpQuestWorld();
    return world != nullptr && world->ObjectPosition(startPlace, x, y, z);
}

// The listed kinds share one group of NPC types; the others read theirs under the objective's
// name. The types are appended, so those from an earlier call stay in the draw of SpawnQuestNpc.
void CRandomQuest::LoadNpcTemplateTypes(const std::string& objective) {
    const bool shared = kindNumber == 0 || kindNumber == 12 || kindNumber == 13 ||
                        kindNumber == 14 || kindNumber == 16;
    const std::vector<int32_t> types = ParseTypeList(
        SetUpText(shared ? "RandomMissionNPCTemplateType" : objective, "NPCTemplateType"), false);
    npcTemplateTypes.insert(npcTemplateTypes.end(), types.begin(), types.end());
}

// Outside the level kinds the types come from the quest's first objective, whichever objective is
// being set up. The group and key names, with their spelling, are lookup keys into the settings
// table, so a change here needs the same change in the data.
std::vector<int32_t> CRandomQuest::LoadEnemyTemplateTypes() const {
    if (KindUsesLevelTemplates(kindNumber)) {
        CQuestManager* manager = CQuestManager::GetInstance();
        const int32_t chapter = manager != nullptr ? manager->GetChapter() : 0;
        char key[64];
        std::snprintf(key, sizeof key, "EnemyTemplateTypeInLevel00%d", TemplateLevelIndex(chapter));
        return ParseTypeList(SetUpText("RamdonQuestLevelData", key), true);
    }
    const CQuestObjective* first = FirstObjective();
    return ParseTypeList(
        SetUpText(first != nullptr ? first->name.c_str() : "", "EnemyTemplateType"), true);
}

// The camp's group gives the candidates and the quest's enemy templates filter them, so a type
// must appear in both lists. A missing group or template text leaves nothing usable, which
// SpawnCampEnemies handles as an empty camp.
std::vector<int32_t> CRandomQuest::LoadCampEnemyGroup(int32_t groupIndex, int32_t random) const {
    char key[32];
    std::snprintf(key, sizeof key, "EnemyGoup%d", CampGroupNumber(groupIndex, random));
    return UsableCampTypes(ParseTypeList(SetUpText("CampEnemyLevelData", key), false),
                           LoadEnemyTemplateTypes());
}

// Writes the count to both places that hold it, the state map and the objective object when there
// is one. mSetUpEmpty sticks: once a count of 0 has been set, a later positive count does not
// clear it.
void CRandomQuest::setTargetCount(const std::string& objective, int32_t count) {
    mSetUpEmpty = mSetUpEmpty || count == 0;
    objectives[objective].targetCount = count;
    if (CQuestObjective* owned = GetObjective(FixedString(objective))) {
        owned->targetCount = count;
    }
}

// Sets up one camp and appends its enemies to spawnedIds without clearing it, so that SetUpGangWar
// can gather several camps. A countParameter of 4 gives 2 to 5 enemies. The objective's target
// count is set for this camp alone; a caller with another total has to set it afterwards.
int32_t CRandomQuest::SpawnCampEnemies(const std::string& objective, bool leader, float cx,
                                       float cy, float cz, int32_t groupIndex, int32_t random) {
    std::vector<int32_t> usable = LoadCampEnemyGroup(groupIndex, random);
    // Without a spacing or a type the camp is set up empty rather than
    // dividing by nothing.
    if (countParameter <= 0 || usable.empty()) {
        setTargetCount(objective, 0);
        mGenerator->Trace("[random] %s: camp of %s has no %s", name.c_str(), objective.c_str(),
                          countParameter <= 0 ? "count parameter" : "usable types");
        return 0;
    }
    int32_t count = 2 + GameRand() % countParameter;
    if (count > kMaxGroupSpawns) {
        kqf::Console::Println("[quests] %s: a camp of %d enemies is cut to %d", name.c_str(), count,
                              kMaxGroupSpawns);
        count = kMaxGroupSpawns;
    }
    setTargetCount(objective, count);
    size_t start = 0;
    // A camp mixes two neighbouring types of the list. An odd list is filled up with its first
    // type so that the last one has a partner: A, B, C becomes A, B, C, A, and the draw starts at
    // 0 (A with B) or 2 (C with A).
    if (usable.size() > 1) {
        if (usable.size() % 2 != 0) {
            usable.push_back(usable.front());
        }
        start = 2 * (static_cast<size_t>(GameRand()) % (usable.size() / 2));
    }
    IRandomQuestWorld& world = mGenerator->World();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type =
            usable.size() > 1 ? usable[start + static_cast<size_t>(i % 2)] : usable[0];
        const int32_t id = world.CreateObject(type);
        if (id == -1) {
            continue;
        }
        const CampSpot spot = CampEnemySpot(i, countParameter, cx, cy, cz);
        world.PlaceObject(id, spot.x, spot.y, spot.z, spot.faceX, spot.faceY);
        world.SetQuestTags(id, name, objective, true, true);
        world.SetCountsForQuest(id, 1);
        AddObject(id);
        spawnedIds.push_back(id);
        // The sides alternate 1, 2, 1, 2 in step with the two types, so each type of the pair
        // stands on its own side.
        world.SetUpCampEnemy(id, i % 2 + 1);
        mGenerator->Trace("[random] spawn %d type %d at %d %d", id, type,
                          static_cast<int32_t>(spot.x), static_cast<int32_t>(spot.y));
        // Leadership belongs to index 0, the enemy on the camp's centre, and it becomes the
        // quest's target.
        if (leader && i == 0) {
            world.SetScriptGraph(id, "Enemy_RandMission_GangWar.graphml");
            world.SetObjectColour(id, "WhiteSilhouette001");
            targetId = id;
        }
    }
    return count;
}

// Spawns a group of template enemies and appends it to spawnedIds. Callers that want to treat just
// the new ones clear the list first or remember its size. With `facePlayer` the group stands on an
// arc around the hero, otherwise on the ring of RingSpot.
void CRandomQuest::SpawnTemplateGroup(const std::string& objective, float cx, float cy, float cz,
                                      int32_t count, bool facePlayer, bool makeTarget, bool enabled,
                                      bool setCount, int32_t mode) {
    if (count > kMaxGroupSpawns) {
        kqf::Console::Println("[quests] %s: a group of %d for %s is cut to %d", name.c_str(),
                              count, objective.c_str(), kMaxGroupSpawns);
        count = kMaxGroupSpawns;
    }
    // `mode` packs two settings: the low byte says how types are picked, the next byte whether the
    // enemies count for the quest. 0x101 picks a type per enemy and counts them, 0x100 uses one
    // drawn type for the whole group and counts them, and 1 picks per enemy without counting.
    const int32_t pickMode = mode & 0xFF;
    const bool counted = ((mode >> 8) & 0xFF) != 0;
    if (setCount) {
        setTargetCount(objective, count);
    }
    const std::vector<int32_t> types = LoadEnemyTemplateTypes();
    IRandomQuestWorld& world = mGenerator->World();
    // The seed is the clock in whole seconds and the draws are shared with the rest of the file,
    // so draws after this call depend on it. A count the caller computed in the argument list was
    // drawn before the reseeding.
    SeedGameRand(world.ClockSeconds());
    auto randomType = [&types]() {
        return types.empty() ? -1 : types[static_cast<size_t>(GameRand()) % types.size()];
    };
    // This is the type of the whole group in pick mode 0. In mode 1 it is the starting value that
    // the first enemy's pick is compared with or replaces.
    int32_t type = pickMode == 1 ? (types.empty() ? -1 : types[0]) : randomType();
    // A ring needs a spacing: without one the objects share the first spot.
    const int32_t spacing = countParameter > 0 ? countParameter : 360;
    float hx = 0, hy = 0, hz = 0;
    IQuestWorld* questWorld = SetUpQuestWorld();
    if (questWorld != nullptr) {
        questWorld->HeroPosition(hx, hy, hz);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (pickMode != 0) {
            // Level kinds draw anew for each enemy and draw once more on a repeat, which makes
            // repeats rarer but does not exclude them. The other kinds take the entry after the
            // enemy's index, or the first one past the end: types A, B, C for four enemies give B,
            // C, A, A.
            if (KindUsesLevelTemplates(kindNumber)) {
                const int32_t previous = type;
                type = randomType();
                if (type == previous) {
                    type = randomType();
                }
            } else {
                const size_t next = static_cast<size_t>(i) + 1;
                type = next < types.size() ? types[next] : (types.empty() ? -1 : types[0]);
            }
        }
        if (type == -1) {
            mGenerator->Trace("[random] %s: no template types for %s", name.c_str(),
                              objective.c_str());
            return;
        }
        const int32_t id = world.CreateObject(type);
        if (id == -1) {
            continue;
        }
        CampSpot spot;
        if (facePlayer) {
            if (count == 1) {
                spot.x = cx;
                spot.y = cy;
            } else {
                // Turns the point 30 beyond the centre in y around the hero by count * 10 degrees
                // per enemy, so all keep the same distance from the hero. Three enemies stand at
                // 0, 30 and 60 degrees.
                const double a = Radians(int64_t{count} * 10 * i);
                const double px = cx - hx;
                const double py = cy + 30.0 - hy;
                spot.x = static_cast<float>(hx + px * std::cos(a) - py * std::sin(a));
                spot.y = static_cast<float>(hy + px * std::sin(a) + py * std::cos(a));
            }
            spot.z = cz;
            double fx = hx - spot.x;
            double fy = hy - spot.y;
            const double length = std::hypot(fx, fy);
            // An enemy exactly at the hero's position has no direction; the check avoids dividing
            // by zero and leaves the facing at (0, 0).
            if (length > 0.0) {
                fx /= length;
                fy /= length;
            }
            spot.faceX = static_cast<float>(fx);
            spot.faceY = static_cast<float>(fy);
        } else {
            spot = RingSpot(i, spacing, cx, cy, cz);
        }
        world.SetEnabled(id, enabled, true);
        world.PlayAnimation(id, "quest_intimidate_01");
        world.PlaceObject(id, spot.x, spot.y, spot.z, spot.faceX, spot.faceY);
        world.SetQuestTags(id, name, objective, false, true);
        if (counted) {
            world.SetCountsForQuest(id, 1);
        }
        AddObject(id);
        spawnedIds.push_back(id);
        if (makeTarget) {
            targetId = id;
        }
        mGenerator->Trace("[random] spawn %d type %d at %d %d", id, type,
                          static_cast<int32_t>(spot.x), static_cast<int32_t>(spot.y));
    }
}

// Makes the NPC the quest's target and stores it in npcId, which UpdateDefeatEnemy reads. When -1
// is returned, npcId and the target keep their old values, so callers test the result before
// giving the NPC a graph or an animation.
int32_t CRandomQuest::SpawnQuestNpc(const std::string& objective, float x, float y, float z,
                                    bool enabled) {
    IRandomQuestWorld& world = mGenerator->World();
    if (npcTemplateTypes.empty()) {
        mGenerator->Trace("[random] %s: no NPC template types for %s", name.c_str(),
                          objective.c_str());
        return -1;
    }
    SeedGameRand(world.ClockSeconds());
    const int32_t type =
        npcTemplateTypes[static_cast<size_t>(GameRand()) % npcTemplateTypes.size()];
    const int32_t id = world.CreateObject(type);
    if (id == -1) {
        return -1;
    }
    world.PlaceObject(id, x, y, z, 0.0f, 0.0f);
    world.SetEnabled(id, enabled, false);
    world.SetQuestTags(id, name, objective, false, false);
    npcId = id;
    targetId = id;
    targetTag = defaultTargetLabel;
    AddObject(id);
    mGenerator->Trace("[random] npc %d type %d", id, type);
    return id;
}

// Besides joining the quest's objects, the marker is recorded through SetMarkerObject, which the
// destination marker is not. Kinds 4 and 5 get no particle effect.
void CRandomQuest::SpawnQuestMarker(const std::string& objective, float x, float y, float z,
                                    int32_t type) {
    IRandomQuestWorld& world = mGenerator->World();
    const int32_t id = world.CreateObject(type);
    if (id == -1) {
        return;
    }
    world.SetMarkerValues(id, markerValue, name, objective);
    world.PlaceObject(id, x, y, z, 0.0f, 0.0f);
    if (kindNumber != 4 && kindNumber != 5) {
        world.AttachEffect(id, "particles_yellow_02");
    }
    SetMarkerObject(id);
    AddObject(id);
    mGenerator->Trace("[random] marker %d type %d", id, type);
}

// The straight distance in three dimensions, or -1 when the hero or the object has no position.
// Callers must treat the negative value themselves: GetDistanceValue turns it into 0, and the two
// point pickers raise it to 0.
double CRandomQuest::HeroDistance(int32_t objectId) const {
    IQuestWorld* world = SetUpQuestWorld();
    float hx = 0, hy = 0, hz = 0, x = 0, y = 0, z = 0;
    if (world == nullptr || !world->HeroPosition(hx, hy, hz) ||
        !world->ObjectPosition(objectId, x, y, z)) {
        return -1.0;
    }
    return std::sqrt((double{x} - hx) * (double{x} - hx) + (double{y} - hy) * (double{y} - hy) +
                     (double{z} - hz) * (double{z} - hz));
}

// An id of 0 stands for the start place. An unknown distance gives 0, the same as a distance below
// 1000.
int32_t CRandomQuest::GetDistanceValue(int32_t objectId) const {
    const double distance = HeroDistance(objectId == 0 ? startPlace : objectId);
    return distance < 0.0 ? 0 : DistanceValue(distance, kindNumber);
}

// Skipping the start place shifts the indices, so `ids` is kept parallel to `distances` and the
// index is looked up there, not in secondaryIds. An unknown distance enters as 0, which
// PickFarIndex never takes. If nothing qualifies, destinationId keeps its value and that is
// returned.
int32_t CRandomQuest::PickFarPoint() {
    std::vector<int32_t> ids;
    std::vector<int64_t> distances;
    for (int32_t id : secondaryIds) {
        if (id == startPlace) {
            continue;
        }
        ids.push_back(id);
        distances.push_back(static_cast<int64_t>(std::max(0.0, HeroDistance(id))));
    }
    const int32_t index = PickFarIndex(distances);
    if (index >= 0) {
        destinationId = ids[static_cast<size_t>(index)];
    }
    return destinationId;
}

// Unlike PickFarPoint it changes no member and leaves storing the result to the caller. The start
// place is left out here too, and -1 means that no other candidate was there.
int32_t CRandomQuest::PickNearHalfPoint(const std::vector<int32_t>& candidates) {
    std::vector<int32_t> ids;
    std::vector<int64_t> distances;
    for (int32_t id : candidates) {
        if (id == startPlace) {
            continue;
        }
        ids.push_back(id);
        distances.push_back(static_cast<int64_t>(std::max(0.0, HeroDistance(id))));
    }
    const int32_t index = PickNearHalfIndex(distances, GameRand());
    return index >= 0 ? ids[static_cast<size_t>(index)] : -1;
}

// Needs destinationId to be set already, by a point picker or by LoadFinishPoint. If it has no
// position, a trace line is written and no marker is made.
void CRandomQuest::SpawnDestinationMarker(const std::string& objective) {
    IQuestWorld* world = SetUpQuestWorld();
    float x = 0, y = 0, z = 0;
    if (world == nullptr || !world->ObjectPosition(destinationId, x, y, z)) {
        mGenerator->Trace("[random] %s: no destination for %s", name.c_str(), objective.c_str());
        return;
    }
    IRandomQuestWorld& spawn = mGenerator->World();
    const int32_t id = spawn.CreateObject(130005);
    if (id == -1) {
        return;
    }
    spawn.PlaceObject(id, x, y, z, 0.0f, 0.0f);
    spawn.SetMarkerValues(id, markerValue, name, objective);
    AddObject(id);
}

// The level's name joins the quest name and the start place: quest "Q" at place 1200 gives
// "level_01_Q_1200". It overwrites levelName, even without a manager, so a recipe that still needs
// the definition's own level has to load that first.
void CRandomQuest::LoadSetUpLevel(const std::string& levelQuestName, bool activate) {
    char file[256];
    std::snprintf(file, sizeof file, "level_01_%s_%d", levelQuestName.c_str(), startPlace);
    levelName = file;
    CQuestManager* manager = CQuestManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    for (int32_t id : manager->MissionWorld().LoadQuestLevel(levelName, name, activate)) {
        AddObject(id);
    }
}

// Nothing is set up when the start place has no position, since the recipes build around it. An
// index without a recipe does nothing.
void CRandomQuest::runSetUp(int32_t index, const std::string& objective) {
    float sx = 0, sy = 0, sz = 0;
    if (!StartPlacePosition(sx, sy, sz)) {
        mGenerator->Trace("[random] %s: start place %d is gone; %s is not set up", name.c_str(),
                          startPlace, objective.c_str());
        return;
    }
    IRandomQuestWorld& world = mGenerator->World();
    switch (index) {
        case 0: {  // "DefeatEnemy": its level's objects wait for its graphs
            LoadSetUpLevel(name, false);
            LoadNpcTemplateTypes(objective);
            const int32_t npc = SpawnQuestNpc(objective, sx, sy, sz, true);
            SeedGameRand(world.ClockSeconds());
            // Two or three enemies that do not count for the quest, and the objective's target
            // count is left alone. They go to spawnedIds, through which the graphs below are
            // assigned and UpdateDefeatEnemy finds them later.
            SpawnTemplateGroup(objective, sx, sy, sz, 2 + GameRand() % 2, false, false, true, false,
                               1);
            if (npc != -1) {
                world.SetScriptGraph(npc, "HelpFightWoman_Script.graphml");
                world.PlayAnimation(npc, "fear_loop");
            }
            for (int32_t id : spawnedIds) {
                world.SetScriptGraph(id, "Enemy_Controller_For_Defeat_Enemy_template.graphml");
                world.SetScriptGraph(id,
                                     "Enemy_Automat_Controller_For_Defeat_Enemy_Template.graphml");
            }
            SpawnQuestMarker(objective, sx, sy, sz, 130002);
            break;
        }
        case 1:    // "DefeatCampEnemy"
        case 2: {  // "DefeatCampEnemyTalk"
            spawnedIds.clear();
            SpawnCampEnemies(objective, index == 2, sx, sy, sz, 0, GameRand() % 3);
            SpawnQuestMarker(objective, sx, sy, sz, 130002);
            break;
        }
        case 5: {  // "Robbery"
            SpawnTemplateGroup(objective, sx, sy, sz, countParameter, false, false, true, true,
                               0x101);
            // The two poses go to the first and the last robber, which is the same one in a group
            // of one. This has to happen before the list is cleared; the robbers then remain quest
            // objects but are no longer in spawnedIds.
            if (!spawnedIds.empty()) {
                world.PlayAnimation(spawnedIds.front(), "idle_loop");
                world.PlayAnimation(spawnedIds.back(), "keep_watch_loop");
            }
            spawnedIds.clear();
            const int32_t victim = world.CreateObject(140003);
            if (victim != -1) {
                world.PlaceObject(victim, sx, sy, sz, 0.0f, 0.0f);
                AddObject(victim);
            }
            spawnedIds.clear();
            SpawnQuestMarker(objective, sx, sy, sz, 130002);
            break;
        }
        case 6: {  // "Aid"
            LoadSetUpLevel(name);
            LoadNpcTemplateTypes(objective);
            const int32_t npc = SpawnQuestNpc(objective, sx, sy, sz, true);
            if (npc != -1) {
                world.SetScriptGraph(npc, "FirstAidWoman_Script.graphml");
                world.PlayAnimation(npc, "hurt_sitdown_loop");
            }
            SpawnQuestMarker(objective, sx, sy, sz, 130006);
            // The far point comes first, because both the destination marker and the time limit
            // below read destinationId.
            PickFarPoint();
            SpawnDestinationMarker(objective);
            IQuestWorld* questWorld = SetUpQuestWorld();
            float dx = 0, dy = 0, dz = 0;
            if (timeLimit == 0 && questWorld != nullptr &&
                questWorld->ObjectPosition(destinationId, dx, dy, dz)) {
                const double apart =
                    std::sqrt((double{dx} - sx) * (dx - sx) + (double{dy} - sy) * (dy - sy) +
                              (double{dz} - sz) * (dz - sz));
                // Adds 20 for each full 100 units between start and destination: 4567 units give
                // 45 * 20 = 900 on top of the correction. A limit that is already non-zero is
                // kept, and a negative sum becomes 0.
                timeLimit = static_cast<int32_t>(std::clamp<int64_t>(
                    int64_t{timeLimitCorrection} + static_cast<int64_t>(apart) / 100 * 20, 0,
                    INT32_MAX));
            }
            break;
        }
        case 11: {  // "Lighting"
            const int32_t id = world.CreateObject(140006);
            if (id != -1) {
                AddObject(id);
                effectObjects.push_back(id);
            }
            // The start place itself becomes the target, without a label; the new object goes to
            // effectObjects and is not placed here.
            targetId = startPlace;
            targetTag = FixedString();
            break;
        }
        case 13: {  // "DisarmBomb"
            LoadSetUpLevel(name);
            const int32_t bomb = world.CreateObject(120004);
            if (bomb == -1) {
                break;
            }
            world.PlaceObject(bomb, sx, sy, sz, 0.0f, 0.0f);
            world.SetActiveState(bomb, 1);
            world.SetQuestTags(bomb, name, objective, true, true);
            world.SetCountsForQuest(bomb, 0);
            // Straight into the quest's objects: the bomb is no mission object.
            objects.push_back(bomb);
            if (IQuestWorld* questWorld = SetUpQuestWorld()) {
                questWorld->SetMiniMapTarget(bomb, 13, name, "DisarmBomb", 0, true);
            }
            targetId = bomb;
            // Twice the rounded distance from hero to bomb, in milliseconds: 4700 units away
            // counts as 4000 and gives 8000, or 9600 for kind 11. The bomb has to be placed before
            // this, since its position is what is measured.
            const int32_t countdown = static_cast<int32_t>(
                std::min<int64_t>(int64_t{2} * GetDistanceValue(bomb), INT32_MAX));
            world.StartCountdown(countdown);
            world.PointGuide(bomb, 2);
            // Records the bomb under a code, so that references using the code 12005 can be
            // translated to this object's id.
            SetObjectCode(12005, bomb);
            mGenerator->Trace("[random] bomb %d countdown %d", bomb, countdown);
            break;
        }
        case 14: {  // "SpotThief"
            LoadSetUpLevel(name);
            LoadNpcTemplateTypes(objective);
            SpawnQuestNpc(objective, sx, sy, sz, true);
            SpawnQuestMarker(objective, sx, sy, sz, 130006);
            break;
        }
        case 15:    // "AutoGraph"
        case 16: {  // "AutoGraph2"
            LoadSetUpLevel(name);
            LoadNpcTemplateTypes(objective);
            const int32_t npc = SpawnQuestNpc(objective, sx, sy, sz, true);
            if (npc != -1) {
                world.SetScriptGraph(npc, "Obj_FacetoMC.graphml");
            }
            SpawnQuestMarker(objective, sx, sy, sz, 130006);
            break;
        }
        case 17: {  // "CarryToHospital3"
            LoadSetUpLevel(name);
            LoadNpcTemplateTypes(objective);
            const int32_t npc = SpawnQuestNpc(objective, sx, sy, sz, true);
            if (npc != -1) {
                world.PlayAnimation(npc, "hurt_sitdown_loop");
            }
            SpawnQuestMarker(objective, sx, sy, sz, 130006);
            // The destination is drawn from the nearer half of the candidates, whereas "Aid" uses
            // PickFarPoint. It must be stored before the marker below is made.
            destinationId = PickNearHalfPoint(secondaryIds);
            SpawnDestinationMarker(objective);
            break;
        }
        case 18: {  // "SniperAttack2"
            // The count is drawn as 1 to countParameter, so a parameter of 0 would divide by zero.
            // In that case the target count becomes 0, which also marks the set-up as empty.
            if (countParameter <= 0) {
                mGenerator->Trace("[random] %s: no count parameter for %s", name.c_str(),
                                  objective.c_str());
                setTargetCount(objective, 0);
            } else {
                SpawnTemplateGroup(objective, sx, sy, sz, 1 + GameRand() % countParameter, false,
                                   false, true, true, 0x100);
            }
            SpawnQuestMarker(objective, sx, sy, sz, 130002);
            break;
        }
        case 3:  // "GangWar"
            SetUpGangWar(objective, sx, sy, sz);
            break;
        case 4: {  // "DefeatGroupCampEnemy"
            std::string text = SetUpText(name, "UpdateRadius");
            // Missing or empty: the default; any other text reads as atoi.
            const int64_t radius = text.empty() ? 10000 : AtoiClamped(text);
            const int32_t controller = world.CreateObject(80001);
            if (controller != -1) {
                world.PlaceObject(controller, sx, sy, sz, 0.0f, 0.0f);
                world.SetQuestTags(controller, name, objective, true, true);
                world.SetCountsForQuest(controller, 1);
                AddObject(controller);
                world.SetUpGroupController(controller, radius * radius, LoadEnemyTemplateTypes());
            }
            spawnedIds.clear();
            SpawnCampEnemies(objective, false, sx, sy, sz, 0, GameRand() % 3);
            if (controller != -1) {
                // The members can be added only now, once SpawnCampEnemies has filled the freshly
                // cleared list.
                for (int32_t id : spawnedIds) {
                    world.AddControllerMember(controller, id, false);
                }
            }
            SpawnQuestMarker(objective, sx, sy, sz, 130002);
            // This must follow SpawnCampEnemies, which sets the count to the number of enemies.
            // Here the whole group counts as one target.
            setTargetCount(objective, 1);
            break;
        }
        case 7:     // "ChaseVehicle"
        case 20: {  // "ChaseVehicleAndDefeatEnemy"
            const bool chase = index == 7;
            const int32_t vehicle = world.CreateObject(chase ? 130008 : 130016);
            const int32_t companion = chase ? world.CreateObject(130014) : -1;
            // The companion exists for the chase alone and is -1 otherwise, as is a vehicle that
            // could not be made; both loops over the pair skip -1.
            for (int32_t id : {vehicle, companion}) {
                if (id != -1) {
                    world.SetEnabled(id, false, true);
                    world.MarkGrabZones(id);
                    world.PlaceObject(id, sx, sy, sz, 0.0f, 0.0f);
                }
            }
            // A route needs both a planner and a vehicle. It is set up after the vehicles are
            // placed at the start, and without it they stay there while the rest of the set-up
            // goes on.
            if (IQuestRouteWorld* routes = world.RouteWorld(); routes != nullptr && vehicle != -1) {
                SetupPlannedRoute(*this, *routes, vehicle, companion, std::to_string(startPlace));
            } else {
                mGenerator->Trace("[random] %s: no road planner for %s", name.c_str(),
                                  objective.c_str());
            }
            // In the chase the vehicle becomes the target only if the quest has a default label;
            // in the other variant it always does.
            if (vehicle != -1 && (!chase || !defaultTargetLabel.IsEmpty())) {
                targetId = vehicle;
                targetTag = defaultTargetLabel;
            }
            if (!chase && countParameter > 0) {
                // The size before spawning marks where the new enemies begin, so the graph goes to
                // them and not to ids that were in the list earlier. They are spawned disabled.
                const size_t before = spawnedIds.size();
                SpawnTemplateGroup(objective, sx, sy, sz, countParameter, false, false, false,
                                   false, 0x100);
                for (size_t i = before; i < spawnedIds.size(); ++i) {
                    world.SetScriptGraph(spawnedIds[i], "Enemy_Rushed_To_MC.graphml");
                }
            }
            for (int32_t id : {vehicle, companion}) {
                if (id != -1) {
                    AddObject(id);
                }
            }
            SpawnQuestMarker(objective, sx, sy, sz, chase ? 130002 : 130006);
            break;
        }
        case 8: {  // "StealCar"
            LoadSetUpLevel(name);
            for (int32_t id : objects) {
                if (world.ObjectType(id) == 140004) {
                    world.SetEnabled(id, true, true);
                }
            }
            const std::string place = std::to_string(startPlace);
            // Both lists hold ids of existing objects, stored under the start place's id, and not
            // types to create. An absent list is simply empty; if both are, the target count is 0
            // and the set-up is marked empty.
            const std::vector<int32_t> sentries =
                ParseTypeList(SetUpText(place, "SentryEnemy"), false);
            const std::vector<int32_t> thieves =
                ParseTypeList(SetUpText(place, "StealEnemy"), false);
            for (int32_t id : sentries) {
                world.SetEnabled(id, true, true);
                world.SetQuestTags(id, name, objective, false, false);
                world.SetCountsForQuest(id, 1);
            }
            // The sentries are also counted on their own, because the target count below adds
            // sentries and thieves together.
            sentryCount = static_cast<int32_t>(sentries.size());
            for (int32_t id : thieves) {
                world.SetEnabled(id, true, true);
                world.SetQuestTags(id, name, objective, false, true);
                world.SetCountsForQuest(id, 1);
                world.SetScriptGraph(id, "Enemy_Controller_For_Steal_Car_template.graphml");
            }
            SpawnQuestMarker(objective, sx, sy, sz, 130002);
            setTargetCount(objective, static_cast<int32_t>(sentries.size() + thieves.size()));
            break;
        }
        case 9: {  // "LimitAid": the definition's own level first, then "Aid"
            // The definition's level has to be loaded before the "Aid" recipe runs, since that
            // recipe replaces levelName with its own level. The effect objects are collected in
            // between, before "Aid" adds its objects.
            if (CQuestManager* manager = CQuestManager::GetInstance()) {
                for (int32_t id :
                     manager->MissionWorld().LoadQuestLevel(levelName, name, false)) {
                    AddObject(id);
                }
            }
            CollectEffectObjects();
            runSetUp(6, objective);
            break;
        }
        case 10: {  // "CityFire"
            // The level is named after the objective here, not after the quest as in the other
            // recipes.
            LoadSetUpLevel(objective);
            CollectEffectObjects();
            for (int32_t id : objects) {
                if (world.ObjectType(id) == 20008) {
                    world.SetCarryTarget(id);
                }
            }
            LoadNpcTemplateTypes(objective);
            const int32_t npc = SpawnQuestNpc(objective, sx, sy, sz, false);
            if (npc != -1) {
                world.StopMotion(npc);
                world.PlayAnimation(npc, "npcfalling");
            }
            SpawnQuestMarker(objective, sx, sy, sz, 130002);
            // Without a configured finish point destinationId still holds its earlier value, so no
            // destination marker is made from it.
            if (LoadFinishPoint(objective)) {
                SpawnDestinationMarker(objective);
            }
            break;
        }
        case 12: {  // "HelpHelicopter"
            LoadSetUpLevel(name);
            const std::string place = std::to_string(startPlace);
            int32_t helicopter = -1;
            // The helicopter is an existing object named under the start place. If the key is
            // missing, the arrow, target and sound are left out, but the enemies and the marker
            // are still set up.
            if (SetUpInt(place, "Helicopter", helicopter)) {
                world.PointTargetArrow(helicopter);
                targetId = helicopter;
                world.SetEnabled(helicopter, true, true);
                world.PlayObjectSound(helicopter, "ev_sfx_chopper_fire_lp", 1, 20000);
            } else {
                kqf::Console::Println("[quests] %s: place %s has no \"Helicopter\"", name.c_str(),
                                      place.c_str());
            }
            // These enemies exist already and are just enabled and tagged. Entering them in
            // spawnedIds makes them part of the quest's group like created ones.
            for (int32_t id : ParseTypeList(SetUpText(place, "AirEnemy"), false)) {
                world.SetEnabled(id, true, true);
                world.SetQuestTags(id, name, objective, false, false);
                spawnedIds.push_back(id);
            }
            SpawnQuestMarker(objective, sx, sy, sz, 130002);
            break;
        }
        case 19: {  // "CarryToHospital2"
            LoadSetUpLevel(name);
            SpawnQuestMarker(objective, sx, sy, sz, 130006);
            const std::string place = std::to_string(startPlace);
            IQuestWorld* questWorld = SetUpQuestWorld();
            // Each named object must exist; a missing one skips its step.
            auto named = [&](const char* key, int32_t& id) {
                if (SetUpObjectId(place, key, id) && questWorld != nullptr &&
                    (questWorld->ObjectTraits(id) & IQuestWorld::kObjectExists) != 0) {
                    return true;
                }
                kqf::Console::Println("[quests] %s: place %s has no \"%s\" object", name.c_str(),
                                      place.c_str(), key);
                return false;
            };
            // One variable serves all three lookups: `named` overwrites it, so each block has to
            // use the id before the next call.
            int32_t id = -1;
            if (named("PullPoint", id)) {
                SetObjectCode(12002, id);
                world.SetQuestTags(id, name, objective, true, true);
                world.SetCountsForQuest(id, 0);
                mGenerator->Trace("[random] pull point %d (code 12002)", id);
            }
            if (named("Car", id)) {
                SetObjectCode(12004, id);
                world.SetEnabled(id, true, true);
                mGenerator->Trace("[random] car %d on (code 12004)", id);
            }
            if (named("Police", id)) {
                SetObjectCode(12003, id);
                world.SetEnabled(id, true, true);
                targetId = id;
                mGenerator->Trace("[random] police %d on (code 12003)", id);
            }
            // The camera is not checked for existence. If its key is missing, the 0 set here is
            // recorded under code 12001.
            int32_t camera = 0;
            SetUpObjectId(place, "Camera", camera);
            SetObjectCode(12001, camera);
            break;
        }
        default:
            break;
    }
}

// The key carries the start place: place 1200 reads "FinishPoint_1200" in the objective's group.
// When it is missing, false is returned and destinationId stays as it was.
bool CRandomQuest::LoadFinishPoint(const std::string& objective) {
    char key[48];
    std::snprintf(key, sizeof key, "FinishPoint_%d", startPlace);
    int32_t id = -1;
    if (!SetUpInt(objective, key, id)) {
        kqf::Console::Println("[quests] %s: %s has no \"%s\"", name.c_str(), objective.c_str(),
                              key);
        return false;
    }
    destinationId = id;
    return true;
}

// Puts 3 or 4 camps on a circle of radius 1000 around the start place. With four camps, camp 1
// stands at 90 degrees, at (sx - 1000, sy). One draw is shared by all camps, and the camp number
// then alternates the groups: with random 1, camps 0 and 2 use group 1, and camps 1 and 3 use
// group 2.
void CRandomQuest::SetUpGangWar(const std::string& objective, float sx, float sy, float sz) {
    IRandomQuestWorld& world = mGenerator->World();
    spawnedIds.clear();
    const int32_t camps = 3 + GameRand() % 2;
    const int32_t random = GameRand() % 3;
    for (int32_t j = 0; j < camps; ++j) {
        const double a = Radians(int64_t{j} * (360 / camps));
        const float cx = static_cast<float>(sx - 1000.0 * std::sin(a));
        const float cy = static_cast<float>(sy + 1000.0 * std::cos(a));
        // spawnedIds grows over all camps, so the size before each one separates its enemies from
        // those of the earlier camps when the fight gets its members.
        const size_t before = spawnedIds.size();
        SpawnCampEnemies(objective, false, cx, cy, sz, j, random);
        // The camp's own gang fight, holding the enemies it just added.
        const int32_t fight = world.CreateObject(140000);
        if (fight == -1) {
            continue;
        }
        world.SetEnabled(fight, false, true);
        world.PlaceObject(fight, cx, cy, sz, 0.0f, 0.0f);
        for (size_t i = before; i < spawnedIds.size(); ++i) {
            world.SetEnabled(spawnedIds[i], false, true);
            world.AddControllerMember(fight, spawnedIds[i], true);
        }
        world.SetScriptGraph(fight, "GangWarFight.graphml");
        AddObject(fight);
        mGenerator->Trace("[random] gang camp %d at %d %d", j, static_cast<int32_t>(cx),
                          static_cast<int32_t>(cy));
    }
    if (!spawnedIds.empty()) {
        targetId = spawnedIds.back();
    }
    // Each camp has set the target count to its own size; this replaces it with the number of
    // enemies created in all camps together.
    setTargetCount(objective, static_cast<int32_t>(spawnedIds.size()));
}

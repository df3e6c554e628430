/*
 * Turns settings, XML groups and path nodes into live pedestrians and recycles them as the view
 * moves on. The constructor loads the looks and the district counts; BuildNodeLists has to run
 * after the node map is filled, since both passes return early until it has. SpawnPass compares
 * the current crowd with GetTargetCounts and picks nodes through CollectRing, while RemovalPass
 * measures against a kill centre worked out the same way and releases whoever is outside it.
 * Released pedestrians wait in mIdlePool, which takePedestrian empties before it creates new ones.
 * Update advances mClock, the time SpawnPass is paced by.
 */
#include "pedestrian_manager.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "city_manager.h"
#include "game_random.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "pedestrian.h"
#include "pedestrian_path_node.h"
#include "settings_manager.h"
#include "sound_throttle.h"
#include "traffic_manager.h"
#include "vertix/logger.h"

namespace {

// The talk check's reach (squared, three dimensions) and the hero speed from
// which the crowd stays quiet.
constexpr float kTalkRangeSquared = 1000000.0f;
constexpr float kQuietHeroSpeed = 1000.0f;
// Both intervals go to the sound throttle with the names below; kTalkCheck is only a throttle key
// here and is not passed to PlaySound.
constexpr int32_t kTalkCheckMs = 1000;
constexpr int32_t kCrowdLineMs = 5000;
constexpr const char* kTalkCheck = "VO_CIVTALK_CD";
constexpr const char* kCrowdLine = "EV_VO_DURUDUVER_CIVTALK";
// The spawn and kill centres lie this share of their radius ahead.
constexpr float kCentreAhead = 0.75f;
// Scales a GameRand() value by 2^-31, so that 2^30 becomes exactly 0.5.
constexpr double kTwoPowMinus31 = 1.0 / 2147483648.0;

// Height is ignored: (0, 0, 0) and (300, 400, 900) are 500 apart. A node on a bridge is therefore
// as near as one on the street below it.
float planarDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

const char* attributeOf(const tinyxml2::XMLElement& element, const char* name) {
    return element.Attribute(name);
}

// The cheap range test comes first, so the clip name is fetched only for pedestrians within 1000
// units, that distance included. The clip is matched by case-sensitive substring, so any name that
// contains "wave" counts.
bool isTalking(const CPedestrian& pedestrian, const Vec3& hero) {
    const Vec3 d = pedestrian.position - hero;
    if (d.x * d.x + d.y * d.y + d.z * d.z > kTalkRangeSquared) {
        return false;
    }
    const std::string clip = pedestrian.GetCurrentAnimationName();
    return clip.find("wave") != std::string::npos || clip.find("cheer") != std::string::npos ||
           clip.find("interaction") != std::string::npos;
}

}  // namespace

// Only appends: groups already in the vector stay in front and keep their indices, which is what
// GetStandGroup looks groups up by.
bool ParsePedestrianGroups(const char* text, size_t size, std::vector<PedestrianGroup>& out) {
    tinyxml2::XMLDocument document;
    if (text == nullptr || document.Parse(text, size) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr) {
        return false;
    }
    for (const tinyxml2::XMLElement* element = root->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        const char* name = attributeOf(*element, "name");
        if (name == nullptr) {
            vertix::logf(vertix::ELL_WARNING, "pedestrian group on line %d has no name: skipped",
                         element->GetLineNum());
            // A skipped group takes no index. With the second of three groups unnamed, the third
            // ends up at index 1.
            continue;
        }
        PedestrianGroup group;
        group.name = name;
        const char* always = attributeOf(*element, "always_generate");
        // Only the exact text "true" switches this on; "True", "1" or a missing attribute leave it
        // off.
        group.alwaysGenerate = always != nullptr && std::strcmp(always, "true") == 0;
        for (const tinyxml2::XMLElement* item = element->FirstChildElement(); item != nullptr;
             item = item->NextSiblingElement()) {
            const char* mesh = attributeOf(*item, "meshfile");
            const char* animation = attributeOf(*item, "anifile");
            const char* male = attributeOf(*item, "male");
            const char* graph = attributeOf(*item, "automatfile");
            if (mesh == nullptr || animation == nullptr || male == nullptr || graph == nullptr) {
                vertix::logf(vertix::ELL_WARNING,
                             "pedestrian template on line %d of group %s lacks an attribute: "
                             "skipped",
                             item->GetLineNum(), name);
                continue;
            }
            // The attribute pointers belong to the document, which ends with this function; the
            // template's strings hold copies.
            group.templates.push_back({mesh, animation, std::strcmp(male, "true") == 0, graph});
        }
        // A group is kept even when it has no usable template, so the indices after it do not
        // move. Users of a group must therefore test for empty templates before drawing one at
        // random.
        out.push_back(std::move(group));
    }
    return true;
}

// Only the last dot counts: "city.v2.xml" gives "city.v2". A name such as ".xml" gives an empty
// string, for which the constructor loads no table.
std::string DistrictTableName(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

CPedestrianManager::CPedestrianManager() {
    mPoolCapacity = GetDeviceProfileInt(FixedString128("NPC_PedestrianPoolSize"), 0);
    mDistrictFile = GetDeviceProfileString(FixedString128("PedestrianArea"), std::string());
    // Missing keys are named once and read as 0: a level without "NPC"
    // settings spawns at its hero's feet and removes at once, which shows.
    mSpawnRadius = RequiredSettingInt("LevelSettings", "NPC", "NpcSpawnRadius");
    mKillRadius = RequiredSettingInt("LevelSettings", "NPC", "NpcKillRadius");
    mSpawnInterval = RequiredSettingInt("LevelSettings", "NPC", "NpcSpawnInterval");
    LoadGroupFile(mWalkGroups, "PedestrianGroup.xml");
    LoadGroupFile(mStandGroups, "PedestrianStandGroup.xml");
    // The table has to be loaded before the loop below asks for its counts. The string is a named
    // local because its c_str() is used until the end of the constructor.
    const std::string table = DistrictTableName(mDistrictFile);
    if (CSettingsManager* settings = CSettingsManager::GetInstance();
        settings != nullptr && !table.empty()) {
        settings->LoadTable(table.c_str(), true);
    }
    for (int32_t i = 0; i < kDistricts; ++i) {
        // Column 0 holds walkers and column 1 standers, in the order of kDistrictNames.
        // GetTargetCounts pairs the rows with the sound weights by index alone, so both orders
        // must agree.
        mDistrictCounts[static_cast<size_t>(i)] = {
            RequiredSettingInt(table.c_str(), kDistrictNames[i], "WalkNum"),
            RequiredSettingInt(table.c_str(), kDistrictNames[i], "StandNum")};
    }
}

CPedestrianManager::~CPedestrianManager() = default;

void CPedestrianManager::LoadGroupFile(std::vector<PedestrianGroup>& groups, const char* fileName) {
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(fileName, false);
    if (stream == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "%s not found: no pedestrian groups from it", fileName);
        return;
    }
    // tinyxml2 takes the length, so the bytes need no terminating zero of
    // their own; a copy keeps the stream's buffer untouched.
    const std::string text(reinterpret_cast<const char*>(stream->Data()),
                           static_cast<size_t>(stream->Size()));
    if (!ParsePedestrianGroups(text.c_str(), text.size(), groups)) {
        vertix::logf(vertix::ELL_WARNING, "%s is not well-formed XML: no pedestrian groups",
                     fileName);
    }
}

// The lists borrow the map's nodes and do not own them. Call this only once the map is filled: the
// flag is set whatever was found, and later calls return at once until ForgetNodes clears it.
// Nodes of any kind other than walk or stand go into neither list.
void CPedestrianManager::BuildNodeLists() {
    if (mNodesBuilt) {
        return;
    }
    if (const CPedestrianNodeMap* map = CPedestrianNodeMap::Instance()) {
        for (const auto& [nodeId, node] : map->Nodes()) {
            if (node->GetKind() == CPedestrianPathNode::kWalk) {
                mWalkNodes.push_back(node);
            } else if (node->GetKind() == CPedestrianPathNode::kStand) {
                mStandNodes.push_back(node);
            }
        }
    }
    mNodesBuilt = true;
}

// The index comes from level data, so it may be out of range; the sign is tested before the cast,
// which would turn -1 into a huge number. The result points into mStandGroups and holds only while
// that vector is unchanged.
const PedestrianGroup* CPedestrianManager::GetStandGroup(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= mStandGroups.size()) {
        return nullptr;
    }
    return &mStandGroups[static_cast<size_t>(index)];
}

namespace {

// A target truncated towards zero as the sum is made in float; counts and
// weights come from data, so a sum past the int range saturates and one that
// is not a number counts none.
int32_t wholeCount(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The clamp is done in double because float cannot hold 2147483647 exactly, and casting an
    // out-of-range value to int32_t is undefined. Infinities end at the limits too.
    return static_cast<int32_t>(
        std::clamp(static_cast<double>(value), -2147483648.0, 2147483647.0));
}

}  // namespace

// Sums count times weight over the districts and truncates after each one, not once at the end.
// Two districts of 3 walkers at weight 0.5 give 1.5, cut to 1, then 2.5, cut to 2, where a single
// final cut would give 3.
std::pair<int32_t, int32_t> CPedestrianManager::GetTargetCounts() const {
    const IObjectSoundManager* sound = CGameObject::Services().sound;
    const DistrictWeights weights =
        sound != nullptr ? sound->GetDistrictWeights() : DistrictWeightsFromSettings();
    int32_t walkers = 0;
    int32_t standers = 0;
    for (size_t i = 0; i < static_cast<size_t>(kDistricts); ++i) {
        const float w = weights[i];
        walkers = wholeCount(static_cast<float>(mDistrictCounts[i][0]) * w +
                             static_cast<float>(walkers));
        standers = wholeCount(static_cast<float>(mDistrictCounts[i][1]) * w +
                              static_cast<float>(standers));
    }
    return {walkers, standers};
}

// Flattens the camera's line of sight and makes it unit length again: an offset of (3, 0, -4)
// becomes (0.6, 0, -0.8), then (0.6, 0, 0), then (1, 0, 0). A camera looking straight down yields
// the zero vector, which puts both centres on the hero. Without a camera the player's forward
// vector is returned as it is.
Vec3 CPedestrianManager::ViewDirection() {
    const TrafficView& view = CurrentTrafficView();
    if (!view.hasCamera) {
        return view.playerForward;
    }
    Vec3 d = view.cameraTarget - view.cameraPosition;
    const float length = static_cast<float>(d.getLength());
    if (length > 0.0f) {
        d = d * (1.0f / length);
    }
    Vec3 v(d.x, d.y, 0.0f);
    const float planar = std::sqrt(v.x * v.x + v.y * v.y);
    if (planar > 0.0f) {
        v = v * (1.0f / planar);
    }
    return v;
}

// The two circles have different centres, so the ring is lopsided. With radii 1000 and 2000 and
// the hero at 0 looking along x, the centres lie at 750 and 1500; on that axis nodes between 1750
// and 3500 qualify ahead, but only those between -500 and -250 behind. The out vector is emptied
// first.
void CPedestrianManager::CollectRing(const std::vector<CPedestrianPathNode*>& nodes,
                                     const Vec3& spawnCentre, const Vec3& killCentre,
                                     float spawnRadius, float killRadius, bool freeOnly,
                                     std::vector<CPedestrianPathNode*>& out) {
    out.clear();
    for (CPedestrianPathNode* node : nodes) {
        if ((!freeOnly || !node->IsOccupied()) &&
            planarDistance(node->position, spawnCentre) > spawnRadius &&
            planarDistance(node->position, killCentre) < killRadius) {
            out.push_back(node);
        }
    }
}

// Uses >= where CollectRing uses <, so for the same centre and radius a node picked for spawning
// is never already due for removal.
bool CPedestrianManager::IsBeyondKill(const Vec3& point, const Vec3& killCentre, float killRadius) {
    return planarDistance(point, killCentre) >= killRadius;
}

// The caller must put the result into a list, as a pooled pedestrian has just left the only one
// that held it. Null means that there is no object manager or that the created object is not a
// CPedestrian.
CPedestrian* CPedestrianManager::takePedestrian() {
    if (!mIdlePool.empty()) {
        CPedestrian* pedestrian = mIdlePool.back();
        mIdlePool.pop_back();
        pedestrian->active = 1;
        pedestrian->SetVisible(true);
        return pedestrian;
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return nullptr;
    }
    // The lowest random bit picks one of the two pedestrian types; this applies to new objects
    // only, since a pooled one keeps its type.
    const int32_t type = (GameRand() & 1) == 0 ? kOtherType : kMaleType;
    return dynamic_cast<CPedestrian*>(manager->CreateObject(type));
}

// Does nothing until the node lists are built and Update has moved the clock off 0.
void CPedestrianManager::SpawnPass() {
    if (!mNodesBuilt || mClock == 0) {
        return;
    }
    const Vec3 v = ViewDirection();
    if (mClock < mNextSpawnTime) {
        return;
    }
    const Vec3 hero = CurrentTrafficView().playerPosition;
    Vec3 spawnCentre = hero + v * (kCentreAhead * static_cast<float>(mSpawnRadius));
    Vec3 killCentre = hero + v * (kCentreAhead * static_cast<float>(mKillRadius));
    // The player's forward vector may have a vertical part; both centres are kept at the hero's
    // height.
    spawnCentre.z = hero.z;
    killCentre.z = hero.z;
    const auto [walkersWanted, standersWanted] = GetTargetCounts();
    // Compared as signed numbers: against an unsigned size a negative target would turn into a
    // huge one and spawn without end.
    if (static_cast<int64_t>(mWalkers.size()) < walkersWanted) {
        spawnWalkers(spawnCentre, killCentre, walkersWanted);
    }
    // Standers of always-generate groups are not in this count, so they use up none of the target.
    // Their spots are filled in spawnStanders, which runs only while ordinary standers are short.
    if (mOrdinaryStanders < standersWanted) {
        spawnStanders(spawnCentre, killCentre);
    }
    // Set even when nothing could be spawned, so a pass without candidates also waits a full
    // interval. At clock 5000 with an interval of 300 the next pass is due at 5300.
    mNextSpawnTime = mClock + mSpawnInterval;
}

// Spawns one walker at a random ring node and possibly a file of others behind the same choice,
// spaced along one of the node's links. All of them share the heading, the spawn node and the
// target node.
void CPedestrianManager::spawnWalkers(const Vec3& spawnCentre, const Vec3& killCentre,
                                      int32_t wanted) {
    // Walkers take their looks from the first walk group; without one (or
    // with an empty one) a walker would have no model and no graph, so none
    // is spawned.
    if (mWalkGroups.empty() || mWalkGroups.front().templates.empty()) {
        return;
    }
    std::vector<CPedestrianPathNode*> candidates;
    // Occupied nodes are accepted here: walkers do not claim their node, so one node can start
    // many.
    CollectRing(mWalkNodes, spawnCentre, killCentre, static_cast<float>(mSpawnRadius),
                static_cast<float>(mKillRadius), false, candidates);
    if (candidates.empty()) {
        return;
    }
    CPedestrianPathNode* start =
        candidates[static_cast<size_t>(RandomBelow(static_cast<int32_t>(candidates.size())))];
    std::vector<Vec3> places{start->position};
    // This facing stays when the node has no links, the link's id is not in the map, or the linked
    // node is at the same spot.
    Vec3 heading = start->direction;
    const CPedestrianNodeMap* map = CPedestrianNodeMap::Instance();
    if (!start->GetLinks().empty()) {
        const int32_t link = start->GetLinks()[static_cast<size_t>(
            RandomBelow(static_cast<int32_t>(start->GetLinks().size())))];
        const CPedestrianPathNode* next = map != nullptr ? map->Find(link) : nullptr;
        if (next != nullptr) {
            const float dx = next->position.x - start->position.x;
            const float dy = next->position.y - start->position.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // A link to a node at the same spot keeps the node's own facing
            // (its direction would be 0 / 0).
            if (length > 0.0f) {
                heading = Vec3(dx / length, dy / length, 0.0f);
            }
            const int64_t walkersBefore = static_cast<int64_t>(mWalkers.size());
            for (int32_t k = 1;; ++k) {
                // The length test keeps each extra walker short of the linked node: on a link of
                // 700 they stand at 200, 400 and 600, and step 4 stops because 700 <= 800.
                if (wanted < walkersBefore + k || length <= kChainSpacing * static_cast<float>(k)) {
                    break;
                }
                // The heading has no vertical part, so the extra places keep the start node's
                // height even on a sloping link.
                places.push_back(start->position +
                                 heading * (kChainSpacing * static_cast<float>(k)));
                // Tested after the place is added, so a chain has at most six extra walkers
                // besides the one on the node.
                if (k >= kMaxChainSteps) {
                    break;
                }
                // A random value above 2^30 ends the chain, which makes long chains rarer than
                // short ones.
                if (static_cast<double>(GameRand()) * kTwoPowMinus31 > 0.5) {
                    break;
                }
            }
        }
    }
    const PedestrianGroup& group = mWalkGroups.front();
    for (const Vec3& place : places) {
        CPedestrian* walker = takePedestrian();
        if (walker == nullptr) {
            continue;
        }
        if (walker->motion != nullptr) {
            walker->motion->SetSpeedAndAcceleration(-1, -1);
        }
        walker->mode = CPedestrian::kWalker;
        walker->SetSpawnNode(start);
        walker->SetPosition(place);
        walker->SetOrientation(heading, Vec3(0.0f, 0.0f, 1.0f), 0);
        // The body goes along, or the next physics step would carry the
        // walker back to where its body was released.
        walker->ApplyMovement();
        walker->SetTargetNode(start);
        walker->ResetTalkTimer();
        // RemoveAll pools walkers without destroying their graphs, so a reused one may still carry
        // its old graph when the new one is loaded.
        walker->DestroyGraph();
        const PedestrianTemplate& look = group.templates[static_cast<size_t>(
            RandomBelow(static_cast<int32_t>(group.templates.size())))];
        walker->SetAppearance(look);
        walker->LoadGraph(look.graphFile);
        // A pooled or newly made pedestrian has no graph record that runs
        // its graph: starting the walker's graph means running it.
        walker->SetFlags(object_flags::kRunGraph, true);
        mWalkers.push_back(walker);
    }
}

void CPedestrianManager::spawnStanders(const Vec3& spawnCentre, const Vec3& killCentre) {
    std::vector<CPedestrianPathNode*> candidates;
    CollectRing(mStandNodes, spawnCentre, killCentre, static_cast<float>(mSpawnRadius),
                static_cast<float>(mKillRadius), true, candidates);
    if (candidates.empty()) {
        return;
    }
    CPedestrianPathNode* chosen =
        candidates[static_cast<size_t>(RandomBelow(static_cast<int32_t>(candidates.size())))];
    SpawnStander(chosen);
    // Always-generate groups fill every free spot of theirs in the ring.
    for (CPedestrianPathNode* node : candidates) {
        // The candidates were collected before the random spawn above, so occupancy is read again;
        // otherwise that spot could get a second stander.
        const PedestrianGroup* group = GetStandGroup(node->groupIndex);
        if (group != nullptr && group->alwaysGenerate && !node->IsOccupied()) {
            SpawnStander(node);
        }
    }
}

// Does not look at the occupied flag itself: callers must pass a free node.
bool CPedestrianManager::SpawnStander(CPedestrianPathNode* node) {
    if (node == nullptr) {
        return false;
    }
    const PedestrianGroup* group = GetStandGroup(node->groupIndex);
    // Hand-over keeps only nodes whose group has looks; a group that lost
    // them would make rand() % 0.
    if (group == nullptr || group->templates.empty()) {
        return false;
    }
    const PedestrianTemplate& look = group->templates[static_cast<size_t>(
        RandomBelow(static_cast<int32_t>(group->templates.size())))];
    // Taken only after the group has passed its tests. A pedestrian drawn from the pool and then
    // given up would be in no list and never be reused.
    CPedestrian* stander = takePedestrian();
    if (stander == nullptr) {
        return false;
    }
    if (stander->motion != nullptr) {
        stander->motion->SetSpeedAndAcceleration(-1, -1);
    }
    stander->mode = CPedestrian::kStander;
    // freeSpot finds the spot to release through this node.
    stander->SetSpawnNode(node);
    stander->SetPosition(node->position);
    stander->SetOrientation(node->direction, Vec3(0.0f, 0.0f, 1.0f), 0);
    stander->ApplyMovement();
    stander->SetTargetNode(nullptr);
    stander->ResetTalkTimer();
    stander->SetAppearance(look);
    stander->SetScriptGraph(look.graphFile);
    stander->SetFlags(object_flags::kRunGraph, true);
    mStanders.push_back(stander);
    node->SetOccupied(true);
    // Must mirror the condition in freeSpot, or the count drifts away from the standers that
    // exist.
    if (!group->alwaysGenerate) {
        ++mOrdinaryStanders;
    }
    return true;
}

// Expects the pedestrian to be out of mWalkers and mStanders already. Below the pool's capacity it
// is stopped, hidden and kept for reuse; otherwise its lifetime is set to 0. With the default
// capacity of 0 nothing is pooled.
void CPedestrianManager::release(CPedestrian* pedestrian) {
    if (static_cast<int64_t>(mIdlePool.size()) < mPoolCapacity) {
        if (pedestrian->motion != nullptr) {
            pedestrian->motion->SetSpeed(0.0f);
        }
        pedestrian->active = 0;
        pedestrian->SetVisible(false);
        mIdlePool.push_back(pedestrian);
    } else {
        pedestrian->SetLifetime(0);
    }
}

// Undoes the bookkeeping of SpawnStander and leaves mStanders to the caller. The test against 0
// keeps the count from going negative.
void CPedestrianManager::freeSpot(CPedestrian* stander) {
    CPedestrianPathNode* node = stander->GetSpawnNode();
    if (node == nullptr) {
        return;
    }
    node->SetOccupied(false);
    const PedestrianGroup* group = GetStandGroup(node->groupIndex);
    if (group != nullptr && !group->alwaysGenerate && mOrdinaryStanders > 0) {
        --mOrdinaryStanders;
    }
}

// Unlike SpawnPass it is not paced by the clock, so each call tests every walker and stander.
void CPedestrianManager::RemovalPass() {
    if (!mNodesBuilt) {
        return;
    }
    const Vec3 v = ViewDirection();
    const Vec3 hero = CurrentTrafficView().playerPosition;
    const Vec3 killCentre = hero + v * (kCentreAhead * static_cast<float>(mKillRadius));
    const auto far = [&](const CPedestrian* p) {
        return IsBeyondKill(p->position, killCentre, static_cast<float>(mKillRadius));
    };
    // Leavers are first moved out of the member list and released afterwards. If a release led to
    // Forget, which erases from the same vectors, a loop still running over them would lose its
    // iterators.
    std::vector<CPedestrian*> leaving;
    for (auto it = mWalkers.begin(); it != mWalkers.end();) {
        if (far(*it)) {
            leaving.push_back(*it);
            it = mWalkers.erase(it);
        } else {
            ++it;
        }
    }
    for (CPedestrian* walker : leaving) {
        walker->DestroyGraph();
        release(walker);
    }
    leaving.clear();
    for (auto it = mStanders.begin(); it != mStanders.end();) {
        if (far(*it)) {
            leaving.push_back(*it);
            it = mStanders.erase(it);
        } else {
            ++it;
        }
    }
    for (CPedestrian* stander : leaving) {
        stander->DestroyGraph();
        // Comes before the release because it still needs the stander's spawn node.
        freeSpot(stander);
        release(stander);
    }
}

void CPedestrianManager::RemoveAll() {
    // The standers' spots are freed with them: left occupied, those spots
    // would get no stander for the rest of the level.
    std::vector<CPedestrian*> walkers;
    std::vector<CPedestrian*> standers;
    // Swapping empties the members before the first release, so a Forget call meanwhile finds
    // nothing in them: it cannot disturb these loops or free a spot twice.
    walkers.swap(mWalkers);
    standers.swap(mStanders);
    for (CPedestrian* walker : walkers) {
        release(walker);
    }
    for (CPedestrian* stander : standers) {
        freeSpot(stander);
        release(stander);
    }
}

// Call it while the pedestrian still exists, since freeSpot reads its spawn node. The spot is
// freed only if the pedestrian was found among the standers; for a walker or an idle one nothing
// but the list entry goes.
void CPedestrianManager::Forget(CPedestrian* pedestrian) {
    mWalkers.erase(std::remove(mWalkers.begin(), mWalkers.end(), pedestrian), mWalkers.end());
    const auto stander = std::find(mStanders.begin(), mStanders.end(), pedestrian);
    if (stander != mStanders.end()) {
        mStanders.erase(stander);
        freeSpot(pedestrian);
    }
    mIdlePool.erase(std::remove(mIdlePool.begin(), mIdlePool.end(), pedestrian), mIdlePool.end());
}

// The node map's destructor calls this before it deletes its nodes. Pedestrians stay in their
// lists, and the idle ones are included because they too may hold nodes from earlier use.
void CPedestrianManager::ForgetNodes() {
    mWalkNodes.clear();
    mStandNodes.clear();
    // Also stops both passes until BuildNodeLists has run again.
    mNodesBuilt = false;
    for (const std::vector<CPedestrian*>* list : {&mWalkers, &mStanders, &mIdlePool}) {
        for (CPedestrian* pedestrian : *list) {
            pedestrian->ForgetNodes();
        }
    }
}

void CPedestrianManager::Update(int32_t ms) {
    // Advanced before any early return, so spawning keeps its pace without a hero and between talk
    // checks.
    mClock += ms;
    CGameObject* hero = CGameObject::Player();
    if (hero == nullptr || !CSoundThrottle::Global().CanPlay(kTalkCheck, kTalkCheckMs)) {
        return;
    }
    // Recounted only when a check is due; in between, Talkers() reports the last result. Idle
    // pedestrians are left out.
    mTalkers = 0;
    for (const std::vector<CPedestrian*>* list : {&mWalkers, &mStanders}) {
        for (const CPedestrian* pedestrian : *list) {
            if (isTalking(*pedestrian, hero->position)) {
                ++mTalkers;
            }
        }
    }
    const float heroSpeed = hero->motion != nullptr ? hero->motion->GetSpeed() : 0.0f;
    // It takes at least three talkers and a hero slower than 1000; a hero without a motion
    // component counts as standing still.
    if (mTalkers <= 2 || heroSpeed >= kQuietHeroSpeed) {
        return;
    }
    // Asked last, so the line's own throttle is consulted only when the crowd has reason to speak.
    if (CSoundThrottle::Global().CanPlay(kCrowdLine, kCrowdLineMs)) {
        if (IObjectSoundManager* sound = CGameObject::Services().sound) {
            sound->PlaySound(kCrowdLine, hero->position, std::string(), 1, 1);
        }
    }
}

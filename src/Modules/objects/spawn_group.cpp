/*
 * Creates objects at a group's own place and at its spawn points, keeps their ids in slots, and
 * later expires them or tests whether they are gone. Spawn, Despawn and IsWipedOut run through
 * visitLinked, which extends them to the groups reachable over linkedIds. Slots hold ids rather
 * than pointers, so a vanished object shows up as a failed lookup. ApplyRecord supplies types,
 * points, links and waits; graph conditions and actions then read and drive the group.
 */
#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_set>

#include "graph_instance.h"
#include "spawn_group.h"
#include "object_manager.h"
#include "progress_service.h"

namespace {

int32_t spawnRandom() {
    return ServiceRandom().Next();
}

// A float distance as the int a condition answers, held to the int range.
int32_t distanceAsInt(float distance) {
    // Written as a negation so that NaN enters the branch too, where it gives 0. The limit is the
    // largest float below 2^31; that value and anything above it, infinity included, give
    // INT32_MAX.
    if (!(distance < 2147483520.0f)) {
        return distance > 0.0f ? INT32_MAX : 0;
    }
    return static_cast<int32_t>(distance);
}

}  // namespace

CSpawnGroup::CSpawnGroup(int32_t typeId) : CGameObject(typeId) {
    // In these tables -1 marks an empty entry.
    spawnPointIds.fill(-1);
    spawned.fill(-1);
    linkedIds.fill(-1);
}

CSpawnGroup::~CSpawnGroup() {
    // Expires this group's own objects only; Despawn would reach the linked groups as well.
    if (removeOnDestroy) {
        expireSpawned();
    }
}

void CSpawnGroup::ApplyRecord(const CSpawnGroupRecord& record) {
    defaultType = record.defaultType;
    typeIds.clear();
    // The default type is a candidate like the listed ones: default 5 with list 7, 9 gives three
    // choices. An empty list leaves one entry, and pickType then returns the default without
    // drawing a random number.
    typeIds.push_back(record.defaultType);
    typeIds.insert(typeIds.end(), record.typeIds.begin(), record.typeIds.end());
    value0 = record.items[0];
    value1 = record.items[1];
    value2 = record.items[2];
    value3 = record.items[3];
    refObjectId = record.items[4];
    value5 = record.items[5];
    value6 = record.items[6];
    counter = record.items[7];
    waitMs = record.items[8];
    // Held in 64 bits: a large count of seconds would overflow.
    leafWaitMs = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{record.items[9]} * 1000, INT32_MIN, INT32_MAX));
    distanceObjectId = record.items[10];
    // The tables end where they end; a longer list is cut there.
    spawnPointIds.fill(-1);
    spawnPointCount = static_cast<int32_t>(
        std::min<size_t>(record.spawnPointIds.size(), static_cast<size_t>(kMaxSpawnPoints)));
    std::copy_n(record.spawnPointIds.begin(), spawnPointCount, spawnPointIds.begin());
    linkedIds.fill(-1);
    size_t links = 0;
    // Links to the group itself are dropped and the rest packed to the front, so id must already
    // be set when the record is applied.
    for (const int32_t linked : record.linkedIds) {
        if (linked != id && links < linkedIds.size()) {
            linkedIds[links++] = linked;
        }
    }
    valueA = record.valueA;
    valueB = record.valueB;
    faceSpawnPoint = record.faceSpawnPoint;
    removeOnDestroy = record.removeOnDestroy;
    name1 = FixedString(record.name1);
    name2 = FixedString(record.name2);
    graphFiles = record.graphFiles;
    signalled = false;
}

void CSpawnGroup::Activate() {
    CGameObject::Activate();
    // Reaches the directly linked groups only, unlike visitLinked, which follows their links in
    // turn.
    for (CSpawnGroup* group : linkedGroups()) {
        group->SetFlags(object_flags::kRunGraph, false);
    }
}

void CSpawnGroup::ApplyPlacement(const PlacementRecord& record) {
    CGameObject::ApplyPlacement(record);
    placementValue = record.trailingValue;
}

std::vector<CSpawnGroup*> CSpawnGroup::linkedGroups() const {
    std::vector<CSpawnGroup*> groups;
    for (const int32_t linked : linkedIds) {
        // Ids below 1, ids without a live object and objects that are not spawn groups are passed
        // over silently.
        if (linked >= 1 && linked != id) {
            if (auto* group = dynamic_cast<CSpawnGroup*>(FindLiveObject(linked))) {
                groups.push_back(group);
            }
        }
    }
    return groups;
}

// Walks breadth first from this group and stops with false as soon as a visit returns false. If A
// links B, and B links A and C, the order is A, B, C. The queue holds plain pointers, so a visit
// must not destroy a group.
template <typename Visit>
bool CSpawnGroup::visitLinked(Visit visit) {
    // Groups that link each other are each visited once.
    std::unordered_set<CSpawnGroup*> seen{this};
    std::deque<CSpawnGroup*> queue{this};
    while (!queue.empty()) {
        CSpawnGroup* group = queue.front();
        queue.pop_front();
        if (!visit(*group)) {
            return false;
        }
        for (CSpawnGroup* linked : group->linkedGroups()) {
            if (seen.insert(linked).second) {
                queue.push_back(linked);
            }
        }
    }
    return true;
}

int32_t CSpawnGroup::pickType() {
    if (typeIds.size() > 1) {
        // The cast to an unsigned type comes before the remainder, so even a negative draw would
        // give a valid index.
        return typeIds[static_cast<size_t>(spawnRandom()) % typeIds.size()];
    }
    return defaultType;
}

void CSpawnGroup::Spawn() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    visitLinked([manager](CSpawnGroup& group) {
        // Place 0 is the group itself; a slot per place, so at most 12.
        const int32_t places = std::min(group.spawnPointCount + 1, kSlots);
        for (int32_t place = 0; place < places; ++place) {
            // Place n above 0 uses spawn point n - 1: with 3 points there are 4 places, and place
            // 3 reads spawnPointIds[2].
            CGameObject* at = place == 0 ? &group : FindLiveObject(group.spawnPointIds[place - 1]);
            if (at == nullptr) {
                continue;
            }
            // Taken before the object is made: creating may move the table.
            const Vec3 where = at->position;
            const Vec3 heading = at->GetPlanarHeading();
            CGameObject* object = manager->CreateObject(group.pickType());
            if (object == nullptr) {
                // A missing spawn point or a failed creation skips this place alone, and its slot
                // keeps what it held.
                continue;
            }
            object->PlaceAt(where);
            if (group.faceSpawnPoint) {
                object->FaceDirection(heading, 0);
            }
            // The object's body was made where its class placed it: left
            // there, the next physics step would carry the object back.
            object->ApplyMovement();
            object->names[0] = group.name1;
            object->names[1] = group.name2;
            // The check also keeps the remainder below from dividing by zero.
            if (!group.graphFiles.empty()) {
                const size_t pick = static_cast<size_t>(spawnRandom()) % group.graphFiles.size();
                object->LoadGraph(group.graphFiles[pick]);
            }
            object->SetVisible(true);
            // Tested after the graph is loaded: only an object still in state 0 is moved to state
            // 1.
            if (object->stateId == 0) {
                object->SetActiveState(1);
            }
            group.spawned[place] = object->id;
        }
        return true;
    });
}

void CSpawnGroup::expireSpawned() {
    for (int32_t& slot : spawned) {
        if (CGameObject* object = slot != -1 ? FindLiveObject(slot) : nullptr) {
            // The object is given a lifetime of 0 rather than being destroyed here. Its slot is
            // emptied at once, so a second call does not touch it again.
            object->SetLifetime(0);
        }
        slot = -1;
    }
}

// Covers the linked groups whatever their removeOnDestroy says, since that flag matters only in
// the destructor.
void CSpawnGroup::Despawn() {
    visitLinked([](CSpawnGroup& group) {
        group.expireSpawned();
        return true;
    });
}

// True when no visited group has a live spawned object left, which includes groups that have
// spawned nothing. The walk ends at the first group with a survivor.
bool CSpawnGroup::IsWipedOut() {
    return visitLinked([](CSpawnGroup& group) {
        bool wiped = true;
        for (int32_t& slot : group.spawned) {
            if (slot != -1 && FindLiveObject(slot) == nullptr) {
                // Forgetting a dead id keeps a later object that might receive the same id from
                // counting as a survivor. With slots 12 (gone) and 15 (alive), 12 becomes -1 and
                // the answer is false.
                slot = -1;
            }
            wiped = wiped && slot < 1;
        }
        return wiped;
    });
}

int32_t CSpawnGroup::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                       const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 416:
            return counter != 0 ? 1 : 0;
        case 417:
            return refObjectId != -1 ? 1 : 0;
        case 418:
            return value0;
        case 419:
            return refObjectId;
        case kConditionWipedOut:
            return IsWipedOut() ? 1 : 0;
        case 421: {
            // Here -1 stands for the player. If the object is not found the answer is 0, the same
            // as for no distance at all.
            const CGameObject* other =
                distanceObjectId == -1 ? Player() : FindLiveObject(distanceObjectId);
            return other != nullptr ? distanceAsInt(GetDistanceTo(*other)) : 0;
        }
        case 422:
            // A wait below 1 is over at once, even without a graph; a positive one can never end
            // without a graph.
            if (leafWaitMs < 1) {
                return 1;
            }
            return graph != nullptr && graph->GetLeafStateTime() >= leafWaitMs ? 1 : 0;
        case 424: {
            const int64_t elapsed = graph != nullptr ? graph->ElapsedMs() : 0;
            // Measures the time since the state was entered, in 64 bits. With 5200 elapsed, entry
            // at 4000 and a wait of 1000, 1200 >= 1000 answers 1.
            return elapsed - int64_t{state.enteredAt} >= waitMs ? 1 : 0;
        }
        case 426:
            return 0;
        case 427:
            return signalled ? 1 : 0;
        case 428:
            return counter;
        case 445:
            // Any other valueB leaves the answer to the base class.
            if (valueB == 1) {
                return 1;
            }
            break;
        default:
            break;
    }
    return CGameObject::EvaluateCondition(state, conditionId, arguments);
}

void CSpawnGroup::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case kActionSpawn:
            Spawn();
            return;
        case kActionDespawn:
            Despawn();
            return;
        case 630:
            // Counting down stops at 0, where condition 416 turns to 0: from 2, a third call
            // changes nothing.
            if (counter >= 1) {
                --counter;
            }
            return;
        case 631:
        case 632:
            // Accepted without effect and not handed on to the base class.
            return;
        case 633:
            if (auto* group = dynamic_cast<CSpawnGroup*>(FindLiveObject(param1))) {
                // Condition 427 of the named group reads this, and applying a record to that group
                // clears it.
                group->signalled = true;
            }
            return;
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

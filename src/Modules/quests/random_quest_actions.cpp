// The behaviour-graph actions and the condition of random quests: the thief
// search, the hospital run, the countdown and the object codes.
#include <algorithm>
#include <cmath>

#include "game_random.h"
#include "quest_manager.h"
#include "random_quest.h"
#include "random_quest_generator.h"

namespace {

constexpr const char* kSpotThiefQuest = "RandomQuest10_SpotThief";

IQuestWorld* ActionQuestWorld() {
    CQuestManager* manager = CQuestManager::GetInstance();
    return manager != nullptr ? manager->World() : nullptr;
}

// The target of the thief quest and where it stands; false when missing.
bool SpottedThief(int32_t& id, float& x, float& y, float& z) {
    // The id is written before the position lookup, so a false result can still leave id changed;
    // no caller here reads it after false.
    CQuestManager* manager = CQuestManager::GetInstance();
    IQuestWorld* world = ActionQuestWorld();
    const CQuest* thief =
        manager != nullptr ? manager->FindQuest(FixedString(kSpotThiefQuest)) : nullptr;
    if (thief == nullptr || world == nullptr) {
        return false;
    }
    id = thief->GetTargetObjectId();
    return world->ObjectPosition(id, x, y, z);
}

// int(rand() * 2h / 2^31 - h): a whole offset within the half-size.
int32_t SearchOffset(int32_t halfSize) {
    // Working in double keeps the product from overflowing int32_t. With a halfSize of 100, a draw
    // of 0 gives -100 and a draw of 1073741824 gives 0; the cast cuts towards zero.
    const double draw = static_cast<double>(GameRand());
    return static_cast<int32_t>(draw * 2.0 * halfSize / 2147483648.0 - halfSize);
}

}  // namespace

// The result tells whether the action id was recognised, not whether the work succeeded: a helper
// that stops early for want of a place or a hero still yields true. The helpers rely on the
// generator check made here, as they use mGenerator without one of their own.
bool CRandomQuest::ExecuteRandomAction(int32_t actionId, int32_t p1, int32_t p2) {
    if (mGenerator == nullptr) {
        return false;
    }
    switch (actionId) {
        case 506:
        case 519:
            return true;
        case 507:
            SetObjectCode(p1, p2);
            return true;
        case 508:
            StartSpotThief(p1, p2);
            return true;
        case 509:
            StartCarryToHospital3();
            return true;
        case 511:
            // Three zero coordinates ask the helper to look up the thief that is already in the
            // world.
            PlaceThiefSearchArea(p1, p2, 0.0f, 0.0f, 0.0f);
            return true;
        case 512:
            PlaceHospitalMarker();
            return true;
        case 513:
            ClearObjectCodes();
            return true;
        case 518: {
            // The product is formed in 64 bits and then clamped, so it cannot wrap. A p1 of 0 or
            // less counts as 1; a distance value of 40 with p1 at 1000 gives 40000.
            const int64_t ms = int64_t{GetDistanceValue(0)} * std::max(p1, 1);
            mGenerator->World().StartCountdown(
                static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX)));
            return true;
        }
        case 510:
            StartAmbushBehindHero();
            return true;
        case 539:
            MarkSpottedThief();
            return true;
        default:
            return false;
    }
}

bool CRandomQuest::IsDestinationNear(int32_t distance) const {
    const double apart = HeroDistance(destinationId);
    // A negative distance counts as not near, and so does a distance exactly equal to the limit.
    return apart >= 0.0 && static_cast<float>(apart) < static_cast<float>(distance);
}

void CRandomQuest::PlaceThiefSearchArea(int32_t halfSize, int32_t radius, float x, float y,
                                        float z) {
    IRandomQuestWorld& world = mGenerator->World();
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        int32_t thief = -1;
        if (!SpottedThief(thief, x, y, z)) {
            mGenerator->Trace("[random] %s: no thief to search around", name.c_str());
            return;
        }
        world.SetGuideTarget(-1);
    }
    // The centre is cut to whole units and shifted on each axis separately, so the marker hints at
    // the spot without giving it away. With x at 250.7 and an offset of -40 the marker stands at
    // 210.
    const float mx = static_cast<float>(static_cast<int32_t>(x) + SearchOffset(halfSize));
    const float my = static_cast<float>(static_cast<int32_t>(y) + SearchOffset(halfSize));
    const int32_t marker = world.CreateObject(130001);
    // On a failed creation no area is shown and searchMarkerId keeps its earlier value.
    if (marker == -1) {
        return;
    }
    world.PlaceObject(marker, mx, my, z, 0.0f, 0.0f);
    searchMarkerId = marker;
    world.ShowSearchArea(mx, my, radius);
    AddObject(marker);
    SetObjectCode(12009, marker);
    world.SetGuideTarget(marker);
    mGenerator->Trace("[random] search %d at %d %d", marker, static_cast<int32_t>(mx),
                      static_cast<int32_t>(my));
}

void CRandomQuest::StartSpotThief(int32_t halfSize, int32_t radius) {
    const int32_t place = PickNearHalfPoint(candidatePlaces);
    if (place == -1) {
        mGenerator->Trace("[random] %s: no other place for the thief", name.c_str());
        return;
    }
    startPlace = place;
    float x = 0, y = 0, z = 0;
    if (!StartPlacePosition(x, y, z)) {
        return;
    }
    // The area comes before the spawn, when the new thief cannot be looked up yet, so the
    // coordinates of the start place are passed in. The thief group itself is spawned at the exact
    // place, without the random offset.
    PlaceThiefSearchArea(halfSize, radius, x, y, z);
    SpawnTemplateGroup("SpotThief", x, y, z, 1, false, true, true, true, 1);
}

void CRandomQuest::PlaceHospitalMarker() {
    PickFarPoint();
    SpawnDestinationMarker("CarryToHospital2");
    // The code is set last because it records destinationId as it stands after the point has been
    // picked and the marker spawned.
    SetObjectCode(12007, destinationId);
    mGenerator->Trace("[random] %s: hospital %d (code 12007)", name.c_str(), destinationId);
}

void CRandomQuest::StartCarryToHospital3() {
    const double draw = static_cast<double>(GameRand());
    // Scaling by 2^-30 turns the draw into a fraction to add to 3: a draw of 0 gives 3, and one of
    // 1073741824 gives 4.
    const int32_t count = static_cast<int32_t>(draw * std::ldexp(1.0, -30) + 3.0);
    float x = 0, y = 0, z = 0;
    if (!StartPlacePosition(x, y, z)) {
        return;
    }
    SpawnTemplateGroup("CarryToHospital3", x, y, z, count, false, true, true, true, 0x101);
    IRandomQuestWorld& world = mGenerator->World();
    const int32_t marker = world.CreateObject(130005);
    if (marker != -1) {
        world.PlaceObject(marker, x, y, z, 0.0f, 0.0f);
        world.SetMarkerValues(marker, markerValue, name, "CarryToHospital3");
        AddObject(marker);
    }
    // A limit that is already set is kept. Otherwise each full 2000 units between hero and start
    // place add 1000 to the correction: 5000 units add 2000, since the division drops the
    // remainder. An unknown, negative distance adds nothing.
    if (timeLimit == 0) {
        const double apart = std::max(0.0, HeroDistance(startPlace));
        timeLimit = static_cast<int32_t>(std::clamp<int64_t>(
            int64_t{timeLimitCorrection} + static_cast<int64_t>(apart) / 2000 * 1000, 0,
            INT32_MAX));
    }
    world.SetGuideTarget(startPlace);
}

void CRandomQuest::MarkSpottedThief() {
    int32_t thief = -1;
    float x = 0, y = 0, z = 0;
    if (!SpottedThief(thief, x, y, z)) {
        return;
    }
    if (IQuestWorld* world = ActionQuestWorld()) {
        world->SetMiniMapTarget(thief, 29, name, "SpotThief", 0, true);
    }
    SetObjectCode(12013, thief);
    mGenerator->World().SetGuideTarget(thief);
}

void CRandomQuest::StartAmbushBehindHero() {
    IRandomQuestWorld& world = mGenerator->World();
    SeedGameRand(world.ClockSeconds());
    IQuestWorld* questWorld = ActionQuestWorld();
    float hx = 0, hy = 0, hz = 0, fx = 0, fy = 0;
    if (questWorld == nullptr || !questWorld->HeroPosition(hx, hy, hz) ||
        !world.HeroHeading(fx, fy)) {
        mGenerator->Trace("[random] %s: no hero to ambush", name.c_str());
        return;
    }
    const double length = std::sqrt(double{fx} * fx + double{fy} * fy);
    float vx = 0.0f, vy = 0.0f;
    // The heading is scaled to 500 units and reversed: a heading of (3, 4) has length 5 and gives
    // (-300, -400). A zero heading skips the division and leaves the spawn point at the hero.
    if (length > 0.0) {
        vx = static_cast<float>(-fx / length * 500.0);
        vy = static_cast<float>(-fy / length * 500.0);
    }
    float px = hx + vx, py = hy + vy, pz = hz;
    float rx = 0, ry = 0, rz = 0;
    // A reported hit replaces the point behind the hero. An all-zero result is treated as no hit,
    // even when the call returns true.
    if (world.CastRay(startPlace, hx, hy, hz, vx, vy, 0.0f, rx, ry, rz) &&
        (rx != 0.0f || ry != 0.0f || rz != 0.0f)) {
        px = rx;
        py = ry;
        pz = rz;
    }
    // Without a count parameter there is no group size to draw (no % 0).
    if (countParameter <= 0) {
        mGenerator->Trace("[random] %s: no count parameter for AutoGraph2", name.c_str());
        return;
    }
    // A countParameter of 3 gives a group of 2, 3 or 4.
    const int32_t count = 2 + static_cast<int32_t>(GameRand() % countParameter);
    SpawnTemplateGroup("AutoGraph2", px, py, pz, count, true, true, true, true, 0x101);
    SetObjectCode(12011, GetTargetObjectId());
    // The whole group waits, the quest's earlier spawns too.
    for (int32_t id : spawnedIds) {
        world.ClearEnabledByte(id);
        world.PlayAnimation(id, "idle_loop");
        world.ClearObjectFlags(id, 2);
    }
    mGenerator->Trace("[random] ambush %d behind the hero at %d %d", count,
                      static_cast<int32_t>(px), static_cast<int32_t>(py));
}

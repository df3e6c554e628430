/*
 * Runs the group of enemies around an owner: where each one stands and whose turn it is to attack
 * or assist. Init reads the settings table and lays out three rings of key points for ground and
 * air, stored as offsets to which a target's position is added on use. Each Update drops members
 * whose objects are gone, hands out turns by writing a battle role straight into the chosen enemy,
 * and last moves members whose owner has walked away. Members are kept as ids and looked up again
 * at each use, and the entry lists record which member holds which point.
 */
#include "battle_form.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "enemy_objects.h"
#include "enemy_tables.h"
#include "game_random.h"
#include "motion_component.h"
#include "object_manager.h"
#include "settings_manager.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

constexpr const char* kFormTable = "EnemyForm";
constexpr const char* kFormGroup = "BattleForm";
constexpr uint32_t kCombatEnabledFlag = 0x40;
constexpr int32_t kDelayGranularity = 500;
constexpr float kNoPickDistance = 99999.0f;
// More key points than this on one ring is a broken table, not a formation:
// the rings are not built rather than allocated without bound.
constexpr int32_t kMaxPointsPerRing = 4096;

// The id -1 stands for nobody. The result is null once the object is gone, so callers check it at
// each use instead of keeping the pointer.
CGameObject* FormObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

CEnemy* FormEnemy(int32_t id) {
    // Casting null gives null, so a missing object and one that is not an enemy come out the same.
    return dynamic_cast<CEnemy*>(FormObject(id));
}

CGameObject* CombatTargetOf(const CGameObject& object) {
    return object.combat != nullptr ? object.combat->GetTarget() : nullptr;
}

// A zero vector is returned unchanged instead of being divided by its length. Its dot product with
// anything is then 0.
Vec3 UnitOrSame(const Vec3& v) {
    const float length = v.getLength();
    return length > 0.0f ? v / length : v;
}

// Every key of the group must be in the table: a missing one is named once
// and reads as 0.
int32_t FormInt(const char* key) {
    return RequiredSettingInt(kFormTable, kFormGroup, key);
}

float FormFloat(const char* key) {
    return RequiredSettingFloat(kFormTable, kFormGroup, key);
}

int32_t RingPointCount(const char* key) {
    const int32_t count = FormInt(key);
    // Only the upper bound is enforced here. A count of zero or less passes through, and
    // BuildRings and the point searches stop at it by themselves.
    if (count > kMaxPointsPerRing) {
        vertix::logf(vertix::ELL_WARNING, "EnemyForm: %s of %d is more than %d; no key points", key,
                     count, kMaxPointsPerRing);
        return 0;
    }
    return count;
}

// The value of the first pair whose threshold is at least the count.
bool FirstAtLeast(const std::vector<CBattleForm::TimerPair>& table, int32_t count, int32_t& value) {
    // Pairs are tried in table order, so thresholds are expected to rise. With (2, 3000) and (5,
    // 1500) a count of 3 gives 1500, while a count of 6 matches nothing and leaves the caller's
    // value as it was.
    for (const auto& [threshold, entry] : table) {
        if (threshold >= count) {
            value = entry;
            return true;
        }
    }
    return false;
}

// A random delay in 500 ms steps from the minimum, never reaching the
// maximum.
int32_t DelayInSteps(int32_t minimum, int32_t steps) {
    if (steps < 1) {
        return minimum;
    }
    // A minimum of 2000 with 4 steps gives 2000, 2500, 3000 or 3500.
    return minimum + (GameRand() % steps) * kDelayGranularity;
}

// The points lie ring after ring, so point p belongs to ring p / n at place p % n. The searches,
// the neighbour steps and the air heights all rely on this numbering.
void BuildRings(std::vector<Vec3>& points, int32_t n, int32_t step, const float (&ranges)[3]) {
    points.clear();
    if (n <= 0) {
        return;
    }
    const float angleStep = 360.0f / static_cast<float>(n);
    // With n 12 and step 3 the points are 30 degrees apart and the main ones 90, so rings 0 and 2
    // start at 0 degrees and ring 1 at 45.
    for (int32_t ring = 0; ring < 3; ++ring) {
        // Ring 1 sits half a main gap round so its main points fall between
        // those of the rings beside it.
        float angle = ring == 1 ? static_cast<float>((360 / n) * step) * 0.5f : 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            const float radians = angle * 3.14159265f / 180.0f;
            points.emplace_back(ranges[ring] * std::cos(radians), ranges[ring] * std::sin(radians),
                                0.0f);
            angle += angleStep;
        }
    }
}

}  // namespace

void CBattleForm::Init(CGameObject* owner) {
    leader = owner;
    // The settings come first because both ring builders take their counts, steps and ranges from
    // them.
    ReadSettings();
    BuildGroundPoints();
    BuildAirPoints();
}

void CBattleForm::ReadSettings() {
    // Worlds without the table (tools, unit worlds around a hero) run on
    // zeros quietly; a table that lacks a key is broken data and says so.
    const CSettingsManager* manager = CSettingsManager::GetInstance();
    if (manager == nullptr || manager->FindTable(FixedString128(kFormTable)) == nullptr) {
        settings = Settings();
        // tokenLifetime is not part of the settings structure, so resetting that does not cover
        // it.
        tokenLifetime = 0;
        return;
    }
    // A step below one would make every walk over the main points stand
    // still and every main-point test divide by zero.
    settings.step = std::max(FormInt("KeyPointStep") + 1, 1);
    // The table holds the number of points between two main ones, hence the 1 added: a value of 2
    // makes points 0, 3, 6 and so on the main points.
    settings.stepAir = std::max(FormInt("KeyPointStepAir") + 1, 1);
    settings.pointsPerRing = RingPointCount("PointsInACircle");
    settings.pointsPerRingAir = RingPointCount("PointsInACircleAir");
    static const char* const kRanges[3] = {"Range_1", "Range_2", "Range_3"};
    static const char* const kRangesAir[3] = {"RangeAir_1", "RangeAir_2", "RangeAir_3"};
    static const char* const kOffsets[3] = {"AirOffZ1", "AirOffZ2", "AirOffZ3"};
    for (int32_t i = 0; i < 3; ++i) {
        settings.ranges[i] = FormFloat(kRanges[i]);
        settings.rangesAir[i] = FormFloat(kRangesAir[i]);
        settings.airOffsetZ[i] = FormFloat(kOffsets[i]);
    }
    settings.detectArc = FormFloat("DetectArc");
    settings.searchArc = FormFloat("SearchArc");
    settings.attackTimerMin = FormInt("AttackTimerL");
    // On the ground the longest delay depends on the number of members and is read as a table of
    // pairs. The air version further down is a single number.
    settings.attackTimerMax =
        ParseDelayTable(RequiredSettingString(kFormTable, kFormGroup, "AttackTimerM"));
    settings.assistTimer = FormInt("AssistTimer");
    settings.maxAttackers = FormInt("MaxAttacker");
    settings.moreEnemyRate = FormInt("MoreEnemyRate");
    settings.attackTimerAirMin = FormInt("AttackTimerAirL");
    settings.attackTimerAirMax = FormInt("AttackTimerAirM");
    settings.assistTimerAir = FormInt("AssistTimerAir");
    settings.fightBackRange = FormFloat("FightBackRange");
    tokenLifetime = FormInt("TokenExpireTime");
}

// Reads a list such as "2-3000,5-1500" into the pairs (2, 3000) and (5, 1500), in the order
// written. Pieces that are empty or have no dash are left out.
std::vector<CBattleForm::TimerPair> CBattleForm::ParseDelayTable(const std::string& text) {
    std::vector<TimerPair> table;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string piece = text.substr(start, end - start);
        // The search for the dash starts at the second character so that a leading minus is read
        // as a sign: "-1-500" gives -1 and 500.
        const size_t dash = piece.find('-', 1);
        if (!piece.empty() && dash != std::string::npos) {
            table.emplace_back(ReadLeadingInt(piece.substr(0, dash)),
                               ReadLeadingInt(piece.substr(dash + 1)));
        }
        // After the last piece this passes the end of the text and stops the loop. A trailing
        // comma costs one more round with an empty piece, which is skipped.
        start = end + 1;
    }
    return table;
}

void CBattleForm::BuildGroundPoints() {
    BuildRings(groundPoints, settings.pointsPerRing, settings.step, settings.ranges);
}

void CBattleForm::BuildAirPoints() {
    BuildRings(airPoints, settings.pointsPerRingAir, settings.stepAir, settings.rangesAir);
}

void CBattleForm::AddMember(int32_t id) {
    // Each id is held once, because the size of the list selects the attack delay and the turn
    // loops give every entry its own chance.
    if (std::find(memberIds.begin(), memberIds.end(), id) == memberIds.end()) {
        memberIds.push_back(id);
    }
}

// Frees the points but leaves the id in memberIds. An id that is not a member is ignored, so this
// has to run before the member is removed.
void CBattleForm::ReleaseKeyPoint(int32_t id) {
    if (std::find(memberIds.begin(), memberIds.end(), id) == memberIds.end()) {
        return;
    }
    CGameObject* object = FormObject(id);
    if (object == nullptr) {
        // The object is gone: its points would otherwise stay taken for as
        // long as the formation lives.
        std::erase_if(groundEntries, [id](const KeyPointEntry& e) { return e.memberId == id; });
        // An object that is gone can no longer tell whether it was in the air, so both lists are
        // searched.
        std::erase_if(airEntries, [id](const KeyPointEntry& e) { return e.memberId == id; });
        return;
    }
    auto* enemy = dynamic_cast<CEnemy*>(object);
    const bool air = enemy != nullptr && enemy->IsInAir();
    std::vector<KeyPointEntry>& entries = air ? airEntries : groundEntries;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->memberId != id) {
            ++it;
            continue;
        }
        it = entries.erase(it);
        if (enemy != nullptr) {
            enemy->SnapTargetToGround(Vec3(0.0f, 0.0f, 0.0f));
            // The move state is cleared together with the entry, so the enemy is not left in the
            // state of heading for a place it no longer holds.
            enemy->SetKeyPointMoveState(key_point_move::kNone);
        }
    }
}

// Only the formation's own lists are emptied. The roles and move states already written into the
// enemies stay as they are.
void CBattleForm::Clear() {
    memberIds.clear();
    groundEntries.clear();
    airEntries.clear();
}

void CBattleForm::SetAttackTimerTable(const std::vector<TimerPair>& minTable,
                                      const std::vector<TimerPair>& maxTable) {
    customMinTable = minTable;
    customMaxTable = maxTable;
    // Both tables are needed: if either is empty, the values from the settings stay in force. The
    // custom tables affect ground groups only and take effect the next time a delay is picked.
    customTimers = !minTable.empty() && !maxTable.empty();
}

// Appends to the list without clearing it, and includes each member that still exists, whatever
// its role.
void CBattleForm::GetAttackers(std::vector<CGameObject*>& out) const {
    for (int32_t id : memberIds) {
        if (CGameObject* object = FormObject(id)) {
            out.push_back(object);
        }
    }
}

// A true result means that the next member has slid into this index, so the calling loop must not
// advance.
bool CBattleForm::DropIfGone(size_t index) {
    const int32_t id = memberIds[index];
    if (FormObject(id) != nullptr) {
        return false;
    }
    // The points are released while the id is still listed, since ReleaseKeyPoint ignores ids that
    // are not members.
    ReleaseKeyPoint(id);
    memberIds.erase(memberIds.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void CBattleForm::PickAttackDelay() {
    if (memberIds.empty()) {
        return;
    }
    const auto memberCount = static_cast<int32_t>(memberIds.size());
    // The first member decides for the whole group whether the air or the ground timers apply.
    const CEnemy* first = FormEnemy(memberIds.front());
    if (first != nullptr && first->IsInAir()) {
        assistDelay = settings.assistTimerAir;
        const int32_t minimum = settings.attackTimerAirMin;
        const int32_t maximum = settings.attackTimerAirMax;
        // The difference is taken in 64 bits so that extreme table values cannot overflow. A
        // minimum of 1000 and a maximum of 3000 give 4 steps, thus delays from 1000 to 2500.
        const int64_t steps =
            maximum > minimum ? (int64_t{maximum} - minimum) / kDelayGranularity : 0;
        attackDelay =
            DelayInSteps(minimum, static_cast<int32_t>(std::min<int64_t>(steps, INT32_MAX)));
        return;
    }
    assistDelay = settings.assistTimer;
    int32_t minimum = settings.attackTimerMin;
    // If no threshold covers the member count the maximum stays 0, the span drops below 1 for a
    // minimum of zero or more, and the delay is simply the minimum.
    int32_t maximum = 0;
    if (customTimers) {
        // A count beyond the custom table leaves the minimum from the settings in place.
        FirstAtLeast(customMinTable, memberCount, minimum);
        FirstAtLeast(customMaxTable, memberCount, maximum);
    } else {
        FirstAtLeast(settings.attackTimerMax, memberCount, maximum);
    }
    const int64_t span = int64_t{maximum} - minimum;
    if (span < 1) {
        attackDelay = minimum;
        return;
    }
    // A span below 1000 yields one step, and one step can only give the minimum. The first span
    // that varies is 1000, with two possible delays.
    const int64_t steps = span < 1000 ? 1 : span / kDelayGranularity;
    attackDelay = DelayInSteps(minimum, static_cast<int32_t>(std::min<int64_t>(steps, INT32_MAX)));
}

// Bosses and members fighting someone other than the owner do not hold up the next turn.
bool CBattleForm::NoAttackInProgress() const {
    for (int32_t id : memberIds) {
        const CEnemy* enemy = FormEnemy(id);
        if (enemy != nullptr && !enemy->IsBoss() && CombatTargetOf(*enemy) == Owner() &&
            (enemy->battleRole == battle_role::kAttack ||
             enemy->battleRole == battle_role::kAttackDisplaced)) {
            return false;
        }
    }
    return true;
}

// Unlike the attack test this counts every enemy in the formation, bosses and those with another
// target included.
bool CBattleForm::NoAssistInProgress() const {
    for (int32_t id : memberIds) {
        const CEnemy* enemy = FormEnemy(id);
        if (enemy != nullptr && enemy->battleRole == battle_role::kAssist) {
            return false;
        }
    }
    return true;
}

// The attack and assist clocks run separately, and each restarts only when a turn has been given.
void CBattleForm::Update(int32_t dt) {
    if (memberIds.empty() || Owner() == nullptr) {
        return;
    }
    bool attacksAllowed = true;
    counted = 0;
    // The index moves on only when the member stays, because a dropped one is replaced by the
    // next. After the drop test the object is known to exist.
    for (size_t i = 0; i < memberIds.size();) {
        if (DropIfGone(i)) {
            continue;
        }
        const int32_t id = memberIds[i];
        CGameObject* object = FormObject(id);
        // A single member in this id range is enough to hold back the attacks of the whole
        // formation while the hero has been falling for longer than the limit.
        if (id >= kAirGatedFirstId && id < kAirGatedFirstId + kAirGatedIdCount) {
            const CGameObject* hero = CGameObject::Player();
            if (hero != nullptr && hero->motion != nullptr &&
                hero->motion->fallTimeMs > kHeroAirTimeLimit) {
                attacksAllowed = false;
            }
        }
        // GiveToken and the assist rule below use this count, so it has to be complete before
        // either runs.
        if (!object->IsBoss() && CombatTargetOf(*object) == Owner()) {
            ++counted;
        }
        ++i;
    }

    // While an attack is under way the clock stands still, so the delay is measured from the end
    // of one attack to the start of the next.
    if (NoAttackInProgress()) {
        // A new delay is drawn only while the clock is at zero, that is at the start and after a
        // turn was given. Once time has been added, the drawn delay holds.
        if (attackElapsed < 1) {
            PickAttackDelay();
        }
        if (attackElapsed >= attackDelay && attacksAllowed) {
            bool gave = false;
            if (settings.maxAttackers >= 1) {
                int32_t tries = 0;
                // At least one turn is tried, then chance decides on more. With a rate of 30 the
                // draws 0 to 30 go on, 31 in 100, and no more than maxAttackers calls are made.
                for (;;) {
                    gave = GiveToken(true) || gave;
                    if (GameRand() % 100 > settings.moreEnemyRate) {
                        break;
                    }
                    if (++tries >= settings.maxAttackers) {
                        break;
                    }
                }
            }
            if (gave) {
                attackElapsed = 0;
            } else {
                // When nobody could take the turn the clock runs on, so the next update tries
                // again at once, and after another second GiveToken forgets who went last.
                attackElapsed += dt;
            }
        } else {
            attackElapsed += dt;
            if (attacksAllowed) {
                // Before the delay is over a member close to the owner may still strike early.
                FightBack(dt);
            }
        }
    }

    // A lone enemy gets no assist turn, unless the owner belongs to the enemy group.
    if ((Owner()->IsEnemyGroup() || counted > 1) && NoAssistInProgress()) {
        if (assistElapsed > assistDelay) {
            // If no member qualifies the clock is left past its delay, and the next update tries
            // again.
            if (GiveToken(false)) {
                assistElapsed = 0;
            }
        } else {
            assistElapsed += dt;
        }
    }
    // Runs after the turns are handed out, so a member that has just been given an attack is
    // marked as displaced instead of being sent to a new point.
    CheckReform();
}

bool CBattleForm::MayTakeTurn(const CEnemy& member, bool attack) const {
    if (!member.CanFight()) {
        return false;
    }
    const CGameObject* target = CombatTargetOf(member);
    if (target == nullptr || target != Owner()) {
        return false;
    }
    // These tests apply to attacks only: an assist turn can be given while the owner is busy or
    // has its combat flag off.
    if (attack && (!target->HasFlags(kCombatEnabledFlag) ||
                   (target->combat != nullptr && target->combat->busy != 0))) {
        return false;
    }
    // Height is compared on its own, so a member on another level is passed over however near it
    // is in plan.
    return std::fabs(member.position.z - Owner()->position.z) <=
           static_cast<float>(member.HeightLimit());
}

// Picks one member and writes the role into it, returning false when nobody qualifies. An attack
// goes to a member in front, by distance and chance, an assist to any eligible member by chance
// alone.
bool CBattleForm::GiveToken(bool attack) {
    // The member that went last is normally barred from going again. The bar is lifted for a
    // single fighter, who would otherwise get no second turn, and when the turn is over a second
    // late. The sum is taken in 64 bits so it cannot overflow.
    if (counted == 1 || int64_t{attackElapsed} > int64_t{attackDelay} + 1000) {
        lastAttackerId = -1;
        lastAssistantId = -1;
    }
    int32_t pickId = -1;
    float bestDistance = kNoPickDistance;
    bool frontBuilt = false;
    for (size_t i = 0; i < memberIds.size();) {
        if (DropIfGone(i)) {
            continue;
        }
        const int32_t id = memberIds[i];
        CEnemy* enemy = FormEnemy(id);
        // Advanced here already, so that the continue statements below cannot stall the loop.
        ++i;
        if (enemy == nullptr || !MayTakeTurn(*enemy, attack)) {
            continue;
        }
        const int32_t role = enemy->battleRole;
        // Members that already have a turn are skipped. An engaged one is not on this list and may
        // still be raised to an attack.
        if (role == battle_role::kAssist || role == battle_role::kAttack ||
            role == battle_role::kAttackDisplaced) {
            continue;
        }
        // The first eligible member is taken and each later one replaces it with a chance of 30 in
        // 100. Of three, the first ends up chosen 49 times in 100, the second 21 and the third 30.
        if (!attack) {
            if (pickId == -1) {
                if (id != lastAssistantId) {
                    pickId = id;
                }
            } else if (GameRand() % 100 < 30 && id != lastAssistantId) {
                pickId = id;
            }
            continue;
        }
        // Positions and lives do not change while a token is handed out, so
        // one index built at the first front test answers for every member;
        // MayTakeTurn has made the owner this candidate's target.
        if (!frontBuilt) {
            frontIndex.Build(memberIds, Owner()->position, settings.detectArc);
            frontBuilt = true;
        }
        // A member hidden behind a nearer one gets no attack turn, so attackers do not push
        // through their own line.
        if (!frontIndex.IsFront(enemy->position)) {
            continue;
        }
        const CGameObject* target = CombatTargetOf(*enemy);
        const float distance = enemy->position.getDistanceFrom(target->position);
        const int32_t r = GameRand() % 100;
        // The first candidate is taken outright. After that a nearer one replaces it on draws of
        // 50 to 99 and one as far or further on 0 to 49, so distance does not settle the choice
        // and the turns spread over the group.
        const bool replace = bestDistance < settings.fightBackRange ||
                             (r <= 49 && distance >= bestDistance) ||
                             (distance < bestDistance && (pickId == -1 || r > 49));
        if (replace && id != lastAttackerId) {
            pickId = id;
            bestDistance = distance;
            // A member this close to the owner gets the turn at once, without looking at the rest.
            if (distance < settings.fightBackRange) {
                break;
            }
        }
    }
    // If no one was picked the id is still -1, which resolves to null.
    CEnemy* pick = FormEnemy(pickId);
    if (pick == nullptr) {
        return false;
    }
    if (attack) {
        pick->battleRole = battle_role::kAttack;
        lastAttackerId = pickId;
    } else if (pick->IsInAir()) {
        // An assist turn makes a flying member engage in each case, and one on the ground in 75 of
        // 100. Only the remaining 25 become assistants, and only those are remembered and hold up
        // the next assist.
        pick->battleRole = battle_role::kEngage;
    } else if (GameRand() % 100 < 75) {
        pick->battleRole = battle_role::kEngage;
    } else {
        pick->battleRole = battle_role::kAssist;
        lastAssistantId = pickId;
    }
    return true;
}

void CBattleForm::FightBack(int32_t dt) {
    // Update has already added dt, so a clock no larger than dt means that the last turn was given
    // just before. An owner in the enemy group is not struck early at all.
    if (attackElapsed <= dt || Owner()->IsEnemyGroup()) {
        return;
    }
    for (size_t i = 0; i < memberIds.size();) {
        if (DropIfGone(i)) {
            continue;
        }
        CEnemy* enemy = FormEnemy(memberIds[i++]);
        // The first suitable member in list order takes the chance. Neither the front test nor the
        // bar on the last attacker applies here.
        if (enemy == nullptr || !MayTakeTurn(*enemy, true) ||
            enemy->battleRole == battle_role::kAttack ||
            enemy->battleRole == battle_role::kAttackDisplaced) {
            continue;
        }
        const CGameObject* target = CombatTargetOf(*enemy);
        if (enemy->position.getDistanceFrom(target->position) >= settings.fightBackRange) {
            continue;
        }
        // A flying member only engages and leaves the clock running. One on the ground uses up the
        // attack turn, so it is remembered and the clock restarts.
        if (enemy->IsInAir()) {
            enemy->battleRole = battle_role::kEngage;
        } else {
            enemy->battleRole = battle_role::kAttack;
            lastAttackerId = enemy->id;
            attackElapsed = 0;
        }
        return;
    }
}

// The plain version of the front test, which compares one member with all others around that
// member's own target. MarkFrontMembers needs it for members whose target is not the owner, around
// whom the index is not centred.
bool CBattleForm::IsFrontMember(size_t memberIndex) const {
    const CEnemy* candidate = FormEnemy(memberIds[memberIndex]);
    const CGameObject* target = candidate != nullptr ? CombatTargetOf(*candidate) : nullptr;
    if (target == nullptr) {
        return false;
    }
    const Vec3 offset = candidate->position - target->position;
    const float distance = offset.getLength();
    const Vec3 unit = UnitOrSame(offset);
    for (size_t i = 0; i < memberIds.size(); ++i) {
        const CGameObject* other = i == memberIndex ? nullptr : FormObject(memberIds[i]);
        if (other == nullptr) {
            continue;
        }
        const Vec3 otherOffset = other->position - target->position;
        // Another member hides this one when it lies in nearly the same direction, is strictly
        // nearer and stands less than 2 above the target. Two at equal distance do not hide each
        // other.
        if (UnitOrSame(otherOffset).dotProduct(unit) >= settings.detectArc &&
            otherOffset.z < 2.0f && otherOffset.getLength() < distance) {
            return false;
        }
    }
    return true;
}

// Two unit vectors whose dot product reaches the arc lie within
// sqrt(2 - 2 arc) of each other, so with cells at least that wide a blocker
// is always in the candidate's cell or one beside it. The margin covers the
// rounding of the unit vectors and of the dot product; a wider cell only
// costs time, never an answer.
void CBattleForm::FrontIndex::Build(const std::vector<int32_t>& ids, const Vec3& at,
                                    float detectArc) {
    constexpr int32_t kMaxCellsPerAxis = 16;
    centre = at;
    arc = detectArc;
    // For an arc of 0.9 the reach is about 0.447, which gives 4 cells per axis of 0.505 each. A
    // lower arc means a longer reach and fewer cells. A value that is not a number gets the full
    // reach of 2 and thus a single cell.
    const double reach =
        std::isnan(detectArc) ? 2.0 : std::sqrt(std::max(0.0, 2.0 - 2.0 * double{detectArc}));
    const double span = 2.0 + 2.0 * 0.01;  // unit coordinates, with room for rounding
    cellsPerAxis = static_cast<int32_t>(
        std::clamp(span / (reach + 0.01), 1.0, static_cast<double>(kMaxCellsPerAxis)));
    cellSize = static_cast<float>(span / cellsPerAxis);
    const size_t cells = static_cast<size_t>(cellsPerAxis) * static_cast<size_t>(cellsPerAxis) *
                         static_cast<size_t>(cellsPerAxis);
    unsorted.clear();
    cellOf.clear();
    objects.clear();
    members.clear();
    // One slot more than there are cells, so the end of each cell can be read as the start of the
    // next. Counts go one slot ahead, and the running sum below then turns them into starts.
    cellStart.assign(cells + 1, 0);
    for (const int32_t id : ids) {
        const CGameObject* other = FormObject(id);
        // objects and members keep one element per id, with placeholders for those that are gone,
        // so their indexes match memberIds. MarkFrontMembers depends on that.
        objects.push_back(other);
        if (other == nullptr) {
            members.push_back({});
            continue;
        }
        const Vec3 offset = other->position - centre;
        const Entry entry = Direction(offset);
        members.push_back(entry);
        // A member this high never hides another, and one whose distance or
        // direction is not a number compares false against every candidate.
        if (!(offset.z < 2.0f) || std::isnan(entry.distance) || std::isnan(entry.unit.x) ||
            std::isnan(entry.unit.y) || std::isnan(entry.unit.z)) {
            continue;
        }
        // x varies fastest, then y, then z. IsFront computes its cell numbers in the same order,
        // and the two must be changed together.
        const uint32_t cell = static_cast<uint32_t>(
            (CellCoord(entry.unit.z) * cellsPerAxis + CellCoord(entry.unit.y)) * cellsPerAxis +
            CellCoord(entry.unit.x));
        unsorted.push_back(entry);
        cellOf.push_back(cell);
        ++cellStart[cell + 1];
    }
    // Counts of 2, 0 and 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5: cell 0 holds entries 0
    // and 1, cell 1 none, cell 2 entries 2 to 4.
    for (size_t c = 0; c < cells; ++c) {
        cellStart[c + 1] += cellStart[c];
    }
    entries.resize(unsorted.size());
    // The fill position of each cell advances in a copy, because IsFront needs the original
    // starts.
    cursor.assign(cellStart.begin(), cellStart.end() - 1);
    for (size_t i = 0; i < unsorted.size(); ++i) {
        entries[cursor[cellOf[i]]++] = unsorted[i];
    }
    // Sorting each cell by distance lets IsFront stop at the first entry that is not nearer than
    // the candidate.
    for (size_t c = 0; c < cells; ++c) {
        std::sort(entries.begin() + cellStart[c], entries.begin() + cellStart[c + 1],
                  [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
    }
}

// The direction and distance exactly as the one-member test computes them,
// with the length taken once.
CBattleForm::FrontIndex::Entry CBattleForm::FrontIndex::Direction(const Vec3& offset) {
    const float length = offset.getLength();
    return Entry{length > 0.0f ? offset / length : offset, length};
}

int32_t CBattleForm::FrontIndex::CellCoord(float v) const {
    // Unit coordinates are at least -1, so the quotient is not negative and
    // truncation is the floor.
    const float cell = (v + 1.01f) / cellSize;
    // The inner clamp acts before the conversion, since turning a float outside the integer range
    // into an integer is undefined. The outer one puts a coordinate at the far edge into the last
    // cell.
    return std::clamp(static_cast<int32_t>(std::clamp(cell, 0.0f, 64.0f)), 0, cellsPerAxis - 1);
}

// Works for a bare position and needs Build to have run with the same centre. MarkFrontMembers
// skips this step and passes the entry stored during Build.
bool CBattleForm::FrontIndex::IsFront(const Vec3& position) const {
    return IsFront(Direction(position - centre));
}

bool CBattleForm::FrontIndex::IsFront(const Entry& candidate) const {
    const Vec3& unit = candidate.unit;
    const float distance = candidate.distance;
    if (std::isnan(distance) || std::isnan(unit.x) || std::isnan(unit.y) || std::isnan(unit.z)) {
        return true;  // every comparison with it is false
    }
    const int32_t cx = CellCoord(unit.x);
    const int32_t cy = CellCoord(unit.y);
    const int32_t cz = CellCoord(unit.z);
    // At most 27 cells are visited, the candidate's own and its neighbours, cut off at the edges
    // of the grid.
    for (int32_t z = std::max(0, cz - 1); z <= std::min(cellsPerAxis - 1, cz + 1); ++z) {
        for (int32_t y = std::max(0, cy - 1); y <= std::min(cellsPerAxis - 1, cy + 1); ++y) {
            for (int32_t x = std::max(0, cx - 1); x <= std::min(cellsPerAxis - 1, cx + 1); ++x) {
                const size_t cell = static_cast<size_t>((z * cellsPerAxis + y) * cellsPerAxis + x);
                // The candidate itself and members as far away never hide it,
                // so each cell is read only up to the candidate's distance.
                for (uint32_t e = cellStart[cell];
                     e < cellStart[cell + 1] && entries[e].distance < distance; ++e) {
                    if (entries[e].unit.dotProduct(unit) >= arc) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

void CBattleForm::MarkFrontMembers(std::vector<bool>& front) const {
    // One flag per member in list order. Members that are gone, are not enemies or have no target
    // keep false.
    front.assign(memberIds.size(), false);
    const CGameObject* owner = Owner();
    if (owner != nullptr) {
        // Built afresh on each call, because members may have moved since the index was last used.
        frontIndex.Build(memberIds, owner->position, settings.detectArc);
    }
    for (size_t i = 0; i < memberIds.size(); ++i) {
        const CEnemy* candidate = dynamic_cast<const CEnemy*>(
            owner != nullptr ? frontIndex.objects[i] : FormObject(memberIds[i]));
        const CGameObject* target = candidate != nullptr ? CombatTargetOf(*candidate) : nullptr;
        if (target == nullptr) {
            continue;
        }
        // The index is centred on the owner, so it can answer only for members that target the
        // owner.
        front[i] = target == owner ? frontIndex.IsFront(frontIndex.members[i]) : IsFrontMember(i);
    }
}

// Finds members whose owner has moved too far from the position they are anchored to, and gives
// them a new place.
void CBattleForm::CheckReform() {
    for (size_t i = 0; i < memberIds.size();) {
        if (DropIfGone(i)) {
            continue;
        }
        const int32_t id = memberIds[i++];
        CEnemy* enemy = FormEnemy(id);
        if (enemy == nullptr || !enemy->CanFight() ||
            (enemy->stateFlags & enemy_state::kAirMissileHurt) != 0 ||
            CombatTargetOf(*enemy) != Owner()) {
            continue;
        }
        const Vec3 moved = Owner()->position - enemy->anchorPosition;
        // Only the horizontal distance counts, so an owner who jumps or falls does not stir up the
        // formation.
        if (std::hypot(moved.x, moved.y) <= kReformDistance) {
            continue;
        }
        enemy->anchorPosition = Vec3(0.0f, 0.0f, 0.0f);
        auto byId = [id](const KeyPointEntry& e) { return e.memberId == id; };
        if (auto it = std::find_if(groundEntries.begin(), groundEntries.end(), byId);
            it != groundEntries.end()) {
            // The entry stays but its point becomes free for others. Since -1 differs from any
            // real point, TakeKeyPoint also sees a change and sends the member off even when it
            // picks the same number again.
            it->point = -1;
        } else if (auto air = std::find_if(airEntries.begin(), airEntries.end(), byId);
                   air != airEntries.end()) {
            air->point = -1;
        }
        // An attacker keeps its turn and is only marked as displaced. Both attack roles still
        // count as an attack in progress. The others take a new point at once.
        if (enemy->battleRole == battle_role::kAttack) {
            enemy->battleRole = battle_role::kAttackDisplaced;
        } else if (enemy->battleRole != battle_role::kAttackDisplaced) {
            TakeKeyPoint(id);
            enemy->reformed = true;
        }
    }
}

bool CBattleForm::UsesPoint(int32_t point, bool air) const {
    const std::vector<KeyPointEntry>& entries = air ? airEntries : groundEntries;
    return std::any_of(entries.begin(), entries.end(),
                       [point](const KeyPointEntry& e) { return e.point == point; });
}

bool CBattleForm::IsFreePoint(int32_t point, bool air) const {
    const int32_t n = air ? settings.pointsPerRingAir : settings.pointsPerRing;
    // Valid numbers run from 0 to 3n - 1 over the three rings. The product is taken in 64 bits,
    // and -1 is refused here as well.
    return point >= 0 && int64_t{point} < int64_t{n} * 3 && !UsesPoint(point, air);
}

// Looks through one stretch of points for a free one that the camera can see. Later finds replace
// earlier ones, so the highest number that fits is returned, or -1.
int32_t CBattleForm::FindVisibleKeyPoint(int32_t start, int32_t end, bool main, bool air,
                                         const Vec3& centre) const {
    const int32_t n = air ? settings.pointsPerRingAir : settings.pointsPerRing;
    const int32_t step = air ? settings.stepAir : settings.step;
    const std::vector<Vec3>& points = air ? airPoints : groundPoints;
    int32_t found = -1;
    if (n <= 0) {
        return found;
    }
    // For main points the walk strides by the step, which works because callers start at the first
    // point of a ring, itself a main point.
    for (int32_t k = start; k < end; k += main ? step : 1) {
        // The place within the ring decides, not the overall number: with n 12 and step 3, point
        // 15 is place 3 of ring 1 and so a main point.
        const bool isMain = (k - (k / n) * n) % step == 0;
        if (isMain != main || !IsFreePoint(k, air) || static_cast<size_t>(k) >= points.size()) {
            continue;
        }
        if (IsKeyPointInView(centre + points[static_cast<size_t>(k)])) {
            found = k;
        }
    }
    return found;
}

int32_t CBattleForm::FindKeyPointByDirection(int32_t start, int32_t end, const Vec3& dir, bool main,
                                             bool air) const {
    const int32_t n = air ? settings.pointsPerRingAir : settings.pointsPerRing;
    const int32_t step = air ? settings.stepAir : settings.step;
    const std::vector<Vec3>& points = air ? airPoints : groundPoints;
    int32_t found = -1;
    // Starting from 0 means that a point at a right angle to the direction or behind it is not
    // chosen, even if the search arc is negative.
    float best = 0.0f;
    if (n <= 0) {
        return found;
    }
    for (int32_t k = start; k < end; k += main ? step : 1) {
        const bool isMain = (k - (k / n) * n) % step == 0;
        if (isMain != main || !IsFreePoint(k, air) || static_cast<size_t>(k) >= points.size()) {
            continue;
        }
        // The points are offsets from the target, so their unit vectors can be compared directly
        // with the direction from the target to the member.
        const float w = dir.dotProduct(UnitOrSame(points[static_cast<size_t>(k)]));
        if (w >= settings.searchArc && w > best) {
            best = w;
            found = k;
        }
    }
    return found;
}

Vec3 CBattleForm::PointDestination(const CEnemy& member, int32_t point, const Vec3& centre) const {
    // The height of a flying member comes from its own home height plus the offset of the ring,
    // not from the target, so it does not follow a jump. The point must be a valid index into the
    // ring list.
    if (member.IsInAir()) {
        const int32_t n = settings.pointsPerRingAir;
        Vec3 destination = centre + airPoints[static_cast<size_t>(point)];
        destination.z = member.homePosition.z + settings.airOffsetZ[std::clamp(point / n, 0, 2)];
        return destination;
    }
    return centre + groundPoints[static_cast<size_t>(point)];
}

void CBattleForm::TakeKeyPoint(int32_t id) {
    // An empty list is built on demand, for a formation that is asked for a point before its rings
    // exist.
    if (groundPoints.empty()) {
        BuildGroundPoints();
    }
    if (airPoints.empty()) {
        BuildAirPoints();
    }
    // The member is added before the early returns, so it belongs to the formation even when it
    // ends up without a point.
    AddMember(id);
    CEnemy* enemy = FormEnemy(id);
    if (enemy == nullptr || enemy->keyPointMoveState == key_point_move::kOwnMovement) {
        return;
    }
    const CGameObject* target = CombatTargetOf(*enemy);
    if (target == nullptr) {
        return;
    }
    // Points from the target to the member, so the search prefers places on the side where the
    // member already is instead of sending it around the target.
    const Vec3 dir = UnitOrSame(enemy->position - target->position);
    const bool air = enemy->IsInAir();
    const int32_t n = air ? settings.pointsPerRingAir : settings.pointsPerRing;
    int32_t point = -1;
    // Flying members first look for a place on screen, from the inner ring outwards and main
    // points before those between. If none is in view they fall through to the search by
    // direction.
    if (air) {
        for (int32_t ring = 0; ring < 3 && point < 0; ++ring) {
            point = FindVisibleKeyPoint(ring * n, ring * n + n, true, true, target->position);
            if (point < 0) {
                point = FindVisibleKeyPoint(ring * n, ring * n + n, false, true, target->position);
            }
        }
    }
    // For each ring the main points are tried before those between them, and a nearer ring is
    // exhausted before the next one out.
    for (int32_t ring = 0; ring < 3 && point < 0; ++ring) {
        point = FindKeyPointByDirection(ring * n, ring * n + n, dir, true, air);
        if (point < 0) {
            point = FindKeyPointByDirection(ring * n, ring * n + n, dir, false, air);
        }
    }
    // With no free point in the wanted direction the member keeps its entry, its role and its
    // movement.
    if (point < 0) {
        return;
    }
    std::vector<KeyPointEntry>& entries = air ? airEntries : groundEntries;
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [id](const KeyPointEntry& e) { return e.memberId == id; });
    bool send = true;
    if (entry != entries.end()) {
        // Only a member whose point changed heads anywhere new.
        send = entry->point != point;
        entry->point = point;
    } else {
        // One entry per member and list: a known member has its entry changed above, and only a
        // new one is added.
        entries.push_back({point, id});
    }
    if (send) {
        enemy->SnapTargetToGround(PointDestination(*enemy, point, target->position));
        enemy->SetKeyPointMoveState(key_point_move::kToKeyPoint);
    }
    enemy->battleRole = battle_role::kHold;
}

// Moves a member from its point to a free one beside it. Each open neighbour sets a bit: 1 for the
// next on the ring, 2 for the previous, 4 for the ring inside, 8 for the ring outside.
void CBattleForm::StepToNeighbourPoint(int32_t id, int32_t /*previousMoveState*/) {
    CEnemy* enemy = FormEnemy(id);
    if (enemy == nullptr) {
        return;
    }
    const bool air = enemy->IsInAir();
    std::vector<KeyPointEntry>& entries = air ? airEntries : groundEntries;
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [id](const KeyPointEntry& e) { return e.memberId == id; });
    const int32_t n = air ? settings.pointsPerRingAir : settings.pointsPerRing;
    // A member without a current point has no neighbours to step to. The test of n also protects
    // the division below.
    if (entry == entries.end() || entry->point < 0 || n <= 0) {
        return;
    }
    const int32_t p = entry->point;
    const int32_t ring = p / n;
    const int32_t b = ring * n;
    uint32_t bits = 0;
    // The ring closes on itself: with n 12, point 23 is the last of ring 1 and its next point is
    // 12. Going back from 12 leads to 23.
    if (IsFreePoint(p + 1 >= b + n ? b : p + 1, air)) {
        bits |= 1;
    }
    if (IsFreePoint(p == b ? b + n - 1 : p - 1, air)) {
        bits |= 2;
    }
    if (ring > 0 && IsFreePoint(p - n, air)) {
        bits |= 4;
    }
    if (ring < 2 && IsFreePoint(p + n, air)) {
        bits |= 8;
    }
    // With all neighbours taken the member keeps its point and its move state is cleared.
    if (bits == 0) {
        enemy->SetKeyPointMoveState(key_point_move::kNone);
        return;
    }
    // When both ways along the ring are open, one bit is dropped at even odds, otherwise the order
    // of the tests below would favour the next point each time.
    if ((bits & 3) == 3) {
        bits &= GameRand() % 100 <= 49 ? ~2u : ~1u;
    }
    int32_t next = p;
    int32_t state = key_point_move::kNone;
    // A free inner point wins over the rest, and the outer ring is used only when nothing else is
    // open, so the members tend to close in.
    if ((bits & 4) != 0) {
        next = p - n;
        state = key_point_move::kInnerRing;
    } else if ((bits & 1) != 0) {
        // The same wrap as in the free-point test: from 23 this gives 12 + 12 % 12 = 12, and the
        // backward form below turns 12 into 12 + 11 = 23.
        next = b + (p + 1 - b) % n;
        state = key_point_move::kNextOnRing;
    } else if ((bits & 2) != 0) {
        next = b + (p + n - 1 - b) % n;
        state = key_point_move::kPreviousOnRing;
    } else {
        next = p + n;
        state = key_point_move::kOuterRing;
    }
    // The point is claimed before the member gets there, so no other member can pick it in the
    // meantime.
    entry->point = next;
    enemy->SetKeyPointMoveState(state);
    if (const CGameObject* target = CombatTargetOf(*enemy)) {
        enemy->SnapTargetToGround(PointDestination(*enemy, next, target->position));
    }
}

bool CBattleForm::IsOnMainPoint(int32_t id) const {
    const CEnemy* enemy = FormEnemy(id);
    if (enemy == nullptr) {
        return false;
    }
    const bool air = enemy->IsInAir();
    const int32_t n = air ? settings.pointsPerRingAir : settings.pointsPerRing;
    const int32_t s = air ? settings.stepAir : settings.step;
    for (const KeyPointEntry& e : air ? airEntries : groundEntries) {
        // An entry of -1 means that the member lost its point to a reform, so it stands on none.
        if (e.memberId != id || e.point < 0) {
            continue;
        }
        if ((e.point < n && e.point % s == 0) || (e.point < 2 * n && (e.point - n) % s == 0) ||
            (e.point - 2 * n) % s == 0) {
            return true;
        }
    }
    return false;
}

bool CBattleForm::IsKeyPointInView(const Vec3& point) const {
    const vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot;
    const vertix::scene::CSceneManager* manager =
        root != nullptr ? root->getSceneManager() : nullptr;
    const vertix::scene::ICameraSceneNode* camera =
        manager != nullptr ? manager->getActiveCamera() : nullptr;
    // Without an active camera nothing counts as in view, and flying members are then placed by
    // direction alone.
    if (camera == nullptr) {
        return false;
    }
    const Vec3 eye = camera->getAbsoluteMatrix().getTranslation();
    Vec3 forward = camera->getTarget() - eye;
    Vec3 toPoint = point - eye;
    // The test is made in plan only. A point above or below the picture still passes if it lies
    // within the view from left to right.
    forward.z = 0.0f;
    toPoint.z = 0.0f;
    // A camera looking straight up or down, or standing exactly over the point, leaves no
    // horizontal direction to compare.
    if (forward.getLength() <= 0.0f || toPoint.getLength() <= 0.0f) {
        return false;
    }
    // The horizontal half angle from the vertical one and the aspect.
    const float halfWidth = std::atan(std::tan(camera->getFovy() * 0.5f) * camera->getAspect());
    // With a vertical angle of 60 degrees and an aspect of 1.5 the half width is atan(0.577 *
    // 1.5), about 41 degrees, so the dot product has to reach about 0.756.
    return UnitOrSame(forward).dotProduct(UnitOrSame(toPoint)) >= std::cos(halfWidth);
}

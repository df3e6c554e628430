// The charging boss's attacks: strikes from its hands, the missile stream and
// fan, random missiles from the sky, falling stones around it and the head
// strike of its charge. Missiles and stones are skill cast items.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "animation_component.h"
#include "bosses/boss_borax.h"
#include "bosses/boss_screen_effects.h"
#include "combat.h"
#include "game_random.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

// Sideways distance from the hero at which the stream's aim point starts and the sweeping item's
// target is put. At kAimSpeed the aim point closes 500 units on a standing hero in about a third
// of a second.
constexpr float kAimSide = 500.0f;
constexpr float kAimSpeed = 1500.0f;  // units a second
constexpr int32_t kRandomMissileItem = 24;
constexpr int32_t kStreamMissileItem = 23;
constexpr int32_t kBigStoneItem = 26;
constexpr int32_t kSmallStoneItem = 27;
constexpr int32_t kBigStoneDelay = 2000;
constexpr int32_t kHeadStrikeCooldown = 2000;
constexpr float kSkyRayLength = 10000.0f;
constexpr float kStoneRayLength = 50000.0f;

float Radians(float degrees) {
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

// The unit horizontal direction between two points; zero when they stand on
// one vertical.
Vec3 BoraxHeading(const Vec3& from, const Vec3& to) {
    Vec3 d(to.x - from.x, to.y - from.y, 0.0f);
    if (d.getLengthSQ() > 0.0f) {
        d.normalize();
    }
    return d;
}

// StrikeFromBone compares this value before and after a strike to learn whether the strike landed.
// The full combat component gives hp as a float, so a loss of less than one point still shows; any
// other component gives its combat value, and no component counts as 0.
float HeroHitPoints(const CGameObject& hero) {
    if (const auto* full = dynamic_cast<const CCharacterCombat*>(hero.combat.get())) {
        return full->hp;
    }
    return hero.combat != nullptr ? static_cast<float>(hero.combat->GetCombatValue()) : 0.0f;
}

// The callers read a RayCast answer that is exactly the origin as "nothing was hit", and
// UpdateHeadStrike reads a zero headPosition as "no earlier head position". The comparison is
// exact, so a point close to the origin still counts as a point.
bool IsNoPoint(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

}  // namespace

void CBossBorax::FillHitRecord(CHitInfo& hit) const {
    hit.team = combat != nullptr ? combat->GetTeam() : 0;
    hit.attackerId = id;
    const CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    hit.targetId = target != nullptr ? target->id : -1;
    hit.singleTarget = 1;
    hit.direction = GetPlanarHeading();
}

// Creates the item, sets its place and target, and then launches it, so both are already there
// when Launch runs. Returns null when there is no manager or the created object is not a skill
// cast item; callers that go on to use the item must test for that.
CSkillCastItem* CBossBorax::MakeCastItem(int32_t castItemId, const Vec3& from, const Vec3& target) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    auto* item = manager != nullptr
                     ? dynamic_cast<CSkillCastItem*>(manager->CreateObject(kCastItemType))
                     : nullptr;
    if (item == nullptr) {
        return nullptr;
    }
    item->MoveTo(from);
    item->targetPoint = target;
    CHitInfo hit;
    FillHitRecord(hit);
    item->Launch(castItemId, hit);
    return item;
}

// Length of the active part of the attack animation, from "attack" to "attackend": events at 400
// and 1600 give 1200. A negative event time counts as a missing event and gives the default span,
// as does a boss without animation.
int32_t CBossBorax::AttackSpan() {
    if (animation == nullptr) {
        return kDefaultAttackSpan;
    }
    const int32_t start = animation->GetEventTime("attack");
    const int32_t end = animation->GetEventTime("attackend");
    if (start < 0 || end < 0) {
        return kDefaultAttackSpan;
    }
    return end - start;
}

void CBossBorax::ResetAimPoint() {
    const CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    // Turning the heading (x, y) a quarter to (-y, x) gives the sideways direction. With the boss
    // at (0, 0) and the hero at (1000, 0), the heading is (1, 0) and the aim point becomes (1000,
    // 500). On one vertical the heading is zero and the aim point is the hero's own place.
    const Vec3 u = BoraxHeading(position, hero->position);
    aimPoint = Vec3(hero->position.x - kAimSide * u.y, hero->position.y + kAimSide * u.x,
                    hero->position.z);
}

// Picks the attack from the running skill's number when the animation reaches its strike. Fans,
// hand strikes and sky missiles go out at once, while streams and stones are only armed here and
// are carried on by the Update methods below.
void CBossBorax::OnAttackEvent() {
    const CBossSkillRecord* skill = CurrentSkill();
    switch (currentSkill) {
        case 70:
            StrikeFromBone("Bip001_R_Finger0");
            return;
        case 71:
            StrikeFromBone("Bip001_L_Hand");
            return;
        case 72:
            StrikeFromBone("Bip001_R_Hand");
            StrikeFromBone("Bip001_L_Hand");
            return;
        case 73:
        case 128:
        case 130:
        case 132:
        case 134:
        case 136:
            streamTimeLeft = AttackSpan();
            if (skill != nullptr) {
                // Items pile up until the stream runs out, so a second event that comes while a
                // stream is still running adds its item to each later volley and also restarts the
                // time left.
                streamItems.push_back(skill->Int(boss_skill_field::kCastItem));
            }
            ResetAimPoint();
            return;
        case 74:
        case 129:
        case 131:
        case 133:
        case 135:
        case 137:
            FireMissileFan(skill != nullptr ? skill->Int(3) : 0);
            // Restarts the wait for the random missiles, so that their volley is timed from this
            // fan.
            ReadParam("FireRandMissileTimer", randomMissileCountdown);
            return;
        case 76:
        case 89:
            ReadParam("FireRandMissileTimer", randomMissileCountdown);
            streamTimeLeft = AttackSpan();
            streamItems.push_back(kStreamMissileItem);
            FireMissileFan(skill != nullptr ? skill->Int(3) : 0);
            ResetAimPoint();
            return;
        case 79:
            SetPhaseMode(1);
            return;
        case 80:
            SetPhaseMode(0);
            return;
        case 81:
            Disengage();
            return;
        case 83:
            if (skill != nullptr) {
                LaunchSweepingItem(*skill);
            }
            return;
        // The charge has no strike of its own at this event, because UpdateHeadStrike follows the
        // head frame by frame. Without this case the default branch would add an ordinary strike
        // from the boss's position.
        case kChargeSkill:
            return;
        case 87:
            // Arms both kinds of stones: small rings repeat from now on each time their countdown
            // ends, while the big ring falls once, two seconds later. A new event restarts both
            // countdowns.
            smallStonesOn = true;
            ReadParam("SmallFallingStoneTimer", smallStoneCountdown);
            bigStoneCountdown = kBigStoneDelay;
            if (skill != nullptr) {
                FireSkyMissiles(skill->Int(boss_skill_field::kCastItem), skill->Int(3));
            }
            return;
        default:
            CBoss::OnAttackEvent();
    }
}

void CBossBorax::LaunchSweepingItem(const CBossSkillRecord& skill) {
    CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    Vec3 p = hero->position;
    // Brings the target down to the ground under the hero, so that a hero in the air does not lift
    // the item's target with him.
    p.z -= hero->GetHeightAboveGround(0.0f);
    const Vec3 u = BoraxHeading(position, hero->position);
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    auto* item = manager != nullptr
                     ? dynamic_cast<CSkillCastItem*>(manager->CreateObject(kCastItemType))
                     : nullptr;
    if (item == nullptr) {
        return;
    }
    item->MoveTo(position);
    CHitInfo hit;
    FillAttackInfo(hit);
    item->Launch(skill.Int(boss_skill_field::kCastItem), hit);
    // The direction and the target lie on opposite sides of the hero. With the boss at (0, 0) and
    // the hero at (1000, 0), the target is (1000, -500) and the direction is (0, 1), which points
    // from the target back across the hero. These fields are written after Launch, so they replace
    // whatever it left in them.
    item->direction = Vec3(-u.y, u.x, 0.0f);
    item->targetPoint = Vec3(p.x + kAimSide * u.y, p.y - kAimSide * u.x, p.z);
    item->life = AttackSpan();
}

// Borrows the base class's ordinary strike but lets it start from a hand: the boss is moved to the
// bone, strikes, and is put back before anything else runs. A model without that node makes no
// strike at all.
void CBossBorax::StrikeFromBone(const std::string& nodeName) {
    bool found = false;
    const Vec3 bone = ModelNodePosition(nodeName, &found);
    if (!found) {
        return;
    }
    CGameObject* hero = Player();
    const float before = hero != nullptr ? HeroHitPoints(*hero) : 0.0f;
    // This must be a copy, since SetPosition changes the boss's position and the old value is
    // needed to bring it home.
    const Vec3 home = position;
    SetPosition(bone);
    CBoss::OnAttackEvent();
    SetPosition(home);
    // Lost hit points are the sign that the strike landed. The hero is then turned to face against
    // the boss's heading, pushed 100 units along it, and given one extra update of 30 ms.
    if (hero != nullptr && HeroHitPoints(*hero) < before) {
        const Vec3 heading = GetPlanarHeading();
        hero->SetOrientation(-heading, Vec3(0.0f, 0.0f, 1.0f), 0);
        hero->SetPosition(hero->position + heading * 100.0f);
        hero->Update(30);
    }
}

void CBossBorax::FireMissileFan(int32_t count) {
    const CGameObject* hero = Player();
    const CBossSkillRecord* skill = CurrentSkill();
    if (count <= 0 || hero == nullptr || skill == nullptr) {
        return;
    }
    const Vec3 head = ModelNodePosition("Bip001_Head", nullptr);
    const Vec3 u = BoraxHeading(head, hero->position);
    // The first missile goes straight at the hero and the others are scattered around him, so a
    // count of 1 gives a single aimed shot.
    for (int32_t i = 0; i < count; ++i) {
        Vec3 target = hero->position;
        if (i > 0) {
            const float a = static_cast<float>(RandomBelow(missileScatterRight));
            const float b = static_cast<float>(RandomBelow(missileScatterHead));
            const float s1 = GameRand() % 100 < 51 ? -1.0f : 1.0f;
            const float s2 = GameRand() % 100 < 51 ? -1.0f : 1.0f;
            // The draw a moves the target sideways and b moves it along the line from head to
            // hero, each with a random sign. With heading (1, 0), a = 30 with a minus sign and b =
            // 20 with a plus sign, the target shifts by (20, -30). Its height stays the hero's.
            target.x += s1 * a * -u.y + s2 * b * u.x;
            target.y += s1 * a * u.x + s2 * b * u.y;
        }
        LaunchCastItem(*skill, 0, target);
    }
}

void CBossBorax::FireSkyMissiles(int32_t castItemId, int32_t count) {
    const Vec3 head = ModelNodePosition("Bip001_Head", nullptr);
    // The reference axis is the boss's heading: the missiles leave in every
    // direction turned from it by elevation and azimuth.
    const Vec3 axis = GetPlanarHeading();
    const float c = axis.x;
    const float d = axis.y;
    const float e = axis.z;
    for (int32_t i = 0; i < count; ++i) {
        // In 76 cases of 100 the elevation is 0 to 209 degrees, otherwise 330 to 359, so the
        // angles from 210 to 329 are never drawn.
        const float el = GameRand() % 100 < 76
                             ? Radians(static_cast<float>(GameRand() % 210))
                             : Radians(330.0f + static_cast<float>(GameRand() % 30));
        const float az = Radians(static_cast<float>(GameRand() % 360));
        const float v = std::cos(el) * c - std::sin(el) * e;
        const Vec3 along(v * std::cos(az) - std::sin(az) * d, std::cos(az) * d + v * std::sin(az),
                         std::sin(el) * c + std::cos(el) * e);
        const Vec3 end = head + along * kSkyRayLength;
        // The missile aims at the first surface on its way, or at the far end of the ray, 10000
        // units out, when nothing is hit.
        Vec3 target = RayCast(head, end, -1, -1, nullptr);
        if (IsNoPoint(target)) {
            target = end;
        }
        MakeCastItem(castItemId, head, target);
    }
}

void CBossBorax::DropStones(int32_t castItemId, int32_t count, int32_t appearDelay) {
    const CGameObject* hero = Player();
    // A count below 1 has to stop here, because the count divides 360 below.
    if (count < 1 || hero == nullptr) {
        return;
    }
    const Vec3 u = BoraxHeading(position, hero->position);
    Vec3 w(-u.y, u.x, 0.0f);
    // The division is between integers, so the angle is cut to whole degrees. Eight stones stand
    // exactly 45 degrees apart; seven stand 51 apart, with a gap of 54 between the last and the
    // first.
    const float turn = Radians(static_cast<float>(360 / count));
    for (int32_t i = 0; i < count; ++i) {
        // Small stones fall between the danger zone and the big-stone ring;
        // a ring no wider than the zone puts them on the zone's edge.
        const int32_t r = castItemId == kBigStoneItem
                              ? bigStoneDistance
                              : dangerZone + RandomBelow(bigStoneDistance - dangerZone);
        const Vec3 start(position.x + static_cast<float>(r) * w.x,
                         position.y + static_cast<float>(r) * w.y,
                         position.z + static_cast<float>(stoneHeight));
        Vec3 landing = RayCast(start, start - Vec3(0.0f, 0.0f, kStoneRayLength), -1, -1, nullptr);
        // With no ground under the stone it lands at the boss's own height, since taking
        // stoneHeight off the start gives position.z again.
        if (IsNoPoint(landing)) {
            landing = start - Vec3(0.0f, 0.0f, static_cast<float>(stoneHeight));
        }
        if (CSkillCastItem* item = MakeCastItem(castItemId, start, landing)) {
            item->SetAppearDelay(appearDelay);
        }
        // Turns the ring direction on to the next stone. Both parts need the old x and y, so the
        // result is built apart and assigned afterwards.
        const Vec3 turned(w.x * std::cos(turn) - w.y * std::sin(turn),
                          w.x * std::sin(turn) + w.y * std::cos(turn), 0.0f);
        w = turned;
    }
}

// Fires the volleys armed by OnAttackEvent and lets the aim point chase the hero. The volley goes
// out before the aim point moves, so the first one is aimed beside the hero and later ones come
// closer. A frame that uses up the last time can still fire.
void CBossBorax::UpdateMissileStream(int32_t dt) {
    if (streamTimeLeft <= 0) {
        return;
    }
    streamTimeLeft -= dt;
    fireCountdown -= dt;
    const CGameObject* hero = Player();
    if (fireCountdown < 1 && hero != nullptr) {
        const Vec3 u = BoraxHeading(position, hero->position);
        for (int32_t itemId : streamItems) {
            // The scatter runs along the line between boss and hero, so a missile falls short or
            // long of the aim point by up to 74 units. With aim (1000, 500), heading (1, 0), a
            // minus sign and a spread of 40, the target is (960, 500).
            const float s = GameRand() % 100 <= 50 ? -1.0f : 1.0f;
            const float spread = static_cast<float>(GameRand() % 75);
            const Vec3 target(aimPoint.x + u.x * s * spread, aimPoint.y + u.y * s * spread,
                              aimPoint.z);
            if (CSkillCastItem* item = MakeCastItem(itemId, position, target)) {
                const Vec3 facing = BoraxHeading(position, target);
                if (facing.getLengthSQ() > 0.0f) {
                    item->SetOrientation(facing, Vec3(0.0f, 0.0f, 1.0f), 0);
                }
                item->Init();
            }
        }
        // The countdown is set afresh and the overshoot is dropped, so a long frame fires one
        // volley and not several.
        fireCountdown = fireDelay;
    }
    if (hero != nullptr) {
        Vec3 toHero(hero->position.x - aimPoint.x, hero->position.y - aimPoint.y, 0.0f);
        const float step = static_cast<float>(dt) * kAimSpeed * 0.001f;
        const float length = toHero.getLength();
        if (length > 0.0f) {
            // The step is cut to the distance left, so the aim point stops on the hero and does
            // not swing past him. A frame of 20 ms moves it 30 units. Its height keeps the value
            // from ResetAimPoint.
            toHero *= std::min(step, length) / length;
            aimPoint.x += toHero.x;
            aimPoint.y += toHero.y;
        }
    }
    if (streamTimeLeft < 1) {
        // Emptying the list keeps these items out of the next stream, and a zero countdown lets
        // that stream fire in its first frame.
        streamItems.clear();
        fireCountdown = 0;
    }
}

void CBossBorax::UpdateRandomMissiles(int32_t dt) {
    // During these skills the countdown stands still; it is not reset, and goes on from the same
    // value afterwards.
    switch (currentSkill) {
        case 69:
        case 75:
        case 78:
        case 79:
        case 80:
        case 84:
        case 86:
        case kGetDownSkill:
            return;
        default:
            break;
    }
    if (typeId == kChaseType) {
        return;
    }
    randomMissileCountdown -= dt;
    // Between skills the countdown keeps falling below zero, so an overdue volley leaves in the
    // first frame of a skill that allows it. The count is drawn from zero up to randomMissileMax,
    // so a volley may be empty.
    if (randomMissileCountdown <= 0 && currentSkill >= 0) {
        ReadParam("FireRandMissileTimer", randomMissileCountdown);
        FireSkyMissiles(kRandomMissileItem, RandomBelow(randomMissileMax + 1));
    }
}

void CBossBorax::UpdateSmallStones(int32_t dt) {
    if (!smallStonesOn || currentSkill < 0) {
        return;
    }
    smallStoneCountdown -= dt;
    if (smallStoneCountdown <= 0) {
        ReadParam("SmallFallingStoneTimer", smallStoneCountdown);
        // One delay below a second is drawn for the whole ring, so its stones share it.
        DropStones(kSmallStoneItem, smallStoneCount, GameRand() % 1000);
    }
}

void CBossBorax::UpdateBigStones(int32_t dt) {
    // Zero means not armed. Once the ring has fallen the countdown stays at or below zero until
    // skill 87 sets it again, which makes this a single drop.
    if (bigStoneCountdown <= 0) {
        return;
    }
    bigStoneCountdown -= dt;
    if (bigStoneCountdown <= 0) {
        // Items spawned earlier are released before the new ring is made, not after it.
        ReleaseSpawnedItems();
        DropStones(kBigStoneItem, bigStoneCount, 0);
    }
}

// Does two things while the cooldown is over: strikes the hero from the path the head has swept,
// and looks for a surface that the head has run into. A strike sets the cooldown, and the method
// then returns at its first test in later frames until that has run down.
void CBossBorax::UpdateHeadStrike(int32_t /*dt*/) {
    if (headStrikeCooldown >= 1 || IsNoPoint(headPosition) || headStrikeOff || stepIndex >= 1) {
        return;
    }
    if (steps.empty()) {
        LoadSkillSteps();
    }
    const CBossStepRecord* step = GetStep(stepIndex);
    CGameObject* hero = Player();
    if (step == nullptr || hero == nullptr) {
        return;
    }
    const Vec3 from = headPosition;
    const Vec3 to = ModelNodePosition("Bip001_Head", nullptr);
    // The point of the head's path nearest to the hero, in the plane.
    Vec3 nearest = to;
    const Vec3 path(to.x - from.x, to.y - from.y, 0.0f);
    const float lengthSq = path.getLengthSQ();
    if (lengthSq > 0.0f) {
        // Projects the hero onto the path, where t is the fraction of the way from the old head
        // position to the new. From (0, 0) to (100, 0) with the hero at (30, 40), t is 0.3 and the
        // nearest point is (30, 0). Values outside 0 to 1 take the closer end, and a head that has
        // not moved keeps its present place.
        const float t =
            ((hero->position.x - from.x) * path.x + (hero->position.y - from.y) * path.y) /
            lengthSq;
        nearest = t <= 0.0f ? from : (t >= 1.0f ? to : from + path * t);
    }
    nearest.z = to.z;
    // The range is measured from the boss's position, while the strike itself starts from the
    // nearest point on the head's path.
    if (position.getDistanceFrom(hero->position) <
        static_cast<float>(step->Int(boss_step_field::kS5))) {
        const Vec3 home = position;
        SetPosition(nearest);
        CBoss::OnAttackEvent();
        SetPosition(home);
        headStrikeCooldown = kHeadStrikeCooldown;
    }
    // The old head position is taken at the new height, so that the ray runs level.
    const Vec3 level(from.x, from.y, to.z);
    Vec3 normal;
    Vec3 hit = RayCast(level, to, 1, 2, &normal);
    if (IsNoPoint(hit)) {
        // When the forward ray reports nothing, the same stretch is tried from the other end
        // before the search is given up.
        hit = RayCast(to, level, 1, 2, &normal);
    }
    if (IsNoPoint(hit)) {
        return;
    }
    if (IVisualEffectManager* effects = Services().effects) {
        const EffectHandle smoke =
            effects->Spawn(EffectFamily::kVisual, "rock_smoke", nullptr, hit, false);
        if (smoke != -1) {
            SetEffectRotation(smoke, normal);
        }
    }
    const Vec3 toHero = BoraxHeading(position, hero->position);
    const Vec3 heading = GetPlanarHeading();
    // A dot product of zero or less means that the hero is beside or behind the boss, and the
    // screen, time and camera effects are left out. The smoke has already been shown by then.
    if (heading.x * toHero.x + heading.y * toHero.y <= 0.0f) {
        return;
    }
    // The line begins 10 units before the hit point, seen from the hero, and ends 50 units past
    // him at his height. The effects follow only when nothing is hit along all of it.
    const Vec3 start = hit - BoraxHeading(hit, hero->position) * 10.0f;
    Vec3 beyond = hero->position + BoraxHeading(hit, hero->position) * 50.0f;
    beyond.z = hero->position.z;
    if (!IsNoPoint(RayCast(start, beyond, -1, -1, nullptr))) {
        return;
    }
    if (CBossScreenEffects* screen = CBossScreenEffects::GetInstance()) {
        screen->Start(2, "1000,5");
    }
    // The screen, time and camera services are each tested on their own, so a game without one of
    // them still gets the others.
    if (Services().setGlobalTimeScale != nullptr) {
        Services().setGlobalTimeScale(3, 1000);
    }
    if (IGameCamera* camera = Services().gameCamera) {
        CameraFocusRequest focus;
        focus.targetId = id;
        focus.timeMs = 1000;
        focus.keepPlayer = true;  // with pitch
        focus.distance = -1.0f;   // catch-up
        focus.angle = 1000.0f;    // turn speed, degrees a second
        focus.mode = 0;           // no yaw return
        focus.flag2 = false;      // no pitch return
        focus.height = 0.0f;      // yaw offset
        focus.turn = 0.0f;        // distance change
        focus.blend = 0.5f;       // weight
        camera->FocusOnTarget(focus);
    }
}

// The flying boss: its chase between phases, the satellite fan and its
// turns, the volleys, the surf charge, the instrument phase with its black
// hole and HUD arrow.
#include "bosses/boss_korrin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "bosses/boss_hud.h"
#include "bosses/boss_objects.h"
#include "bosses/skill_cast_item.h"
#include "combat.h"
#include "game_random.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "states/hero_state.h"

namespace {

// Shared by every flying boss of the process: the hero's chase time and the
// rings registered for the chase. Not saved.
int32_t gKorrinChaseTime = 0;
// Ids wait here until Disengage copies the live ones into the boss's own chaseObjects; an id
// registered later is not part of a chase already begun.
std::vector<int32_t> gKorrinChaseObjectIds;

constexpr int32_t kKorrinSatelliteType = 40025;
constexpr float kKorrinSatelliteBehind = 50.0f;
constexpr float kKorrinSurfBeyond = 800.0f;
constexpr float kKorrinSurfLift = 50.0f;
constexpr float kKorrinHomeHeightSlack = 50.0f;
constexpr float kKorrinCloseRange = 1000.0f;
// An instrument this far away or farther cannot become the arrow's candidate.
constexpr float kKorrinNearestLimit = 99999.0f;
constexpr int32_t kKorrinChasePulseMs = 10000;
constexpr float kKorrinTwoPi = 6.28318530718f;
// Counts the skill rows give: a volley, a wall or a fan is a handful of
// objects; a row asking for more would make thousands in one frame.
constexpr int32_t kKorrinMaxItems = 64;
// The skills the instrument phase keeps.
constexpr int32_t kKorrinInstrumentSkills[] = {43, 44, 47, 48, 50, 51, 90, 91};

// The parameters are 64-bit, so the sum of two widened 32-bit values cannot overflow before it is
// clamped. INT32_MAX plus 1 stays INT32_MAX instead of turning negative.
int32_t KorrinSaturatedSum(int64_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// Height is dropped before the vector is normalised, so a difference in altitude does not shorten
// the horizontal direction.
Vec3 KorrinPlanarUnit(const Vec3& v) {
    return CBoss::UnitOrZero(Vec3(v.x, v.y, 0.0f));
}

float KorrinPlanarDistance(const Vec3& a, const Vec3& b) {
    return Vec3(a.x - b.x, a.y - b.y, 0.0f).getLength();
}

CSkillCastItem* AsKorrinCastItem(CGameObject* object) {
    return dynamic_cast<CSkillCastItem*>(object);
}

}  // namespace

CBossKorrin::CBossKorrin(int32_t typeId) : CBoss(typeId) {}

CBossKorrin::~CBossKorrin() {
    for (int32_t instrumentId : instruments) {
        if (CGameObject* instrument = LiveObjectById(instrumentId)) {
            instrument->SetSleepTime(0);
        }
    }
    // A hero pulled towards the black hole of a boss that is gone would be
    // pulled for ever.
    if (blackHoleOn != 0) {
        if (CGameObject* hero = Player(); hero != nullptr && hero->motion != nullptr) {
            hero->motion->SetAttraction(false, false, Vec3(), 0.0f);
        }
    }
    savedSkills.clear();
    instruments.clear();
    // The arrow may still hold an object id from this fight, so its target is cleared before it is
    // hidden.
    if (typeId == kInstrumentType) {
        BossHud().SetArrowTarget(-1, 0);
        BossHud().ShowArrow(false);
    }
}

// --- Shared chase values ---

int32_t CBossKorrin::ChaseTime() {
    // Positive values are chase time the hero has left. UpdateChase counts down through zero, and
    // a negative value tells how long the time has been used up.
    return gKorrinChaseTime;
}

void CBossKorrin::SetChaseTime(int32_t ms) {
    gKorrinChaseTime = ms;
}

const std::vector<int32_t>& CBossKorrin::ChaseObjectIds() {
    return gKorrinChaseObjectIds;
}

void CBossKorrin::ResetChase() {
    gKorrinChaseTime = 0;
    gKorrinChaseObjectIds.clear();
}

void CBossKorrin::AddChaseTime(int32_t ms) {
    // Time already overdue is forgiven instead of being paid back first: at -4000, adding 3000
    // gives 3000, not -1000. At 2000 it gives 5000, after which the configured maximum caps the
    // result.
    gKorrinChaseTime = gKorrinChaseTime < 0 ? ms : KorrinSaturatedSum(gKorrinChaseTime, ms);
    gKorrinChaseTime = std::min(gKorrinChaseTime, NumberValue(kMaxChaseTimeKey));
}

void CBossKorrin::RegisterChaseObject(int32_t objectId) {
    if (std::find(gKorrinChaseObjectIds.begin(), gKorrinChaseObjectIds.end(), objectId) ==
        gKorrinChaseObjectIds.end()) {
        gKorrinChaseObjectIds.push_back(objectId);
    }
}

// --- Life ---

void CBossKorrin::Init() {
    CBoss::Init();
    // The speeds are zeroed after CBoss::Init so that they replace whatever it has set up.
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
        motion->SetSpeedAndAcceleration(0, 0);
    }
    cachedRing = nullptr;
    PlaySoundEvent("ev_sfx_idle_flying_bot", std::string(), 1, std::string(), 3000.0f);
}

void CBossKorrin::InitBossTemplate() {
    StartControlGraph();
    arrowTarget = id;
    CBoss::InitBossTemplate();
    showHpBar = 1;
    if (typeId == kInstrumentType && HasFlags(object_flags::kPlayerTarget)) {
        instrumentMode = 1;
        // The full list is saved before it is filtered, because OnHurt puts it back once the boss
        // drops below half its hit points. Reversing the two steps would lose the other skills for
        // good.
        savedSkills = skills;
        std::erase_if(skills, [](const CBossSkillRecord* skill) {
            return std::find(std::begin(kKorrinInstrumentSkills), std::end(kKorrinInstrumentSkills),
                             skill->SkillId()) == std::end(kKorrinInstrumentSkills);
        });
        // Skill 90 goes first because its attack event is what sets the instruments active.
        forcedSkill = 90;
    }
}

void CBossKorrin::LoadBossParams() {
    LoadBoundHitCount(kParamsGroup);
    std::string text;
    if (ReadBossParam(kParamsGroup, "EnemyCreatorLst", text)) {
        ParseCreatorList(text);
    }
    text.clear();
    if (ReadBossParam(kParamsGroup, "InstrumentList", text)) {
        // Every piece counts, an empty or negative one too.
        for (const std::string& piece : SplitKeepingEmpty(text, ',')) {
            // An unreadable piece becomes 0, so "12,,15" gives 12, 0 and 15. The users of this
            // list look each id up and skip those that do not give a live object of the type they
            // need.
            instruments.push_back(std::atoi(piece.c_str()));
        }
    }
    ReadBossParam(kParamsGroup, "BlackHole", blackHoleObject);
    ReadBossParam(kParamsGroup, "BlackHoleStrength", blackHoleStrength);
}

std::string CBossKorrin::LoadActiveSubGraph(int32_t behaviour) const {
    return behaviour == kBehaviourChooseSkill ? kChooseSkillGraph
                                              : CBoss::LoadActiveSubGraph(behaviour);
}

bool CBossKorrin::IsSpecialSkillReady() const {
    // Skill 45 stands for the special skill here: its attack event switches to phase mode 1, and
    // skill 46 switches back to 0.
    return CooldownLeft(45) == 0;
}

bool CBossKorrin::InstrumentsLeft() const {
    // UpdateBlackHole sets instrumentsDone when the last instrument is finished, and action 44
    // clears it to start another round.
    return instrumentsDone == 0;
}

// --- The frame ---

void CBossKorrin::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    // Home is the position at the first active update, taken before CBoss::Update can move the
    // boss. The origin serves as the "not set yet" value. Conditions 43 and 75 and action 111
    // measure against this height.
    if (homePosition == Vec3(0.0f, 0.0f, 0.0f)) {
        homePosition = position;
    }
    CBoss::Update(dt);
    TickCounterTimer(dt);
    if (engagement == 2) {
        UpdateChase(dt);
    }
    UpdateSatelliteTurns();
    if (instrumentMode != 0) {
        exhaustion = 0;
    }
    if (typeId == kInstrumentType && instrumentMode != 0 && InstrumentsLeft()) {
        const CGameObject* hero = Player();
        // Coming within 1000 horizontally provokes skill 47, unless another skill is already
        // forced or 47 or 50 is running. UpdateBlackHole runs afterwards, so its forced skill 91
        // replaces 47 when the instruments are finished in the same frame.
        if (forcedSkill < 0 && currentSkill != 47 && currentSkill != 50 && hero != nullptr &&
            KorrinPlanarDistance(position, hero->position) < kKorrinCloseRange) {
            bossFlag = 1;
            forcedSkill = 47;
        }
        UpdateBlackHole();
    }
    // These skills override the target UpdateBlackHole has just chosen, so this must stay after it
    // and before UpdateArrow, which puts the final value on the HUD.
    if (currentSkill == 51 || currentSkill == 57) {
        arrowTarget = -1;
    } else if (currentSkill == 91) {
        arrowTarget = id;
    }
    UpdateArrow();
}

void CBossKorrin::UpdateChase(int32_t dt) {
    const int32_t before = gKorrinChaseTime;
    gKorrinChaseTime = KorrinSaturatedSum(gKorrinChaseTime, -static_cast<int64_t>(dt));
    // Testing the old value delays the velocity map by one update after the time runs out. With
    // steps of 16, going from 10 to -6 leaves it off and going from -6 to -22 turns it on.
    // velocityMapOn keeps the switch from being repeated each frame.
    if (before < 0 && gKorrinChaseTime < 1) {
        if (velocityMapOn == 0) {
            SetVelocityMap(true);
            velocityMapOn = 1;
        }
    } else if (velocityMapOn != 0) {
        SetVelocityMap(false);
        velocityMapOn = 0;
    }
    if (gKorrinChaseTime > 0) {
        if (chaseEffectOn == 0) {
            SetChaseEffect(true);
        }
    } else if (chaseEffectOn != 0) {
        SetChaseEffect(false);
    }
    if (gKorrinChaseTime <= 0) {
        // The overdue time is widened before it is negated, since a saturated INT32_MIN has no
        // positive 32-bit counterpart. The remainder places it within a ten-second pulse.
        const int64_t spent = -static_cast<int64_t>(gKorrinChaseTime) % kKorrinChasePulseMs;
        const float angle = static_cast<float>(spent) * kKorrinTwoPi / kKorrinChasePulseMs;
        // The alpha follows a cosine: 1 at the start of the pulse, 0.5 after 2500 ms, 0 after 5000
        // ms and back to 1 at 10000 ms. A chase time of -12500 therefore gives 0.5.
        StartAlphaFade(0, 0.5f + 0.5f * std::cos(angle));
    }
}

// Switches the scene effect and the masks of the hero, the boss and the chase objects together.
// Turning it off needs the same chaseObjects as turning it on and the scene colour saved by
// Disengage, so neither may be dropped before that call.
void CBossKorrin::SetChaseEffect(bool on) {
    if (IVisualEffectManager* effects = Services().effects) {
        if (on) {
            effects->EnableColoredTwist(kChaseCompose, true, 1000);
            effects->SetSceneColorValue({0.5f, 0.5f, 0.0f, 1.0f});
        } else {
            effects->RestoreNormalCompose(0);
            effects->SetSceneColorValue(savedSceneColour);
        }
    }
    if (CGameObject* hero = Player()) {
        hero->SetVelocityMapMask(on);
    }
    SetVelocityMapMask(on);
    for (int32_t objectId : chaseObjects) {
        if (CGameObject* object = LiveObjectById(objectId)) {
            object->SetVelocityMapMask(on);
        }
    }
    chaseEffectOn = on ? 1 : 0;
}

void CBossKorrin::UpdateSatelliteTurns() {
    // One satellite in fire mode holds back all further choices. Chasing ones do not, so hovering
    // satellites can be sent off on successive updates until one is told to fire.
    for (int32_t satelliteId : satellites) {
        auto* satellite = dynamic_cast<CBossSatellite*>(LiveObjectById(satelliteId));
        if (satellite != nullptr && satellite->mode == CBossSatellite::kFire) {
            return;
        }
    }
    // No hovering satellite: nothing is chosen (the pick divides by none).
    CBossSatellite* next = CBossSatellite::PickHovering(satellites);
    if (next == nullptr) {
        return;
    }
    const int32_t roll = GameRand() % 100;
    // A roll of 0 to 34 sends the satellite chasing and 35 to 99 makes it fire, a 35 to 65 split.
    // During the instrument phase the roll has no say and it chases.
    next->mode =
        roll < 35 || instrumentMode != 0 ? CBossSatellite::kChase : CBossSatellite::kFire;
}

void CBossKorrin::UpdateBlackHole() {
    CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    std::vector<CBossInstrument*> live;
    for (int32_t instrumentId : instruments) {
        if (auto* instrument = dynamic_cast<CBossInstrument*>(LiveObjectById(instrumentId))) {
            live.push_back(instrument);
        }
    }
    Vec3 centre;
    // The anchor object sets the centre when it is live; otherwise the centre is the average
    // position of the live instruments, which moves if one of them moves or disappears.
    if (const CGameObject* anchor = LiveObjectById(blackHoleObject)) {
        centre = anchor->position;
    } else if (!live.empty()) {
        for (const CBossInstrument* instrument : live) {
            centre += instrument->position;
        }
        centre /= static_cast<float>(live.size());
    }

    // The nearest unfinished instrument roughly where the camera looks.
    int32_t candidate = -1;
    if (const IObjectCamera* camera = Services().camera) {
        const Vec3 eye = camera->GetPosition();
        const Vec3 towardsHero = KorrinPlanarUnit(hero->position - eye);
        float nearest = kKorrinNearestLimit;
        for (const CBossInstrument* instrument : live) {
            const float distance = instrument->position.getDistanceFrom(hero->position);
            // A cooldown below 1 marks an instrument as unfinished. The dot product of two
            // horizontal unit vectors is at least 0.5 within 60 degrees, so the instrument must
            // lie within that angle of the line from the camera to the hero. Without a camera
            // there is no candidate.
            if (instrument->cooldown < 1 && distance < nearest &&
                KorrinPlanarUnit(instrument->position - eye).dotProduct(towardsHero) >= 0.5f) {
                nearest = distance;
                candidate = instrument->id;
            }
        }
    }

    // std::all_of is true for an empty range, so a boss with no live instruments completes the
    // phase at once.
    const bool allFinished = std::all_of(live.begin(), live.end(),
                                         [](const CBossInstrument* i) { return i->cooldown > 0; });
    if (allFinished) {
        // This ends the calls from Update and lets OnHurt accept hits again. The return further
        // down keeps the pull and the effect from being started again in the same pass.
        instrumentsDone = 1;
        for (CBossInstrument* instrument : live) {
            instrument->mode = CBossInstrument::kLinked;
        }
        bossFlag = 1;
        forcedSkill = 91;
        if (motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
        if (blackHoleOn != 0) {
            RemoveEffect(kBlackHoleEffect);
            blackHoleOn = 0;
        }
        BossHud().ShowArrow(false);
        // The list is copied and emptied first, so a RemoveSatellite call made while the
        // satellites are put to sleep cannot alter the list being walked. Such a call also finds
        // the list empty and restores the fan skill's priority.
        const std::vector<int32_t> asleep = satellites;
        satellites.clear();
        for (int32_t satelliteId : asleep) {
            if (CGameObject* satellite = LiveObjectById(satelliteId)) {
                satellite->SetSleepTime(0);
            }
        }
        if (hero->motion != nullptr) {
            hero->motion->SetAttraction(false, false, Vec3(), 0.0f);
        }
        return;
    }
    // Out of reach the hero is let go, but the effect stays up and arrowTarget keeps its last
    // value, because the candidate is stored only on the path below.
    if (hero->position.getDistanceFrom(centre) >= kBlackHoleReach) {
        if (hero->motion != nullptr) {
            hero->motion->SetAttraction(false, false, Vec3(), 0.0f);
        }
        return;
    }
    if (hero->motion != nullptr) {
        // The pull is sent again on each pass within reach, so it follows a centre that has moved.
        // The effect is spawned once and stays at the point where it began.
        hero->motion->SetAttraction(true, false, centre, static_cast<float>(blackHoleStrength));
    }
    if (blackHoleOn == 0) {
        if (IVisualEffectManager* effects = Services().effects) {
            const EffectHandle handle =
                effects->Spawn(EffectFamily::kVisual, kBlackHoleEffect, nullptr, centre, true);
            if (handle != -1 && !effects->IsFinished(EffectFamily::kVisual, handle)) {
                // The local effects pointer hides the member of the same name, hence the explicit
                // this. A handle of -1 or an effect that has already finished is not recorded.
                this->effects[handle] = EffectEntry{"_NONE_", kBlackHoleEffect};
            }
        }
        // Set even when there is no effect service, because the destructor relies on it to know
        // that the hero may still be pulled.
        blackHoleOn = 1;
        blackHolePoint = centre;
    }
    arrowTarget = candidate;
}

void CBossKorrin::UpdateArrow() {
    // While a usable phase list exists, the arrow and the object flags below are left untouched.
    if (phaseList != nullptr && phaseList->IsUsable()) {
        return;
    }
    if (arrowTarget < 1) {
        SetFlags(object_flags::kInitialised, false);
        BossHud().ShowArrow(false);
        return;
    }
    // kInitialised is set only while the arrow points at this boss itself in engagement 1;
    // pointing at an instrument clears it. kPlayerTarget is set here but not cleared when the
    // arrow moves on.
    const bool selfEngaged = arrowTarget == id && engagement == 1;
    if (selfEngaged) {
        SetFlags(object_flags::kPlayerTarget, true);
    }
    SetFlags(object_flags::kInitialised, selfEngaged);
    BossHud().SetArrowTarget(arrowTarget, 0);
    BossHud().ShowArrow(true);
}

// --- Graph ---

int32_t CBossKorrin::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                       const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 43:
            return std::fabs(position.z - homePosition.z) > kKorrinHomeHeightSlack ? 1 : 0;
        case 75: {
            const CGameObject* hero = Player();
            // The answer is 0 only when all four hold: instrument mode is on, instruments are
            // left, the hero is more than 1000 away horizontally, and the boss is within 50 of its
            // home height. Without a hero it is 1.
            if (instrumentMode != 0 && InstrumentsLeft() && hero != nullptr &&
                KorrinPlanarDistance(position, hero->position) > kKorrinCloseRange &&
                std::fabs(position.z - homePosition.z) <= kKorrinHomeHeightSlack) {
                return 0;
            }
            return 1;
        }
        case 333: {
            // The bar's hit points count as milliseconds on top of its delay, added in 64 bits.
            // With a delay of 3000 and 5000 hit points, WantsSaveBar starts at -3000 and this
            // turns true below -8000.
            const int64_t limit = static_cast<int64_t>(NumberValue(kSaveBarHpKey)) +
                                  NumberValue(kSaveBarDelayKey);
            return gKorrinChaseTime < -limit ? 1 : 0;
        }
        case 334: {
            if (arguments.empty() || !arguments.front().IsInt()) {
                return 0;
            }
            // The cache is replaced even when the id is not found or is not a ring; both cases
            // answer 0. A missing or non-integer argument returns earlier and leaves the cached
            // pointer alone.
            cachedRing = LiveObjectById(arguments.front().ToInt());
            const auto* ring = dynamic_cast<const IChaseRing*>(cachedRing);
            return ring != nullptr && ring->IsPassed() ? 1 : 0;
        }
        default:
            return CBoss::EvaluateCondition(state, conditionId, arguments);
    }
}

void CBossKorrin::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case 44: {
            // Clearing this makes InstrumentsLeft true again. The instruments then get mode 3 if
            // the boss is below half its hit points, or kOff otherwise.
            instrumentsDone = 0;
            const int32_t mode = HitPointPercentBelow(50) ? 3 : CBossInstrument::kOff;
            for (int32_t instrumentId : instruments) {
                if (auto* instrument =
                        dynamic_cast<CBossInstrument*>(LiveObjectById(instrumentId))) {
                    instrument->mode = mode;
                }
            }
            return;
        }
        case 111: {
            // The horizontal destination is kept and only its height is replaced by the home
            // height. The direction is worked out after the snap, so it uses the destination as
            // that call leaves it.
            SnapTargetToGround(Vec3(moveDestination.x, moveDestination.y, homePosition.z));
            if (motion != nullptr) {
                motion->SetDirection(UnitOrZero(moveDestination - position));
            }
            return;
        }
        default:
            CBoss::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

bool CBossKorrin::HitPointPercentBelow(int32_t percent) const {
    const auto* full = dynamic_cast<const CCharacterCombat*>(combat.get());
    // Without maximum hit points there is no share to compare.
    if (full == nullptr || full->maxHp <= 0.0f) {
        return false;
    }
    // The comparison is strict: 200 of 400 hit points is exactly 50 percent and not below it,
    // while 199 gives 49.75 and is.
    return HitPoints() * 100.0f / full->maxHp < static_cast<float>(percent);
}

// --- Hurt ---

void CBossKorrin::OnHurt(const CHitInfo& hit) {
    // The boss takes no hits until the instruments are finished. This comes before AcceptHurt so
    // that a dropped hit does not reach it at all.
    if (instrumentMode != 0 && InstrumentsLeft()) {
        return;
    }
    // Once the instruments are done, even a hit that AcceptHurt refuses goes through. AcceptHurt
    // is still called for it, since it stands first in the condition.
    if (!AcceptHurt(hit) && instrumentsDone == 0) {
        return;
    }
    CBoss::OnHurt(hit);
    // Checked after the base has handled the hit. Leaving instrument mode brings back the full
    // skill list and lets satellites fire again; within this class only InitBossTemplate turns the
    // mode on.
    if (instrumentMode != 0 && HitPointPercentBelow(50)) {
        skills = savedSkills;
        instrumentMode = 0;
    }
    if (hit.kind == hit_reaction::kKnockDown) {
        PlayAnimation("combat_hurt_liedown", false, false, 0);
        SetFlags(object_flags::kInitialised, false);
        stateFlags |= enemy_state::kKeepFacing;
    } else if (hit.kind != hit_kind::kWeb) {
        // The two hurt clips alternate, so a second hit during the first clip starts a different
        // one. A web hit plays no clip here.
        PlayAnimation(GetCurrentAnimationName() == "combat_hurt01" ? "combat_hurt02"
                                                                    : "combat_hurt01",
                      false, false, 0);
    }
    if (typeId == kInstrumentType && instrumentsDone != 0) {
        if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
            full->SetHitFlag(0);
            full->lastHitKind = 0;
        }
    }
    KnockBackFromHit(hit, false);
}

// --- Chase, disengaging and phases ---

void CBossKorrin::Disengage() {
    gKorrinChaseTime = 0;
    if (const IVisualEffectManager* effects = Services().effects) {
        // The colour is read here, ahead of the chase, because SetChaseEffect later overwrites the
        // scene colour and needs this value to restore it.
        savedSceneColour = effects->GetSceneColorValue();
    }
    chaseObjects.clear();
    for (int32_t objectId : gKorrinChaseObjectIds) {
        // Only live objects are taken, each one once. The shared registry itself is not emptied,
        // so a later disengagement can use the same ids again.
        if (LiveObjectById(objectId) != nullptr &&
            std::find(chaseObjects.begin(), chaseObjects.end(), objectId) == chaseObjects.end()) {
            chaseObjects.push_back(objectId);
        }
    }
    CBoss::Disengage();
}

void CBossKorrin::OnPhaseStarted() {
    gKorrinChaseTime = 0;
    if (velocityMapOn != 0) {
        SetVelocityMap(false);
        velocityMapOn = 0;
    }
    if (chaseEffectOn != 0) {
        // The effect must go off before chaseObjects is cleared below, or the rings would keep
        // their velocity map mask.
        SetChaseEffect(false);
    }
    ShowSaveBar(false, 0);
    chaseObjects.clear();
}

bool CBossKorrin::WantsSaveBar(bool /*show*/) {
    // The bar appears once the overdue time reaches the configured delay: with a delay of 3000,
    // -2999 is too early and -3000 is enough. A nonzero scriptValue holds it back.
    return engagement == 2 && gKorrinChaseTime <= -NumberValue(kSaveBarDelayKey) &&
           scriptValue == 0;
}

void CBossKorrin::ShowSaveBar(bool show, int32_t /*hitPoints*/) {
    // The configured amount replaces the caller's, so the -1 that UpdateSaveBar passes does not
    // select the base class's default filling.
    CBoss::ShowSaveBar(show, NumberValue(kSaveBarHpKey));
}

// --- Attacks ---

Vec3 CBossKorrin::LineOfFire() const {
    const CGameObject* hero = Player();
    // Horizontal and pointing from the boss to the hero; a zero vector without a hero, so callers
    // that need a real direction check for the hero themselves.
    return hero != nullptr ? KorrinPlanarUnit(hero->position - position) : Vec3();
}

std::vector<Vec3> CBossKorrin::VolleyAlongPoints(const Vec3& hero, const Vec3& dir, int32_t n) {
    std::vector<Vec3> points;
    for (int32_t i = 0; i < std::min(n, kKorrinMaxItems); ++i) {
        // The points are 400 apart and centred on the hero: three give -400, 0 and 400, two give
        // -200 and 200. A count of zero or less gives none.
        const float along = static_cast<float>(i * 400 - (n - 1) * 200);
        points.push_back(hero + dir * along);
    }
    return points;
}

std::vector<Vec3> CBossKorrin::WallAcrossPoints(const Vec3& hero, const Vec3& dir, int32_t n,
                                                int32_t gap) {
    std::vector<Vec3> points;
    // The line of fire turned by a quarter in the horizontal plane, so the wall stands across it.
    const Vec3 across(-dir.y, dir.x, 0.0f);
    for (int32_t i = 0; i <= std::min(n, kKorrinMaxItems); ++i) {
        if (i != gap) {
            // The loop visits n + 1 slots, 200 apart, and leaves the gap slot open, so n points
            // remain. With n = 3 the slots lie at 400, 200, 0 and -200; gap 1 leaves 400, 0 and
            // -200.
            points.push_back(hero + across * static_cast<float>((n + 1) * 100 - i * 200));
        }
    }
    return points;
}

int32_t CBossKorrin::FanStepDegrees(int32_t n) {
    // Spreads n directions over a half circle: five are 45 degrees apart. A single one gets step
    // 0, which avoids dividing by zero. Integer division can end the fan short, as eight use steps
    // of 25 and stop at 175.
    return n > 1 ? 180 / (n - 1) : 0;
}

void CBossKorrin::LaunchVolleyAlong(const CBossSkillRecord& skill) {
    const CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    for (const Vec3& point : VolleyAlongPoints(hero->position, LineOfFire(), skill.Int(3))) {
        LaunchCastItem(skill, 0, point);
    }
}

void CBossKorrin::LaunchWallAcross(const CBossSkillRecord& skill) {
    const CGameObject* hero = Player();
    // The count is capped before the gap is rolled; otherwise the gap could fall in a slot that is
    // not built and the wall would have no opening.
    const int32_t n = std::min(skill.Int(3), kKorrinMaxItems);
    // A negative count has no wall (and its modulus would be 0 or less).
    if (hero == nullptr || n < 0) {
        return;
    }
    const int32_t gap = GameRand() % (n + 1);
    for (const Vec3& point : WallAcrossPoints(hero->position, LineOfFire(), n, gap)) {
        LaunchCastItem(skill, 0, point);
    }
}

void CBossKorrin::LaunchSurf(const CBossSkillRecord& skill) {
    CGameObject* hero = Player();
    CSkillCastItem* item = AsKorrinCastItem(LaunchCastItem(skill, 0, Vec3()));
    if (item == nullptr || hero == nullptr) {
        return;
    }
    const Vec3 d = LineOfFire();
    // The target point lies halfway between boss and hero at ground level. With the boss at x = 0
    // and the hero at x = 600, half is 300 and the target is x = 300. The item is launched first
    // and then redirected.
    const float half = KorrinPlanarDistance(position, hero->position) * 0.5f;
    const float ground = hero->position.z - hero->GetHeightAboveGround(0.0f);
    item->direction = d;
    item->targetPoint = Vec3(hero->position.x - d.x * half, hero->position.y - d.y * half, ground);
}

void CBossKorrin::LaunchSatelliteFan(int32_t n) {
    stepIndex = 0;
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    const Vec3 heading = GetPlanarHeading();
    // acos gives 0 to 180 degrees and cannot tell left from right, so a negative y mirrors the
    // angle: heading (0, -1) gives 90 and then 270. The clamp keeps a rounding error just beyond 1
    // from producing NaN.
    float facing = std::acos(std::clamp(heading.x, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
    if (heading.y < 0.0f) {
        facing = 360.0f - facing;
    }
    const float a = facing * 3.14159265f / 180.0f;
    const int32_t step = FanStepDegrees(n);
    for (int32_t i = 0; i < std::min(n, kKorrinMaxItems); ++i) {
        auto* satellite =
            dynamic_cast<CBossSatellite*>(manager->CreateObject(kKorrinSatelliteType));
        if (satellite == nullptr) {
            continue;
        }
        satellite->MoveTo(position - heading * kKorrinSatelliteBehind);
        // The fan's direction and the list of bodies it passes through live
        // in the motion component, which a class without one lacks.
        if (satellite->motion == nullptr) {
            satellite->AttachComponent(std::make_unique<CMotionComponent>(satellite));
        }
        const float u = static_cast<float>(i * step) * 3.14159265f / 180.0f;
        if (satellite->motion != nullptr) {
            // The fan stands upright in the plane of the heading. With three satellites the angle
            // u is 0, 90 and 180 degrees: straight ahead, straight up and straight back.
            satellite->motion->SetDirection(
                Vec3(std::cos(a) * std::cos(u), std::sin(a) * std::cos(u), std::sin(u)));
            // The satellites start 50 behind the boss, so the forward one has to fly through it;
            // listing the boss as ignored allows that.
            satellite->motion->GetIgnoredIds().push_back(id);
        }
        FillAttackInfo(satellite->hit);
        satellites.push_back(satellite->id);
    }
    const CBossSkillRecord* skill = CurrentSkill();
    // With satellites out, the fan skill's priority drops to 0 until RemoveSatellite sees the last
    // one go. If none could be created the priority stays, as nothing would later restore it.
    if (!satellites.empty() && skill != nullptr) {
        satelliteSkill = currentSkill;
        savedPriority = skill->Int(boss_skill_field::kPriority);
        SetSkillPriority(currentSkill, 0);
    }
}

void CBossKorrin::SetSkillPriority(int32_t skillId, int32_t priority) {
    if (const CBossSkillRecord* skill = FindSkill(skillId)) {
        // The records belong to the level's tables; a boss's choice reads
        // the priority from them, so the fan writes it there.
        const_cast<CBossSkillRecord*>(skill)->SetInt(boss_skill_field::kPriority, priority);
    }
}

void CBossKorrin::RemoveSatellite(int32_t satelliteId) {
    std::erase(satellites, satelliteId);
    // Resetting satelliteSkill to -1 makes the restore happen once per fan, so later calls with an
    // empty list do not write the priority again. An id that is not in the list is ignored.
    if (satellites.empty() && satelliteSkill >= 0) {
        SetSkillPriority(satelliteSkill, savedPriority);
        satelliteSkill = -1;
    }
}

void CBossKorrin::OnAttackEvent() {
    const CBossSkillRecord* skill = CurrentSkill();
    if (skill == nullptr) {
        return;
    }
    switch (currentSkill) {
        case 31:
            StartNearestCreator();
            return;
        case 45:
            SetPhaseMode(1);
            return;
        case 46:
            SetPhaseMode(0);
            return;
        case 48:
        case 113:
        case 115:
        case 117:
        case 119:
        case 121:
            LaunchVolleyAlong(*skill);
            return;
        case 52:
        case 114:
        case 116:
        case 118:
        case 120:
        case 122:
            LaunchWallAcross(*skill);
            return;
        case 49:
        case 53:
            LaunchSurf(*skill);
            return;
        case 50:
        case 54:
            LaunchSatelliteFan(skill->Int(3));
            return;
        case 55:
            Disengage();
            return;
        case 90:
            for (int32_t instrumentId : instruments) {
                if (CGameObject* instrument = LiveObjectById(instrumentId)) {
                    // The instruments were loaded by LoadBossParams but are switched on only here,
                    // when the opening skill reaches its attack moment.
                    instrument->active = 1;
                }
            }
            return;
        default:
            CBoss::OnAttackEvent();
    }
}

// --- Animation and swipe ---

void CBossKorrin::StartSurfMove() {
    const CGameObject* hero = Player();
    const CBossSkillRecord* skill = CurrentSkill();
    if (hero == nullptr || skill == nullptr) {
        return;
    }
    const Vec3 d = LineOfFire();
    // stepIndex counts from 0, so with three passes the one at index 2 is the last. That pass
    // drops to 50 above the hero; earlier ones hold the boss's current height.
    const bool lastStep = stepIndex + 1 == skill->Int(3);
    const float height = lastStep ? hero->position.z + kKorrinSurfLift : position.z;
    // The destination lies 800 past the hero, so the charge passes through the hero's position:
    // from 1000 away the boss covers 1800.
    const Vec3 beyond = hero->position + d * kKorrinSurfBeyond;
    SnapTargetToGround(Vec3(beyond.x, beyond.y, height));
    if (motion != nullptr) {
        motion->SetDirection(UnitOrZero(moveDestination - position));
    }
    stateFlags |= enemy_state::kKeepFacing;
}

void CBossKorrin::OnAnimationEvent(const std::string& name) {
    if (engaged == 0) {
        return;
    }
    // Other clips may send the same event names, so both the skill and the running clip are
    // checked. These events still go on to the base class below.
    if ((currentSkill == 49 || currentSkill == 53) &&
        GetCurrentAnimationName() == "combat_surf") {
        if (name == "movestart") {
            StartSurfMove();
        } else if (name == "moveend") {
            stateFlags &= ~enemy_state::kKeepFacing;
            const CBossSkillRecord* skill = CurrentSkill();
            if (skill != nullptr && stepIndex + 1 == skill->Int(3)) {
                // After the last pass the arrow returns to the boss.
                arrowTarget = id;
            }
        }
    }
    if (name.find("VoidHint") != std::string::npos) {
        // The whole event name is passed as the tag, because its suffix carries the swipe
        // direction.
        StartSwipeQte(name);
        return;
    }
    if (name == "satellite_attack") {
        const size_t count = satellites.size();
        // Picks the neighbours on either side of the middle: with five satellites, 1 and 3 return
        // while 0, 2 and 4 chase. A single one is its own first. With two, second is 2, past the
        // end, so 0 returns and 1 chases. An empty list skips the loop, so the wrapped value of
        // first is not used.
        const size_t first = count == 1 ? 0 : count / 2 - 1;
        const size_t second = count / 2 + 1;
        for (size_t i = 0; i < count; ++i) {
            auto* satellite = dynamic_cast<CBossSatellite*>(LiveObjectById(satellites[i]));
            if (satellite == nullptr) {
                continue;
            }
            if (i == first || i == second) {
                satellite->mode = CBossSatellite::kReturn;
                if (i == first) {
                    // Only the first of the returning pair leads, so a pair has one leader.
                    satellite->leader = 1;
                }
            } else {
                satellite->mode = CBossSatellite::kChase;
            }
        }
        return;
    }
    CBoss::OnAnimationEvent(name);
}

void CBossKorrin::StartSwipeQte(const std::string& tag) {
    CBoss::StartSwipeQte(tag);
    if (currentSkill == 48 || currentSkill == 49 || currentSkill == 52 || currentSkill == 53) {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->ShowPromptIndicator(0, -1);
        }
    }
}

void CBossKorrin::PlayMoveLoop(int32_t mode) {
    // The linked object may name the clips: "forward,hover".
    std::vector<std::string> names;
    if (const CGameObject* linked = LiveObjectById(linkedObjectId)) {
        names = SplitKeepingEmpty(linked->subclassText, ',');
    }
    const auto named = [&](size_t index, const char* fallback) {
        // Empty pieces keep their place when the text is split, so ",hover" leaves the forward
        // clip at its default and replaces just the idle one.
        return index < names.size() && !names[index].empty() ? names[index]
                                                              : std::string(fallback);
    };
    if (mode == 0) {
        // Mode 0 plays the forward loop and modes 1 to 4 share the idle loop; any other mode
        // leaves the current animation running.
        PlayAnimation(named(0, "combat_forwardmove_loop"), true, true, 0);
    } else if (mode >= 1 && mode <= 4) {
        PlayAnimation(named(1, "combat_idle_loop"), true, true, 0);
    }
}

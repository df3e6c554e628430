// The charging boss's life: its settings, frame, hurt points, hurt reaction,
// graph answers and rush paths. Its attacks are in boss_borax_attacks.cpp.
#include "bosses/boss_borax.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "animation_component.h"
#include "bosses/boss_objects.h"
#include "combat.h"
#include "game_random.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "sound_throttle.h"
#include "vertix/logger.h"

namespace {

// Runs the boss tick by tick and turns hits, clip events and graph queries into skill choices,
// camera focus and rush paths. Update wraps the base update and then acts on currentSkill, while
// OnHurt and Update ask for a skill by setting forcedSkill together with bossFlag. The hurt point
// lives between two clip events: one creates the fist object and names the glowing part, the other
// removes both, and the flash code in between relies on that pair. Other objects are held as ids
// and looked up again at each use, so every lookup has to allow for null.
constexpr const char* kVoiceStamp = "VO_WEBHIT";
constexpr const char* kVoice = "EV_VO_BORAX_WEBHIT";
constexpr int32_t kVoiceRepeatMs = 10000;
constexpr int32_t kSpecialHitKind = 11;
constexpr float kHomeReachForSkill75 = 100.0f;
constexpr float kHeroSearchRangeFactor = 80.0f;
const Vec3 kWhite(1.0f, 1.0f, 1.0f);
const Vec3 kRed(1.0f, 0.0f, 0.0f);

// Being static inside the function, the set is shared by all Borax bosses: a key reported for one
// is not logged again for the next.
std::set<std::string>& BoraxReportedKeys() {
    static std::set<std::string> reported;
    return reported;
}

// A negative id stands for "no object", so fields that start at -1 can be passed in unchecked. The
// result is null for those and also when there is no manager.
CGameObject* BoraxObject(int32_t objectId) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && objectId >= 0 ? manager->GetObject(objectId) : nullptr;
}

// Character combat keeps its maximum as maxHp; other combat components use maxHitPoints. An object
// without combat gives 0, which ApplyHurtVfx takes as a sign to do nothing.
float MaxHitPoints(const CGameObject& object) {
    if (const auto* full = dynamic_cast<const CCharacterCombat*>(object.combat.get())) {
        return full->maxHp;
    }
    return object.combat != nullptr ? static_cast<float>(object.combat->maxHitPoints) : 0.0f;
}

}  // namespace

std::string CBossBorax::framingNode;

CBossBorax::~CBossBorax() {
    Release();
}

namespace {

// A key of the boss's group through the settings' getter of its type; a
// missing key keeps the value and is reported once.
template <class Value, class Getter>
bool ReadBoraxParam(const char* key, Value& value, Getter get) {
    // The getter comes in as a member pointer, so one body serves both integers and text.
    // insert().second is true just for the first insertion of a key, which limits the warning to
    // one.
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings != nullptr && (settings->*get)(CBossBorax::kParamsGroup, FixedString128(key),
                                                value, FixedString128(CBoss::kParamsTable))) {
        return true;
    }
    if (BoraxReportedKeys().insert(key).second) {
        vertix::logf(vertix::ELL_WARNING, "[boss] %s/%s/%s is missing", CBoss::kParamsTable,
                     CBossBorax::kParamsGroup, key);
    }
    return false;
}

}  // namespace

bool CBossBorax::ReadParam(const char* key, int32_t& value) {
    return ReadBoraxParam(key, value, &CSettingsManager::GetInt);
}

bool CBossBorax::ReadParamText(const char* key, std::string& value) {
    return ReadBoraxParam(key, value, &CSettingsManager::GetString);
}

int32_t CBossBorax::RandomBelow(int32_t m) {
    return m >= 1 ? GameRand() % m : 0;
}

// --- Life ---

void CBossBorax::LoadBossParams() {
    // typeId must be set before this runs, since only the main type starts with a full bar. With
    // GetDownHitCount at 3, barValue starts at 3 and OnHurt needs three special hits to bring the
    // boss down.
    LoadBoundHitCount(kParamsGroup);
    ReadParam("P1_MoveDis", moveDistance);
    ReadParam("FireDelay", fireDelay);
    ReadParam("MissileRangeRight", missileScatterRight);
    ReadParam("MissileRangeHead", missileScatterHead);
    ReadParam("P2_DangerZone", dangerZone);
    ReadParam("BigStoneNum", bigStoneCount);
    ReadParam("BigStoneDisFromBoss", bigStoneDistance);
    ReadParam("FallingStoneHeight", stoneHeight);
    ReadParam("SmallStoneNum", smallStoneCount);
    ReadParam("FireRandMissileMaxNum", randomMissileMax);
    ReadParamText("WayPointGroup", waypointGroups);
    std::string hurtPoints;
    ReadParamText("HurtPoint", hurtPoints);
    hurtPointNodes = SplitDroppingEmpty(hurtPoints, ',');
    ReadParam("GetDownHitCount", barTotal);
    if (typeId == kMainType) {
        barValue = barTotal;
    }
}

void CBossBorax::InitBossTemplate() {
    StartControlGraph();
    CBoss::InitBossTemplate();
    showHpBar = 1;
    cameraFocusPoint = ModelNodePosition("hurtpoint_chest", nullptr);
    if (typeId == kQuietType) {
        SetFlags(64, false);
        SetFlags(128, false);
    }
}

void CBossBorax::Release() {
    if (released_) {
        return;
    }
    // Set before the work starts, so the destructor's call does nothing if Release has already
    // run.
    released_ = true;
    if (IGameCamera* camera = Services().gameCamera) {
        camera->ClearBossFraming(id);
    }
    ReleaseSpawnedItems();
    streamItems.clear();
    hurtPointNodes.clear();
    if (CGameObject* fist = BoraxObject(hurtPointObject)) {
        fist->SetSleepTime(0);
    }
    // Update raises the hero's search range on each active tick; without this reset the hero would
    // keep the wide range after the boss is gone.
    if (CMainCharacter* hero = CMainCharacter::Get()) {
        hero->searchRangeFactor = 1.0f;
    }
}

void CBossBorax::ReleaseSpawnedItems() {
    const CMainCharacter* hero = CMainCharacter::Get();
    // With nothing carried the id is -1, which excludes no real object from the loop below.
    const int32_t carried = hero != nullptr && hero->isCarrying != 0 ? hero->carryTargetId : -1;
    for (int32_t itemId : spawnedItems) {
        if (itemId == carried) {
            continue;
        }
        if (CGameObject* item = BoraxObject(itemId)) {
            item->SetSleepTime(0);
        }
    }
    // The carried item is skipped above but still dropped from the list, so a later call leaves it
    // alone even after the hero has let go of it.
    spawnedItems.clear();
}

void CBossBorax::StopMissileStream() {
    streamTimeLeft = 0;
    fireCountdown = 0;
    // This only forgets the ids; it does not put the stream's items to sleep.
    streamItems.clear();
}

void CBossBorax::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    // A boss without hit points is stopped, but the rest of the tick still runs.
    if (HitPoints() <= 0.0f && motion != nullptr) {
        motion->SetSpeed(0.0f);
    }
    if (typeId == kChaseType) {
        // Set before the base update so that the flag is already in place when the base runs.
        // Skill 84 clears it again near the end of the tick.
        stateFlags |= enemy_state::kKeepFacing;
        // Skill 75 may be chosen only near home.
        for (const CBossSkillRecord* skill : skills) {
            if (skill->SkillId() == 75) {
                // The comparison is strict: at a distance of 99.9 the priority is 1, at exactly
                // 100 it is 0. The list holds const pointers, hence the cast to write into the
                // record.
                const bool home = position.getDistanceFrom(homePosition) < kHomeReachForSkill75;
                const_cast<CBossSkillRecord*>(skill)->SetInt(boss_skill_field::kPriority,
                                                             home ? 1 : 0);
            }
        }
        SetFlags(128, false);
    }
    if (FramesFight()) {
        if (IGameCamera* camera = Services().gameCamera) {
            camera->FrameBoss(id);
        }
    }
    // Everything below reads currentSkill after the base update, and so follows the skill the base
    // has left in place.
    CBoss::Update(dt);
    if (headStrikeCooldown > 0) {
        headStrikeCooldown -= dt;
    }
    if (currentSkill == kChargeSkill) {
        // The head position is refreshed after this call, so on entry it still holds the previous
        // tick's value, or the zero vector on the first tick of a charge.
        UpdateHeadStrike(dt);
        ReleaseSpawnedItems();
        headPosition = ModelNodePosition("Bip001_Head", nullptr);
    } else {
        headPosition = Vec3(0.0f, 0.0f, 0.0f);
    }
    if (typeId == kMainType && currentSkill != 78 && currentSkill != 84 &&
        currentSkill != kChargeSkill && currentSkill != 86) {
        const CGameObject* hero = Player();
        // A negative forcedSkill means none is pending, so a requested knockdown is not replaced
        // by the danger skill. A dangerZone of 0 turns the check off, because no distance is below
        // 0.
        if (forcedSkill < 0 && hero != nullptr &&
            position.getDistanceFrom(hero->position) < static_cast<float>(dangerZone)) {
            bossFlag = 1;
            forcedSkill = kDangerSkill;
            RemoveEffect("borax_smoke_charge");
            RemoveEffect("borax_smoke_charge_02");
            StopMissileStream();
        }
        // The bar refills only once the rising clip plays. Until then it stays at 0, and OnHurt
        // ignores further special hits for the count.
        if (currentSkill == kGetDownSkill &&
            GetCurrentAnimationName() == "combat_hurt_liedown_up" && barValue < 1) {
            barValue = barTotal;
        }
    }
    if (typeId == kMainType) {
        // The outer test makes the return to white happen once per flash: a timer of 20 with a dt
        // of 33 drops to -13, paints white, and is skipped on the next tick. The object and part
        // checks cover a hurt point removed during the flash.
        if (hurtFlashTimer > 0) {
            hurtFlashTimer -= dt;
            if (hurtFlashTimer < 1 && hurtPointObject != -1 && !hurtPointPart.empty()) {
                SetNamedValue(hurtPointPart, kWhite, true, 1.0f, 0.0f, 30.0f);
            }
        }
        if (currentSkill == kGetDownSkill) {
            ReleaseSpawnedItems();
        }
    }
    TickCounterTimer(dt);
    UpdateMissileStream(dt);
    // Small stones and random missiles are not advanced from here during a charge, whereas the big
    // stones below carry on.
    if (currentSkill != kChargeSkill) {
        UpdateSmallStones(dt);
        UpdateRandomMissiles(dt);
    }
    UpdateBigStones(dt);
    if (currentSkill == kGetDownSkill) {
        stateFlags |= enemy_state::kKeepFacing;
    } else if (currentSkill == 84) {
        stateFlags &= ~enemy_state::kKeepFacing;
    }
    const bool still = motion == nullptr || motion->GetSpeed() == 0.0f;
    if (typeId == kChaseType) {
        // The chase variant picks a new focus only while standing still with no hurt point object;
        // otherwise the last focus stays. A missing setting leaves the id at -1, which looks up as
        // null, and a single existing point is used alone.
        if (BoraxObject(hurtPointObject) == nullptr && still) {
            int32_t firstId = -1;
            int32_t secondId = -1;
            ReadParam("CamTarPoint1", firstId);
            ReadParam("CamTarPoint2", secondId);
            const CGameObject* first = BoraxObject(firstId);
            const CGameObject* second = BoraxObject(secondId);
            if (first != nullptr && second != nullptr) {
                cameraFocusPoint = position.getDistanceFrom(first->position) <
                                           position.getDistanceFrom(second->position)
                                       ? first->position
                                       : second->position;
            } else if (first != nullptr || second != nullptr) {
                cameraFocusPoint = (first != nullptr ? first : second)->position;
            }
        }
    } else {
        // The node name is shared, so the latest gen_hurtpoint event of any Borax boss decides it
        // for all of them.
        cameraFocusPoint = ModelNodePosition(framingNode, nullptr);
    }
    if (CMainCharacter* hero = CMainCharacter::Get()) {
        hero->searchRangeFactor = kHeroSearchRangeFactor;
    }
}

void CBossBorax::TickCounterTimer(int32_t dt) {
    // Past this return the variant is negative, so the test for 2 below can succeed only when the
    // base call has just changed it. The counter is therefore decided on that one tick.
    if (counterVariant >= 0) {
        return;
    }
    CBoss::TickCounterTimer(dt);
    if (counterVariant == 2 && IsTargetedByAttackingHero()) {
        const CGameObject* hero = Player();
        if (hero != nullptr && position.getDistanceFrom(hero->position) < 200.0f) {
            // Unlike the danger check in Update, this replaces a skill that is already pending.
            forcedSkill = 15;
            bossFlag = 1;
        }
    }
}

std::string CBossBorax::LoadActiveSubGraph(int32_t behaviour) const {
    if (behaviour == kBehaviourChooseSkill) {
        return kChooseSkillGraph;
    }
    return CBoss::LoadActiveSubGraph(behaviour);
}

void CBossBorax::PlayMoveLoop(int32_t moveMode) {
    if (moveMode == 0) {
        PlayAnimation("combat_run_loop", true, false, 0);
    } else if (moveMode >= 1 && moveMode <= 4) {
        PlayAnimation("combat_idle_loop", true, false, 0);
        if (moveMode == 4) {
            ++idleCount;
        }
    }
}

// Finds the hurt node nearest to the hero. Names the model lacks are skipped, and if none is found
// the boss's own position is returned. Without a hero each distance is 0, so the last node found
// wins.
Vec3 CBossBorax::GetReferencePoint() const {
    const CGameObject* hero = Player();
    Vec3 best = position;
    // Distances are never negative, so -1 marks that no node has been taken yet.
    float bestDistance = -1.0f;
    for (const std::string& name : hurtPointNodes) {
        bool found = false;
        const Vec3 at = ModelNodePosition(name, &found);
        if (!found) {
            continue;
        }
        const float d = hero != nullptr ? at.getDistanceFrom(hero->position) : 0.0f;
        // On equal distance the later node wins.
        if (bestDistance < 0.0f || d <= bestDistance) {
            best = at;
            bestDistance = d;
        }
    }
    return best;
}

void CBossBorax::StartSwipeQte(const std::string& tag) {
    CBoss::StartSwipeQte(tag);
    if (currentSkill == 70 || currentSkill == 71 || currentSkill == 72 ||
        currentSkill == kDangerSkill) {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->ShowPromptIndicator(0, 0);
        }
    }
}

void CBossBorax::FlashHurtPoint(const Vec3& colour, float rate) {
    // Colour and rate are recorded even when no part glows; only the model change depends on the
    // part.
    hurtFlashColour = colour;
    hurtFlashRate = rate;
    if (!hurtPointPart.empty()) {
        SetNamedValue(hurtPointPart, colour, true, rate, 0.0f, 30.0f);
    }
}

// --- Hurt points ---

void CBossBorax::OnAnimationEvent(const std::string& name) {
    // A boss without hit points opens no new hurt point, while del_hurtpoint below has no such
    // test and can still clean up after its death.
    if (FramesFight() && name == "gen_hurtpoint" && HitPoints() > 0.0f) {
        std::string node;
        switch (currentSkill) {
            case 70:
                node = "Bip001_R_Finger0";
                hurtPointPart = "rarm";
                break;
            case 71:
                node = "Bip001_L_Hand";
                hurtPointPart = "larm";
                break;
            case 72:
                node = "hurtpoint_chest";
                hurtPointPart = "bady";
                break;
            case kGetDownSkill:
                node = "hurtpoint_back";
                hurtPointPart = "bady";
                break;
            default:
                break;
        }
        // Written for skills without a case too, in which event the name is empty, while
        // hurtPointPart keeps its earlier value.
        framingNode = node;
        if (!hurtPointPart.empty()) {
            SetNamedValue(hurtPointPart, kWhite, true, 1.0f, 0.0f, 30.0f);
        }
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        if (auto* fist = manager != nullptr
                             ? dynamic_cast<CBossFist*>(manager->CreateObject(CBossFist::kType))
                             : nullptr) {
            // The fist is bound to the same node the camera frames. Only its id is kept, as the
            // object manager may remove it at any time.
            fist->SetOwner(id, node);
            hurtPointObject = fist->id;
        }
    } else if (FramesFight() && name == "del_hurtpoint") {
        // Moves the focus to the boss in x and y and keeps z. This lasts only for the chase type,
        // since Update sets the focus anew on each active tick for the others.
        if (currentSkill == 71) {
            cameraFocusPoint.x = position.x;
            cameraFocusPoint.y = position.y;
        }
        if (CGameObject* fist = BoraxObject(hurtPointObject)) {
            fist->SetSleepTime(0);
        }
        // Going back to -1 lets the chase camera choose its points again and keeps Update from
        // repainting a removed hurt point.
        hurtPointObject = -1;
        // The part's name is needed to remove its value, so this has to come before the clear.
        if (!hurtPointPart.empty()) {
            RemoveNamedValue(hurtPointPart);
        }
        hurtPointPart.clear();
        RemoveEffect("borax_strafe_hint");
    }
    // Tested apart from the hurt point events, which therefore also reach the base class. A name
    // containing VoidHint goes to the swipe prompt instead of the base handler.
    if (name.find("VoidHint") != std::string::npos) {
        StartSwipeQte(name);
    } else {
        CBoss::OnAnimationEvent(name);
    }
}

// --- Hurt ---

void CBossBorax::ApplyHurtVfx(const std::string& text, float hpBefore, float hpNow, float maxHp) {
    // Guards the divisions below.
    if (maxHp <= 0.0f) {
        return;
    }
    // Entries are split by '|', pieces by '-' and names by ',', so none of these may occur in a
    // node or effect name. "50-a,b,fx|25-c,fy" puts fx on nodes a and b at 50 percent and fy on c
    // at 25. One large hit can set off several entries.
    for (const std::string& entry : SplitDroppingEmpty(text, '|')) {
        const std::vector<std::string> pieces = SplitDroppingEmpty(entry, '-');
        if (pieces.empty()) {
            continue;
        }
        const float share = static_cast<float>(ReadLeadingInt(pieces[0])) * 0.01f;
        // With a maximum of 1000 and a share of 0.5, a hit from 600 to 450 passes, as 0.6 is at or
        // above the share and 0.45 at or below it. Landing exactly on 500 also counts.
        if (!(hpBefore / maxHp >= share && hpNow / maxHp <= share)) {
            continue;
        }
        for (size_t p = 1; p < pieces.size(); ++p) {
            const std::vector<std::string> names = SplitDroppingEmpty(pieces[p], ',');
            // The last name is the effect; a piece needs a node besides it.
            if (names.size() < 2) {
                continue;
            }
            const std::string& effect = names.back();
            for (size_t n = 0; n + 1 < names.size(); ++n) {
                bool found = false;
                ModelNodePosition(names[n], &found);
                if (!found) {
                    continue;
                }
                if (effect.find(".bdae") != std::string::npos) {
                    AttachModelEffect(effect, true, names[n], false, Vec3(0.0f, 0.0f, 0.0f));
                } else {
                    AttachEffect(effect, true, names[n], false, Vec3(0.0f, 0.0f, 0.0f));
                }
            }
        }
    }
}

void CBossBorax::OnHurt(const CHitInfo& hit) {
    const float maxHp = MaxHitPoints(*this);
    const auto* full = dynamic_cast<const CCharacterCombat*>(combat.get());
    // Damage is taken as already applied here: prevHp is the value before the hit and HitPoints()
    // the one after. Without character combat both are the same.
    const float hpBefore = full != nullptr ? full->prevHp : HitPoints();
    // Runs before the acceptance test, so crossing a threshold shows its effects even when the
    // boss refuses to react to the hit.
    if (GetHurtFlags().damage && hit.damage > 0.0f && typeId == kMainType) {
        std::string vfx;
        if (ReadParamText("HurtVfx_P2", vfx)) {
            ApplyHurtVfx(vfx, hpBefore, HitPoints(), maxHp);
        }
    }
    if (currentSkill == kGetDownSkill) {
        // Starts the countdown that Update uses to turn the red part white again.
        hurtFlashTimer = CBossFist::kHurtFlashMs;
        if (!hurtPointPart.empty()) {
            SetNamedValue(hurtPointPart, kRed, true, 4.0f, 0.0f, 30.0f);
        }
    }
    // A special hit gets through even when AcceptHurt refuses it. Any other refused hit ends here
    // with at most the voice line, without the base reaction, clip or knockback.
    if (!AcceptHurt(hit) && hit.kind != kSpecialHitKind) {
        if (CSoundThrottle::Global().CanPlay(kVoiceStamp, kVoiceRepeatMs)) {
            if (IObjectSoundManager* sound = Services().sound) {
                sound->PlaySound(kVoice, position, std::string(), 0, 0);
            }
        }
        return;
    }
    CBoss::OnHurt(hit);
    if (hit.kind == hit_kind::kWeb) {
        return;
    }
    std::string hurtAnimation = "combat_p1_hurt";
    if (typeId == kMainType) {
        // For the main type only special hits go further, and only while the bar has something
        // left. The other types fall through to the ordinary hurt clip and knockback.
        if (barValue < 1 || hit.kind != kSpecialHitKind) {
            return;
        }
        --barValue;
        RemoveEffect("tobrek_muzzle_spark");
        RemoveEffect("korrin_surf_fire");
        // The hit that empties the bar requests the knockdown and ends the running attack. From 3,
        // the third special hit arrives here; its hurt clip and knockback still follow.
        if (barValue == 0) {
            forcedSkill = kGetDownSkill;
            bossFlag = 1;
            StopMissileStream();
            ReleaseSpawnedItems();
        }
        hurtAnimation = "combat_stand_hurt";
    }
    PlayAnimation(hurtAnimation, false, false, 0);
    KnockBackFromHit(hit, true);
}

// --- Graph answers ---

int32_t CBossBorax::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                      const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 54:
            // Answers 1 once the rushes are used up: action 55 takes one off the counter and
            // action 57 loads it again.
            return rushCounter <= 0 ? 1 : 0;
        case 56:
            // The fraction is cut off, so 99.9 becomes 99.
            return static_cast<int32_t>(position.getDistanceFrom(homePosition));
        case 57:
            return moveDistance;
        default:
            return CBoss::EvaluateCondition(state, conditionId, arguments);
    }
}

void CBossBorax::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                               int32_t param3, const std::string& text) {
    switch (actionId) {
        case 19:
            headStrikeOff = param1 > 0;
            return;
        case 50: {
            const Vec3 heading = GetPlanarHeading();
            // A negative param1 puts the target behind the boss: -200 gives a point 200 units
            // back. The heading is read once, so target and direction agree; values below 1, zero
            // included, turn the direction round.
            SnapTargetToGround(position + heading * static_cast<float>(param1));
            if (motion != nullptr) {
                motion->SetDirection(heading * (param1 < 1 ? -1.0f : 1.0f));
            }
            return;
        }
        case 55:
            // Groups work in pairs, 0 with 1 and 2 with 3, and each rush switches to the partner.
            // A negative index is left alone, so PickRushPath searches all groups and sets the
            // index itself.
            if (pathGroupIndex >= 0) {
                pathGroupIndex += pathGroupIndex % 2 == 0 ? 1 : -1;
            }
            PickRushPath(pathGroupIndex);
            // Counted down even if no waypoint was found, so a rush sequence still comes to an
            // end.
            --rushCounter;
            return;
        case 56:
            JumpToOtherGroup();
            return;
        case 57:
            ReadParam("RushCount", rushCounter);
            return;
        default:
            CBoss::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

// --- Rush paths ---

std::vector<std::vector<int32_t>> CBossBorax::WaypointGroups() const {
    std::vector<std::vector<int32_t>> groups;
    // Empty groups between bars vanish and shift the numbering: "5,6||7" gives group 0 with 5 and
    // 6 and group 1 with 7. A group of commas alone stays as an empty list and keeps its number.
    for (const std::string& group : SplitDroppingEmpty(waypointGroups, '|')) {
        std::vector<int32_t> ids;
        for (const std::string& piece : SplitDroppingEmpty(group, ',')) {
            ids.push_back(ReadLeadingInt(piece));
        }
        groups.push_back(std::move(ids));
    }
    return groups;
}

void CBossBorax::JumpToOtherGroup() {
    const std::vector<std::vector<int32_t>> groups = WaypointGroups();
    std::vector<int32_t> rest;
    for (size_t g = 0; g < groups.size(); ++g) {
        // Empty groups are left out so that the modulo by group.size() below never divides by
        // zero. An index of -1 excludes no group.
        if (static_cast<int32_t>(g) != pathGroupIndex && !groups[g].empty()) {
            rest.push_back(static_cast<int32_t>(g));
        }
    }
    // No other group (one group only, or none): nothing to jump to.
    if (rest.empty()) {
        return;
    }
    // rest holds group numbers, not waypoints, so the drawn entry is itself the index into groups.
    pathGroupIndex = rest[static_cast<size_t>(GameRand()) % rest.size()];
    const std::vector<int32_t>& group = groups[static_cast<size_t>(pathGroupIndex)];
    const int32_t waypoint = group[static_cast<size_t>(GameRand()) % group.size()];
    // If the waypoint's object is gone the boss stays where it is, though the group has already
    // changed.
    if (const CGameObject* point = BoraxObject(waypoint)) {
        SetPosition(point->position);
    }
}

// Keeps the nearest existing waypoint, the later one on a tie. If none exists, rushPathId and
// pathGroupIndex keep their values. Without a hero each distance is 0 and the last existing
// waypoint wins.
void CBossBorax::PickRushPath(int32_t groupIndex) {
    const std::vector<std::vector<int32_t>> groups = WaypointGroups();
    const CGameObject* hero = Player();
    float best = -1.0f;
    for (size_t g = 0; g < groups.size(); ++g) {
        // ExecuteAction passes pathGroupIndex itself, and the loop below writes that field. The
        // filter holds steady only because the parameter is a copy.
        if (groupIndex >= 0 && static_cast<int32_t>(g) != groupIndex) {
            continue;
        }
        for (int32_t waypoint : groups[g]) {
            const CGameObject* point = BoraxObject(waypoint);
            if (point == nullptr) {
                continue;
            }
            const float d =
                hero != nullptr ? point->position.getDistanceFrom(hero->position) : 0.0f;
            if (best < 0.0f || d <= best) {
                best = d;
                rushPathId = waypoint;
                pathGroupIndex = static_cast<int32_t>(g);
            }
        }
    }
}

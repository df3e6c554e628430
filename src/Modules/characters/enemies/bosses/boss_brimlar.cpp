// The electric boss's life: settings, scene nodes, frame, shield, stages,
// graph answers and animation events. Its electricity is in
// boss_brimlar_effects.cpp, its attacks in boss_brimlar_attacks.cpp.
#include "bosses/boss_brimlar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>

#include "action_services.h"
#include "animation_component.h"
#include "bosses/boss_hud.h"
#include "camera_service.h"
#include "combat.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "progress_service.h"
#include "settings_manager.h"
#include "states/hero_state.h"
#include "vertix/logger.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

constexpr int32_t kBossBarKind = 1;
constexpr int32_t kFightTutorialStep = 33;
constexpr uint32_t kFightTutorialDone = 8192;
// The shield node is kept this far below the Bip001_Footsteps node, set anew by Update.
constexpr float kShieldDrop = 60.0f;
constexpr float kStoneDrop = 300.0f;
// The import light stands this far past the hero, on the side away from the boss.
constexpr float kLightLead = 500.0f;
// A hero at this height above the ground or higher is out of the ground current's reach, so a jump
// can clear it.
constexpr float kPoolHeroHeight = 20.0f;
constexpr int32_t kQteArrowMs = 1500;
constexpr int32_t kQteArrowDirection = 1;
// The "qtehint" event binds the boss for this long, and for as much again with each stage passed.
constexpr int32_t kHintBindMs = 3000;
constexpr const char* kBodyEffect = "brimlar_current_body";
constexpr const char* kRageBodyEffect = "brimlar_current_body_rage";
constexpr const char* kBrimlarSkin = "Boss_Brimlar_d.tga";

// The set lives inside the function, so it is built at first use and then kept until the program
// ends. A key is therefore reported once for the whole run, not once for each boss.
std::set<std::string>& BrimlarReportedKeys() {
    static std::set<std::string> reported;
    return reported;
}

void ReportBrimlarKeyOnce(const char* group, const char* key) {
    if (BrimlarReportedKeys().insert(std::string(group) + "/" + key).second) {
        vertix::logf(vertix::ELL_WARNING, "[boss] %s/%s/%s is missing",
                     CBossBrimlar::kSettingsTable, group, key);
    }
}

// The node is hung under the scene root and not under the boss, so it does not follow the boss by
// itself: its owner has to place it, hide it and, in Release, take it out of the scene. Without a
// root the node still exists but stands alone.
SceneNodeRef AddBrimlarNode(const std::string& name) {
    SceneNodeRef node(new vertix::scene::CEmptySceneNode(-1));
    node->setName(name);
    if (vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot) {
        root->addChild(node.get());
    }
    return node;
}

// Switches culling off for a node and its whole subtree. It is a single pass, so children added
// later keep their own setting.
void NoCulling(vertix::scene::ISceneNode* node) {
    if (node == nullptr) {
        return;
    }
    node->setAutomaticCulling(0, 0);
    for (vertix::scene::ISceneNode* child : node->getChildren()) {
        NoCulling(child);
    }
}

// The boss's hit points stand far above its maximum (the health units) while
// it soaks ordinary hits, so they are written past the component's clamp.
void SetHitPointsOutright(CGameObject& object, float value) {
    if (auto* full = dynamic_cast<CCharacterCombat*>(object.combat.get())) {
        full->hp = value;
    } else if (object.combat != nullptr) {
        object.combat->SetHitPoints(static_cast<int32_t>(value));
    }
}

void GiveBackHitPoints(CGameObject& object, float amount) {
    // The full component's hp is raised directly, fractions included. Any other component goes
    // through AddHp, with the amount cut to a whole number.
    if (auto* full = dynamic_cast<CCharacterCombat*>(object.combat.get())) {
        full->hp += amount;
    } else if (object.combat != nullptr) {
        object.combat->AddHp(static_cast<int32_t>(amount));
    }
}

// The arithmetic is in 64 bits, so the multiplication by 100 cannot overflow for 32-bit counts.
// The result is cut, not rounded: 2 of 3 gives 66, and 199 of 200 gives 99. A whole of zero gives
// 0 and no division.
int32_t PercentOf(int64_t part, int64_t whole) {
    return whole != 0 ? static_cast<int32_t>(100 * part / whole) : 0;
}

}  // namespace

CBossBrimlar::CBossBrimlar(int32_t typeId) : CBoss(typeId) {
    // Gives both beams an entry from the start, so the list has its two elements even before Init
    // fills it again.
    previousBeamEnds.assign(2, Vec3());
}

CBossBrimlar::~CBossBrimlar() {
    Release();
}

// --- Settings and helpers ---

namespace {

// A key of the table through the settings' getter of its type; a missing
// key gives the fallback and is reported once.
template <class Value, class Getter>
Value ReadBrimlarSetting(const char* group, const char* key, Value fallback, Getter get) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    Value value = fallback;
    // The getter writes into value, so a failed read returns the untouched fallback and not
    // whatever value holds by then. With no settings manager each key is reported as missing too.
    if (settings == nullptr || !(settings->*get)(group, FixedString128(key), value,
                                                 FixedString128(CBossBrimlar::kSettingsTable))) {
        ReportBrimlarKeyOnce(group, key);
        return fallback;
    }
    return value;
}

}  // namespace

int32_t CBossBrimlar::ReadSetting(const char* group, const char* key, int32_t fallback) {
    return ReadBrimlarSetting(group, key, fallback, &CSettingsManager::GetInt);
}

float CBossBrimlar::ReadSettingFloat(const char* group, const char* key, float fallback) {
    return ReadBrimlarSetting(group, key, fallback, &CSettingsManager::GetFloat);
}

CGameObject* CBossBrimlar::Hero() {
    return Player();
}

// A stage outside the table has no shield and gives 0. Callers may therefore pass the stage as it
// stands after the last one has been lost.
int32_t CBossBrimlar::ShieldSize(int32_t atStage) const {
    return atStage >= 0 && atStage < static_cast<int32_t>(shieldSizes.size())
               ? shieldSizes[static_cast<size_t>(atStage)]
               : 0;
}

int32_t CBossBrimlar::HealthPercent() const {
    // Adds up what is left in both stages against the fixed total, so the bar runs on across the
    // change of stage. With 3 and 2 units, two losses leave 1 + 2 of 5, which is 60 percent.
    const int64_t left = std::accumulate(healthUnits.begin(), healthUnits.end(), int64_t{0});
    return PercentOf(left, totalHealthUnits);
}

int32_t CBossBrimlar::ShieldPercent() const {
    return PercentOf(shieldPoints, ShieldSize(stage));
}

void CBossBrimlar::PlayOnNode(const std::string& effect, const SceneNodeRef& node) {
    IVisualEffectManager* manager = Services().effects;
    if (manager == nullptr || node == nullptr) {
        return;
    }
    const EffectHandle handle =
        manager->Spawn(EffectFamily::kModel, effect, node.get(), node->getPosition(), false);
    // Notes the node and the effect's name under the handle, so that the running effect can be
    // traced by name later.
    modelEffects[handle] = EffectEntry{node->getName(), effect};
}

void CBossBrimlar::SetSceneLight(bool lit) {
    // The state is kept even when there is no effect manager to pass it on to.
    sceneLightLit = lit;
    if (IVisualEffectManager* manager = Services().effects) {
        manager->SetImportLight(lit);
    }
}

// --- Life ---

void CBossBrimlar::Init() {
    CEnemy::Init();
    const char* p = kParamsGroup;
    battleRange = ReadSetting(p, "BattleRange", 0);
    mcRange = ReadSetting(p, "MCRange", 0);
    laserDurations = {ReadSetting(p, "P1_LaserDuration", 0), ReadSetting(p, "P2_LaserDuration", 0),
                      ReadSetting(p, "P3_LaserDuration", 0)};
    doubleLaserDurations = {ReadSetting(p, "P1_DLaserDuration", 0),
                            ReadSetting(p, "P2_DLaserDuration", 0)};
    // The first three entries are the single laser's speeds and the last two the double laser's,
    // so the double laser of the first phase is at index 3.
    laserSpeeds = {ReadSetting(p, "P1_LaserSpeed", 0), ReadSetting(p, "P2_LaserSpeed", 0),
                   ReadSetting(p, "P3_LaserSpeed", 0), ReadSetting(p, "P1_DLaserSpeed", 0),
                   ReadSetting(p, "P2_DLaserSpeed", 0)};
    callThunderCount = ReadSetting(p, "CallThunderCount", 0);
    fallDelay = ReadSetting(p, "FallDelay", 0);
    // These are counts of units that LoseHealthUnit takes off one at a time, not ordinary damage.
    // The total is fixed here and stays the divisor of the health percentage.
    healthUnits = {ReadSetting(p, "P1_HP", 0), ReadSetting(p, "P2_HP", 0)};
    totalHealthUnits = healthUnits[0] + healthUnits[1];
    shieldSizes = {ReadSetting(p, "P1_ATField", 0), ReadSetting(p, "P2_ATField", 0),
                   ReadSetting(p, "P3_ATField", 0)};
    bindTime = ReadSetting(p, "BindTime", 0);
    arcMinTime = ReadSetting(p, "BodyVFX_MinTime", 0);
    arcMaxTime = ReadSetting(p, "BodyVFX_MaxTime", 0);
    arcAppearRate = ReadSetting(p, "VFX_AppeapRate", 0);
    arcDuration = ReadSetting(p, "VFX_Duration", 0);
    // The arc nodes are made from this count: a damaged table must not ask
    // for millions of nodes.
    arcMaxCount = std::clamp(ReadSetting(p, "VFX_MaxNum", 0), 0, 64);
    poolDamage = ReadSetting(p, "EPoolDamage", 0);
    laserDamage = ReadSetting(p, "ELaserDamage", 0);
    thunderDamage = ReadSetting(p, "ThunderDamage", 0);
    damageZoneCooldown = ReadSetting(p, "DamageZoneCD", 0);
    damageZoneRadius = ReadSetting(p, "DamageZoneR", 0);
    laserAttackRadius = ReadSetting(p, "LaserAttackR", 0);
    thunderAttackRadius = ReadSetting(p, "ThunderAttackR", 0);
    weakTime = ReadSetting(p, "WeakTime", 0);
    const char* b = kBallGroup;
    ballFlyTime1 = ReadSetting(b, "FlyT1", 0);
    ballFlyTime2 = ReadSetting(b, "FlyT2", 0);
    ballFlySpeed = ReadSettingFloat(b, "FlySpeed", 0.0f);
    ballSideOffset = ReadSettingFloat(b, "TarPosOff", 0.0f);
    ballDamageRadius = ReadSettingFloat(b, "DamageR", 0.0f);
    ballFloatHeight = ReadSettingFloat(b, "FloatingH", 0.0f);
    ballFloatRadius = ReadSettingFloat(b, "FloatingR", 0.0f);

    if (motion != nullptr) {
        // The boss starts with no speed and no acceleration.
        motion->SetSpeedAndAcceleration(0, 0);
    }
    if (combat != nullptr) {
        // The maximum is the first stage's unit count. Update later holds the hit points at
        // kHeldHitPoints, whatever this maximum is.
        SetMaxHitPoints(healthUnits[0]);
        SetHitPointsOutright(*this, static_cast<float>(healthUnits[0]));
    }
    shieldPoints = shieldSizes[0];

    beamNodes[0] = AddBrimlarNode("");
    beamNodes[1] = AddBrimlarNode("");
    beamEndNodes[0] = AddBrimlarNode("ElectricBall_L");
    beamEndNodes[1] = AddBrimlarNode("ElectricBall_R");
    hintNode = AddBrimlarNode("BrimlarBossHintNode");
    // The list is emptied before it is filled, so after a repeated Init it still holds arcMaxCount
    // nodes and not twice as many.
    arcNodes.clear();
    char name[32];
    for (int32_t i = 0; i < arcMaxCount; ++i) {
        std::snprintf(name, sizeof(name), "BodyVFX_%d", i);
        arcNodes.push_back(AddBrimlarNode(name));
    }
    previousBeamEnds.assign(2, Vec3());
    orbitBallNodes.clear();
    for (int32_t i = 0; i < 2; ++i) {
        std::snprintf(name, sizeof(name), "EBall_%d", i);
        orbitBallNodes.push_back(AddBrimlarNode(name));
    }
    shieldNode = AddBrimlarNode("ShieldNode");
    static const char* const kFootNodes[4] = {"FootStartL", "m_FootEndL", "m_FootStartR",
                                              "m_FootEndR"};
    for (int32_t i = 0; i < 4; ++i) {
        footNodes[i] = AddBrimlarNode(kFootNodes[i]);
    }
    SetTextureOverride("Default", kBrimlarSkin, "Default");

    if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
        if (CGameObject* aux = manager->CreateObject(kAuxiliaryType)) {
            // The helper object is kept by id and looked up again at each use, so an object that
            // is gone by then is found as null and skipped. It starts inactive, and action 378
            // switches it on.
            auxiliaryObjectId = aux->id;
            aux->active = 0;
        }
    }
    NoCulling(sceneNode.get());
}

void CBossBrimlar::SetActive(bool shown) {
    // The shield and foot nodes are not children of the boss's own node, so they must be shown and
    // hidden one by one along with it.
    for (const SceneNodeRef& node :
         {shieldNode, footNodes[0], footNodes[1], footNodes[2], footNodes[3]}) {
        if (node != nullptr) {
            node->setVisible(shown);
        }
    }
    active = shown ? 1 : 0;
}

// The order of the frame matters. The current and the shield node are handled first, even for an
// inactive boss; then an unseen or inactive boss leaves and its timers stand still. After that
// come hit points, target, damage, timers and balls, then the base update, and last the bar and
// the light.
void CBossBrimlar::Update(int32_t dt) {
    const bool shown = HasFlags(object_flags::kVisible);
    if (shown && bindTimer <= 0 && !finishMoveRunning && stage < kStages) {
        // The current is asked for again in each free frame, so it comes back by itself when a
        // bind ends. The flag is tested afterwards because the arcs and foot beams are wanted only
        // if it really is on.
        SetGroundCurrent(true);
        if (groundCurrentOn) {
            UpdateBodyArcs(dt);
            PlaceFootBeams();
        }
        if (shieldNode != nullptr) {
            shieldNode->setPosition(NodeCentre("Bip001_Footsteps") - Vec3(0.0f, 0.0f, kShieldDrop));
        }
    }
    if (!shown || active == 0) {
        if (!bossDefeated) {
            const IObjectHud* hud = Services().hud;
            // While the boss is out of play its bar is hidden during a cutscene. After the defeat
            // LoseHealthUnit has already put the bar away.
            if (hud != nullptr && hud->IsCutscenePlaying()) {
                BossHud().ShowBossWidget(false);
            }
        }
        return;
    }
    if (stage < kStages) {
        // Refills the hit points in each frame, so ordinary damage cannot wear the boss down
        // before its last stage is lost. Progress is counted in shield points and health units
        // instead.
        SetHitPointsOutright(*this, kHeldHitPoints);
    }
    CGameObject* hero = Hero();
    if (combat != nullptr && combat->GetTarget() == nullptr && hero != nullptr) {
        combat->SetTarget(hero);
    }
    const bool keepFacing = (stateFlags & enemy_state::kCounterOpen) != 0 || finishMoveRunning;
    // The bit is written both ways in each frame, so it is taken off as soon as the counter window
    // and the finishing move are over.
    stateFlags = keepFacing ? (stateFlags | enemy_state::kKeepFacing)
                            : (stateFlags & ~enemy_state::kKeepFacing);

    // The ground current hurts a hero who stands close and low.
    if (groundCurrentOn && stage < kStages && engaged != 0 && hero != nullptr &&
        damageCooldown < 1) {
        const float dx = hero->position.x - position.x;
        const float dy = hero->position.y - position.y;
        // The distance is taken in the plane and height is tested apart. With a radius of 300, a
        // hero 180 and 240 units away on the two axes stands at exactly 300 and is not hit.
        if (std::sqrt(dx * dx + dy * dy) < static_cast<float>(damageZoneRadius) &&
            hero->GetHeightAboveGround(0.0f) < kPoolHeroHeight) {
            HitWithElectricity(static_cast<float>(poolDamage), position, *hero);
        }
    }
    if (damageCooldown > 0) {
        damageCooldown = std::max(0, damageCooldown - dt);
    }
    if (bindTimer > 0) {
        bindTimer -= dt;
        // The hint goes when less than kHintWithdrawMs of the bind is left, not at its end, so the
        // player cannot begin a finishing move in the last moment.
        if (bindTimer <= kHintWithdrawMs - 1) {
            if (auto* mc = dynamic_cast<CMainCharacter*>(hero)) {
                mc->stateFlags &= ~kHeroPrompted;
            }
            BossHud().SetSightWidget(-1, false);
            hintShown = false;
            if (bindTimer < 1) {
                bindTimer = 0;
                // A bind that runs out unused gives the whole shield back, and the player has to
                // break it again for another chance.
                shieldPoints = ShieldSize(stage);
            }
        }
    }
    if (idleTimer > 0) {
        idleTimer = std::max(0, idleTimer - dt);
    }
    OrbitElectricBalls();
    // Thrown balls are steered only when none is held any more, so a volley starts to fly after
    // its last ball has been let go.
    if (heldBalls == 0 && !thrownBallIds.empty()) {
        SteerThrownBalls(dt);
    }
    const auto* heroCombat =
        hero != nullptr ? dynamic_cast<const CCharacterCombat*>(hero->combat.get()) : nullptr;
    // With the hero dead, the balls in flight are given a sleep time of 0 and the strafing effect
    // is taken away.
    if (heroCombat != nullptr && heroCombat->hp <= 0.0f) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        for (int32_t ballId : thrownBallIds) {
            if (CGameObject* ball = manager != nullptr ? manager->GetObject(ballId) : nullptr) {
                ball->SetSleepTime(0);
            }
        }
        RemoveModelEffect("vfx_brimlar_strafing_rilgun.bdae");
    }
    if (blinkOn) {
        blinkTimer -= dt;
        if (blinkTimer < 1) {
            // The time is read again at each change and set afresh, so a setting of 0 switches the
            // light in every frame.
            blinkTimer = ReadSetting(kParamsGroup, "LightBlinkTime", 0);
            lightState = !lightState;
            SetSceneLight(lightState);
        }
    }
    // The bubble's life is counted in frames, not milliseconds. It is taken away once, on the step
    // from 1 to 0.
    if (bubbleFrames > 0) {
        --bubbleFrames;
        if (bubbleFrames == 0) {
            RemoveModelEffect(shieldEffectName);
        }
    }
    CEnemy::Update(dt);
    if (!bossDefeated) {
        BossHud().SetBossBarStyle(kBossBarKind);
        // One bar serves both counts: it shows the shield while a point of it is left and the
        // health while the shield is down.
        BossHud().SetBossBarPercent(shieldPoints < 1 ? HealthPercent() : ShieldPercent());
        auto* mc = dynamic_cast<CMainCharacter*>(hero);
        // A hero who has lost the fight flag is stopped and brought back to the arena. This is
        // tested in each frame until the defeat, so it also covers a hero who leaves the fight
        // halfway.
        if (mc != nullptr && (mc->stateFlags & kHeroInFight) == 0) {
            if (mc->motion != nullptr) {
                mc->motion->SetSpeed(0.0f);
            }
            mc->finishBossKind = 1;
            ReturnHeroToArena();
        }
    }
    if (hero != nullptr) {
        // When the two stand on one vertical line the offset stays as it is
        // (zero) rather than becoming a division by zero.
        Vec3 ahead(hero->position.x - position.x, hero->position.y - position.y, 0.0f);
        ahead = UnitOrZero(ahead);
        // With the boss at (0, 0) and the hero at (300, 400), the direction is (0.6, 0.8) and the
        // light stands at (600, 800), at the hero's height.
        sceneLightPosition = Vec3(hero->position.x + ahead.x * kLightLead,
                                  hero->position.y + ahead.y * kLightLead, hero->position.z);
        if (IVisualEffectManager* manager = Services().effects) {
            manager->SetImportLightPos(sceneLightPosition);
        }
    }
}

Vec3 CBossBrimlar::NodeCentre(const std::string& name) const {
    return ModelNodePosition(name, nullptr);
}

// --- Shield ---

void CBossBrimlar::OnHurt(const CHitInfo& hit) {
    // With the shield down a hit shows an effect on the belly and changes nothing else here;
    // health units go through LoseHealthUnit. The boss's position is taken off because the effect
    // wants an offset from the boss.
    if (shieldPoints < 1) {
        AttachEffect("mccombat_web_hit", false, "", false,
                     NodeCentre("dummy_hurtpoint_belly") - position);
        return;
    }
    // Only hits of the line kind cost shield points, and none do while the boss is immune. Damage
    // from other hits is wiped out by the refill in Update.
    if (hit.kind != kLineHitKind || combat == nullptr || combat->hitImmune != 0) {
        return;
    }
    // Each hit costs one point whatever its damage, so a shield of 10 takes ten line hits to
    // break.
    --shieldPoints;
    // The combat component has already taken the hit's damage: give it
    // back, so that only the shield counts (past the maximum, which is the
    // count of health units).
    GiveBackHitPoints(*this, hit.damage);
    if (shieldPoints >= 1) {
        // A bubble that is still showing is not started again, so quick hits do not stack copies
        // of it. The smaller hurt effect below plays at each hit that leaves the shield standing.
        if (bubbleFrames < 1) {
            shieldEffectName = "vfx_brimlar_shield.bdae";
            PlayOnNode(shieldEffectName, shieldNode);
            bubbleFrames = kBubbleFrames;
        }
        if (shieldNode != nullptr) {
            if (const CGameObject* hero = Hero()) {
                const Vec3 toHero = UnitOrZero(
                    Vec3(hero->position.x - position.x, hero->position.y - position.y, 0.0f));
                // With the hero straight above or below there is no direction to turn to, and the
                // shield node keeps its last rotation.
                if (toHero.getLengthSQ() > 0.0f) {
                    shieldNode->setRotation(RotateTowardsVector(Vec3(0.0f, -1.0f, 0.0f), toHero));
                }
            }
        }
        PlayOnNode("vfx_brimlar_shield_hurt.bdae", shieldNode);
        return;
    }
    BreakShield();
}

void CBossBrimlar::BreakShield() {
    // The running timer is what binds the boss: Update stops asking for the current, condition 186
    // answers 1, and the shield returns when the time is over.
    bindTimer = bindTime;
    StopLaserEffects();
    if ((stateFlags & enemy_state::kCounterOpen) != 0) {
        CEnemy::ClearAttackPrompts();
    }
    // Passes a time step one longer than an arc's set duration, so that arcs already running are
    // past their time at once and do not linger on the bound boss.
    UpdateBodyArcs(arcDuration + 1);
    ClearThrownBalls();
    RemoveModelEffect(shieldEffectName);
    PlayOnNode("vfx_brimlar_shield_broken.bdae", shieldNode);
    RemoveModelEffect("vfx_brimlar_absorb_current.bdae");
    // Blinking has to stop along with the light, or the next turn of the blink timer in Update
    // would switch the light on again.
    blinkOn = false;
    SetSceneLight(false);
}

// --- Stages and the finishing moves ---

void CBossBrimlar::SetFinishMove(bool on) {
    finishMoveRunning = on;
    hintShown = on;
    // The end of a finishing move puts the boss back at its home position, wherever the move has
    // carried it.
    if (!on) {
        SetPosition(homePosition);
    }
}

// Takes one unit from the present stage, which ends the bind and fills the shield again. With 3
// and 2 units, the third call empties the first stage and moves on to stage 1, and the fifth
// empties the second. Calls after the last stage do nothing.
void CBossBrimlar::LoseHealthUnit() {
    if (stage >= kStages || stage >= static_cast<int32_t>(healthUnits.size())) {
        return;
    }
    int32_t& units = healthUnits[static_cast<size_t>(stage)];
    --units;
    bindTimer = 0;
    if (units < 1) {
        ++stage;
        if (stage < kStages) {
            // The maximum follows the new stage's unit count, and the laser mode starts again from
            // 0.
            SetMaxHitPoints(healthUnits[static_cast<size_t>(stage)]);
            laserMode = 0;
        } else {
            if (auto* mc = dynamic_cast<CMainCharacter*>(Hero())) {
                mc->bossDoneFlag = 1;
            }
            bossDefeated = true;
            // The flag alone: the current's effects stay for the hand-over.
            groundCurrentOn = false;
            BossHud().SetBossBarStyle(0);
            BossHud().ShowBossWidget(false);
            BossHud().HideSecondaryBar();
        }
        // This is reached only in the call that empties a stage, so the change to the rage look
        // happens once, on entering stage 1. The rage flag stays up for condition 300 until action
        // 97 clears it.
        if (stage == 1) {
            RemoveEffect(kBodyEffect);
            AttachEffect(kRageBodyEffect, true, "dummy_electric_body", true, Vec3());
            AttachEffect("brimlar_stone", false, "", false, Vec3(0.0f, 0.0f, -kStoneDrop));
            rageStarted = true;
            SetTextureOverride("Default", kBrimlarSkin, "FX0");
            // The level objects that answer the rage are level data; their
            // effect state is not kept by objects yet.
        }
    }
    // The stage may have just changed, so the shield is filled to the new stage's size. The bar
    // shows health here, although Update goes back to the shield in its next full frame.
    shieldPoints = ShieldSize(stage);
    BossHud().SetBossBarPercent(HealthPercent());
}

void CBossBrimlar::BeginFight() {
    const CGameProgressService* progress = Services().progress;
    // With the tutorial already done nothing is needed here, since Update sets the bar's style by
    // itself in each active frame.
    if (bossDefeated || (progress != nullptr && progress->TestTutorialFlags(kFightTutorialDone))) {
        return;
    }
    BossHud().SetBossBarStyle(kBossBarKind);
    ActionServices* actions = Services().actions;
    if (actions != nullptr && actions->tutorials != nullptr) {
        actions->tutorials->Update(kFightTutorialStep);
    }
}

void CBossBrimlar::ReturnHeroToArena() {
    auto* mc = dynamic_cast<CMainCharacter*>(Hero());
    if (mc == nullptr) {
        return;
    }
    mc->UpdateLockOn(0);
    mc->stateFlags &= ~kHeroPrompted;
    mc->PlaceForFinisher();
    // Clears the mark that LoseHealthUnit sets at the defeat, so that the hero enters the fight
    // again with the boss not yet done.
    mc->bossDoneFlag = 0;
    mc->EnterBossFight(true);
    if (mc->motion != nullptr) {
        mc->motion->SetSpeed(0.0f);
    }
    mc->SetCarryTarget(-1, 0);
}

// --- Prompts ---

void CBossBrimlar::ShowAttackPrompt() {
    // The flag comes first, because PlaceHintNode returns at once while the counter window is
    // closed.
    stateFlags |= enemy_state::kCounterOpen;
    PlaceHintNode();
}

void CBossBrimlar::PlaceHintNode() {
    if ((stateFlags & enemy_state::kCounterOpen) == 0 || hintNode == nullptr) {
        return;
    }
    const std::string node = Record() != nullptr ? Record()->Text(enemy_field::kPromptNode) : "";
    hintNode->setPosition(NodeCentre(node));
}

// --- Graph conditions and actions ---

int32_t CBossBrimlar::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                        const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 182:
            return graphSwitch ? 0 : 1;
        case 183:
            // The one answer here that is a count and not 0 or 1; actions 85 and 86 raise and
            // clear it.
            return graphCounter;
        case 184:
            return thunderPromptEnabled ? 1 : 0;
        case 185: {
            const bool hit = poolHit;
            // Asking uses up the hit: the first question after it gets 1 and the next gets 0,
            // until the pool hits again. The graph should ask once and act on that answer.
            poolHit = false;
            return hit ? 1 : 0;
        }
        case 186:
            return bindTimer > 0 ? 1 : 0;
        case 187:
            return finishMoveRunning ? 1 : 0;
        case 299:
            return bossDefeated ? 1 : 0;
        case 300:
            return rageStarted ? 1 : 0;
        case 301:
            return hintShown ? 1 : 0;
        // Five conditions share one timer, so the idle actions below overwrite each other and the
        // latest one decides for all five.
        case 304:
        case 305:
        case 306:
        case 307:
        case 308:
            return idleTimer <= 0 ? 1 : 0;
        case 309:
            return heldBalls <= 0 ? 1 : 0;
        default:
            return CEnemy::EvaluateCondition(state, conditionId, arguments);
    }
}

void CBossBrimlar::ExecuteAction(CGraphState* state, int32_t actionId, int32_t a, int32_t b,
                                 int32_t c, const std::string& text) {
    const char* p = kParamsGroup;
    switch (actionId) {
        case 16:
            bossDefeated = true;
            break;
        case 82:
            laserMode = a;
            break;
        case 83:
            // Switches between modes 1 and 2; any other mode, such as the 0 set at a new stage,
            // becomes 1.
            laserMode = laserMode == 1 ? 2 : 1;
            break;
        case 84:
            graphSwitch = a > 0;
            // The thunder's warning effect is allowed from the second stage on, and action 89
            // takes the permission away again.
            thunderPromptEnabled = stage > 0;
            break;
        case 85:
            ++graphCounter;
            break;
        case 86:
            graphCounter = 0;
            break;
        case 89:
            thunderPromptEnabled = false;
            SetAnimationSpeed(1.0f);
            break;
        case 95:
            SetGroundCurrent(a > 0);
            break;
        // These numbers are accepted and do nothing; without the cases they would reach the base
        // class.
        case 96:
        case 98:
        case 148:
            break;
        case 97:
            StrikeThunderOnObjects();
            // The strike uses up the rage, so condition 300 answers 0 afterwards.
            rageStarted = false;
            break;
        case 99:
            if (const CGameObject* hero = Hero()) {
                // Fixes the target at the place where the hero stands now, so he can still walk
                // out of it. The warning effect is optional, but the target is stored either way.
                thunderTarget = hero->position;
                if (thunderPromptEnabled) {
                    AttachEffect("brimlar_thunder_prompt", false, "", false,
                                 hero->position - position);
                }
            }
            break;
        case 103:
            StartFootLights();
            break;
        case 104:
            StopFootLights();
            break;
        case 135:
            blinkOn = false;
            SetSceneLight(a == 1);
            break;
        case 136:
            blinkOn = a == 1;
            lightState = a == 1;
            // Starts the blinking with the light in the state just set, so the first change comes
            // after one full blink time.
            blinkTimer = ReadSetting(p, "LightBlinkTime", 0);
            SetSceneLight(a == 1);
            break;
        case 140:
            LaunchHeldBalls();
            break;
        case 141:
            idleTimer = ReadSetting(p, "EBallChargeTime", 0);
            break;
        case 142:
            heldBalls = 0;
            break;
        case 143:
            idleTimer = ReadSetting(p, "LaserIdleTime", 0);
            break;
        case 144:
            idleTimer =
                ReadSetting(p, "EBallIdleTime", 0) * static_cast<int32_t>(thrownBallIds.size());
            break;
        case 145:
            idleTimer = ReadSetting(p, "ThunderIdleTime", 0);
            break;
        case 146:
            idleTimer = ReadSetting(p, "LaserChargeTime", 0);
            break;
        case 378: {
            CGameObjectManager* manager = CGameObjectManager::GetInstance();
            CGameObject* aux = manager != nullptr ? manager->GetObject(auxiliaryObjectId) : nullptr;
            if (aux == nullptr) {
                break;
            }
            if (a == 1) {
                aux->active = 1;
                if (aux->sceneNode != nullptr) {
                    aux->sceneNode->setVisible(true);
                }
                // The helper is put at the boss's "bottom" node each time it is switched on,
                // turned to face against the boss's heading, and only then animated, so it starts
                // from the right place.
                aux->SetPosition(NodeCentre("bottom"));
                aux->FaceDirection(-GetPlanarHeading(), 0);
                aux->PlayAnimation(text, false, true, 0);
            } else {
                aux->active = 0;
                if (aux->sceneNode != nullptr) {
                    aux->sceneNode->setVisible(false);
                }
            }
            break;
        }
        default:
            CEnemy::ExecuteAction(state, actionId, a, b, c, text);
            break;
    }
}

// --- Animation events ---

void CBossBrimlar::OnAnimationEvent(const std::string& name) {
    if (name == "thunderattack") {
        thunderCue = true;
    } else if (name == "qtehint") {
        PlayAnimation("dash_to_finishmove_01", false, true, 0);
        hintShown = true;
        // Sets the bind anew whatever was left of it: 3000 ms in the first stage and 6000 in the
        // second.
        bindTimer = kHintBindMs + kHintBindMs * stage;
    } else if (name == "showhint") {
        if (auto* mc = dynamic_cast<CMainCharacter*>(Hero())) {
            mc->ShowPromptIndicator(3000, -1);
        }
        ShowAttackPrompt();
        SetAnimationSpeed(1.0f);
    } else if (name.starts_with("qtestart")) {
        if (IObjectSoundManager* sound = Services().sound) {
            sound->PlaySound("ev_sfx_ui_swipe", Vec3(), "", 0, 0);
        }
        BossHud().ShowQteArrow(kQteArrowMs, kQteArrowDirection);
    } else if (name.find("geball") != std::string::npos) {
        SpawnElectricBalls(name);
    }
    // Events handled above still reach the base class, so nothing attached to them there is lost.
    CGameObject::OnAnimationEvent(name);
}

// --- Release ---

void CBossBrimlar::Release() {
    // The destructor calls this as well, so the flag makes a second call do nothing after an
    // earlier release.
    if (released_) {
        return;
    }
    released_ = true;
    if (IGameCamera* camera = Services().gameCamera) {
        camera->SetAnimationHold(false);
    }
    BossHud().SetSightWidget(-1, false);
    BossHud().ShowBossWidget(false);
    // The body effect was exchanged on entering stage 1, so the stage tells which of the two is
    // running now.
    RemoveEffect(stage >= 1 ? kRageBodyEffect : kBodyEffect);
    StopLaserEffects();
    SetGroundCurrent(false);
    RemoveEffect("brimlar_eletric_ball");
    RemoveEffect("car_explosive_smoke");
    // Takes the node out of the scene first and then drops the reference. Dropping the reference
    // alone would leave the node hanging under the scene root. An emptied reference is skipped.
    auto detach = [](SceneNodeRef& node) {
        if (node != nullptr) {
            node->remove();
            node = SceneNodeRef();
        }
    };
    for (SceneNodeRef& node : beamNodes) {
        detach(node);
    }
    for (SceneNodeRef& node : beamEndNodes) {
        detach(node);
    }
    detach(hintNode);
    detach(shieldNode);
    for (SceneNodeRef& node : footNodes) {
        detach(node);
    }
    for (SceneNodeRef& node : orbitBallNodes) {
        detach(node);
    }
    for (SceneNodeRef& node : arcNodes) {
        detach(node);
    }
    // The vectors are cleared after their nodes are detached; the fixed arrays keep their size and
    // hold empty references.
    orbitBallNodes.clear();
    arcNodes.clear();
    arcEndPoints.clear();
    arcEffectNames.clear();
    thrownBallIds.clear();
    thrownBallFlightTimes.clear();
    thrownBallSideOffsets.clear();
    if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
        // Only an id above zero stands for a linked object. Both lookups allow for an object that
        // has already gone.
        if (linkedObjectId > 0) {
            if (CGameObject* linked = manager->GetObject(linkedObjectId)) {
                linked->SetSleepTime(0);
            }
        }
        if (CGameObject* aux = manager->GetObject(auxiliaryObjectId)) {
            aux->SetSleepTime(0);
        }
    }
}

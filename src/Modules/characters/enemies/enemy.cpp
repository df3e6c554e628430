// The enemy's construction, initialisation and destruction: binding to its
// enemy data record, the chapter scaling of guard and hit points, start
// effects, and leaving the formations when it is put to sleep.
#include <cmath>
#include <limits>

#include "combat.h"
#include "enemy_effect_list.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "fixed_string128.h"
#include "game_collada_factory.h"
#include "game_random.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "param_group_set.h"
#include "quest_service.h"
#include "settings_manager.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_manager.h"

namespace {

// Turns an enemy's type id into a data row and fills the enemy from it. Init binds the row first,
// then copies its columns, scales guard and hit points by the current chapter and attaches
// effects; ApplyDataProfile later repeats the copying and scaling with the per-enemy overrides
// cleared. The row is borrowed from EnemyDataTables and shared through `record`, so most steps
// either bind it first or accept that it is null. ReleaseResources undoes the effects, weapons and
// shadow, and needs `record` until the start effects are stopped.
constexpr int32_t kFlyingBotA = 40007;
constexpr int32_t kFlyingBotB = 40012;
constexpr float kEnemyMaxSpeed = 100000.0f;
constexpr const char* kBlobShadowFile = "shadow_cake.bdae";
constexpr uint32_t kBlobShadowFlags = 64;

// -1 unread, else 0 or 1: the profile is fixed for the process.
int gShadowMappingCache = -1;

// Yields 0 both when there are no settings and when the key is absent; the failure branch returns
// a literal 0 so that nothing a failed read left in `value` gets out.
float ReadBattleFormFloat(const char* key) {
    float value = 0.0f;
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr || !settings->GetFloat("BattleForm", FixedString128(key), value,
                                                   FixedString128("EnemyForm"))) {
        WarnMissingKeyOnce("EnemyForm", "BattleForm", FixedString128(key));
        return 0.0f;
    }
    return value;
}

}  // namespace

CEnemy::CEnemy(int32_t typeId) : CGameObject(typeId) {
    castShadow = ShadowMappingEnabled() ? 1 : 0;
    // Overrides the device profile: this type casts no shadow even where shadow mapping is on.
    if (typeId == object_type::kNoShadowEnemy) {
        castShadow = 0;
    }
}

CEnemy::~CEnemy() {
    ReleaseResources();
}

// Reads the profile on the first call and answers from the cache afterwards; a profile without the
// key counts as enabled.
bool CEnemy::ShadowMappingEnabled() {
    if (gShadowMappingCache < 0) {
        gShadowMappingCache =
            GetDeviceProfileBool(FixedString128("EnemyShadowMapping"), true) ? 1 : 0;
    }
    return gShadowMappingCache != 0;
}

// Makes the next query read the profile again. Enemies already constructed keep the castShadow
// they were given.
void CEnemy::ResetShadowMappingCache() {
    gShadowMappingCache = -1;
}

// Refuses a type only when the tables exist and hold no row for it. Without tables nothing can be
// checked, so creation goes ahead and the enemy may have no record.
bool CEnemy::CanCreate(int32_t typeId) {
    const EnemyDataTables* tables = EnemyDataTables::Instance();
    if (tables == nullptr || tables->FindEnemyData(typeId) != nullptr) {
        return true;
    }
    vertix::logf(vertix::ELL_WARNING, "[enemy] type %d has no row in EnemyData.bin; not created",
                 typeId);
    return false;
}

// Can be called repeatedly: a record once found is kept, and a failed lookup is tried again on the
// next call. The pointer belongs to the tables, so it must not be used after they are gone.
bool CEnemy::BindRecord() {
    if (record == nullptr) {
        if (const EnemyDataTables* tables = EnemyDataTables::Instance()) {
            record = tables->FindEnemyData(typeId);
        }
    }
    return record != nullptr;
}

// Dereferences `record` unchecked, so callers must have had true from BindRecord.
void CEnemy::CopyRecordColumns() {
    const EnemyDataRecord& r = *record;
    hitColumns.arc = r.Int(enemy_field::kStrikeCone);
    hitColumns.height = r.Int(enemy_field::kHeightLimit);
    hitColumns.scriptedReach = r.Int(enemy_field::kMissileReach);
    hitColumns.scriptedKind = r.Int(enemy_field::kMissileHitKind);
    hitColumns.scriptedDamage = r.Int(enemy_field::kMissileDamage);
    hitColumns.range = r.Int(enemy_field::kStrikeReach);
    hitColumns.category = r.Int(enemy_field::kStrikeValue0);
    hitColumns.fallbackKind = r.Int(enemy_field::kDefaultHitKind);
    hitColumns.notSingleTarget = r.Int(enemy_field::kStrikeValue5Complement);
    hitColumns.reactionCode = r.Int(enemy_field::kHitSubKind);
    dataFlag20 = static_cast<uint8_t>(r.Int(enemy_field::kHasGuard) != 0 ? 1 : 0);
    dataColumn33 = r.Int(enemy_field::kHeroConditionFlag);
    hitMaterial = r.Int(enemy_field::kUnarmedHitMaterial);
    alternateHitMaterial = r.Int(enemy_field::kArmedHitMaterial);
    // Derived from `armed`, not from the row, so callers set `armed` from the record before
    // calling.
    alternateState = armed ? 1 : 0;
    defaultSkinTexture = r.Text(enemy_field::kSkinTexture);
}

void CEnemy::Init() {
    if (typeId == kFlyingBotA || typeId == kFlyingBotB) {
        PlaySoundEvent("ev_sfx_idle_flying_bot", std::string(), 1, std::string(), 4000.0f);
    }
    // Cleared ahead of the base Init, so whatever that call writes to these positions is kept.
    anchorPosition = Vec3();
    homePosition = Vec3();
    carrierOffset = Vec3();
    CGameObject::Init();
    // The held weapons wait for the model: the attribute record that names
    // them may come before it.
    AttachWeapons();
    if (motion != nullptr) {
        motion->SetMaxSpeed(false, kEnemyMaxSpeed);
    }
    // The result is ignored here: the point is that `record` is already set, if a row exists, when
    // SetupAirborne runs. The later call just confirms it.
    BindRecord();
    SetupAirborne();
    moveConeNear = ReadBattleFormFloat("MoveDeg1");
    moveConeFar = ReadBattleFormFloat("MoveDeg2");

    // The record comes before the start effects and replaces what the weapon
    // attribute said about being armed.
    if (BindRecord()) {
        const std::string& startEffects = record->Text(enemy_field::kStartEffects);
        if (!startEffects.empty()) {
            ApplyEffectList(startEffects);
        }
        armed = record->Int(enemy_field::kArmed) != 0;
        guardIntact = record->Int(enemy_field::kHasGuard) != 0;
        CopyRecordColumns();
    }
    // Must be set before the guard and hit point scaling below, which both read it; without a
    // quest service the scaling uses chapter 0.
    chapter = Services().quests != nullptr ? Services().quests->chapter : 0;
    const EnemyDataTables* tables = EnemyDataTables::Instance();
    // A guard value of 1 or more set before Init wins; only an unset one is scaled from the row.
    if (guardPoints < 1 && record != nullptr && tables != nullptr) {
        guardPoints = tables->ScaleGuardPoints(*record, chapter);
    }
    if (combat != nullptr) {
        ApplyHitPoints();
    }
    if (typeId == enemy_baton::kType || typeId == enemy_baton::kCaptainType) {
        // The same arguments ApplyEffectList would pass for an entry "sp-f-l-<effect>|<node>". The
        // effect is chosen once from guardUp as it stands here.
        AttachEffects(false, true, true,
                      std::string(guardUp ? enemy_baton::kStrongEffect : enemy_baton::kWeakEffect) +
                          "|" + enemy_baton::kEffectNode);
    }
    if (IsShadowDisabled()) {
        AttachBlobShadow();
    }
}

void CEnemy::AttachBlobShadow() {
    vertix::scene::ISceneNode* root = Services().sceneRoot;
    vertix::scene::CSceneManager* manager = root != nullptr ? root->getSceneManager() : nullptr;
    vertix::video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    // Any missing link from scene root to driver ends up here as null, leaving the enemy without a
    // blob. The shadowNode test keeps a second call from adding another one.
    if (driver == nullptr || shadowNode != nullptr) {
        return;
    }
    // The scene database keeps the file's scene once loaded, so every enemy
    // shares one copy of the shadow's data.
    SGameSceneBuild how;
    how.loadFlags = kBlobShadowFlags;
    how.logLabel = "[enemies] blob shadow";
    shadowNode = BuildGameScene(driver, kBlobShadowFile, how);
    if (shadowNode != nullptr) {
        root->addChild(shadowNode.get());
    }
}

// Sets maximum and current hit points together, so calling it on a wounded enemy refills it. A
// positive override is used as it is, without chapter scaling; with neither override nor row the
// combat component is left unchanged. Callers check that `combat` exists.
void CEnemy::ApplyHitPoints() {
    int32_t value = hitPointsOverride;
    if (value <= 0) {
        const EnemyDataTables* tables = EnemyDataTables::Instance();
        if (record == nullptr || tables == nullptr) {
            return;
        }
        value = tables->ScaleHitPoints(*record, chapter);
    }
    // A CCharacterCombat keeps its own float hit points beside the integer ones of the base, and
    // both sets have to agree.
    if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
        full->baseMaxHp = static_cast<float>(value);
        full->maxHp = static_cast<float>(value);
        full->hp = static_cast<float>(value);
    }
    combat->maxHitPoints = value;
    combat->combatValue = value;
}

void CEnemy::ApplyDataProfile() {
    // Below 1 every one of these reads the row's value.
    hitPointsOverride = 0;
    attackPowerOverride = 0;
    guardPoints = 0;
    detectRange = 0;
    detectHeight = 0;
    leashRange = 0;
    leashHeight = 0;
    const EnemyDataTables* tables = EnemyDataTables::Instance();
    if (BindRecord()) {
        armed = record->Int(enemy_field::kArmed) != 0;
        guardIntact = record->Int(enemy_field::kHasGuard) != 0;
        CopyRecordColumns();
        if (tables != nullptr) {
            // Uses the chapter stored by Init; it is not read again from the quest service here.
            guardPoints = tables->ScaleGuardPoints(*record, chapter);
        }
    }
    if (combat != nullptr) {
        // With the override cleared above, this takes the row's scaled value and refills the
        // enemy.
        ApplyHitPoints();
    }
}

void CEnemy::ApplyEffectList(const std::string& list) {
    for (const std::string& piece : SplitDroppingEmpty(list, ';')) {
        const EnemyEffectSpec spec = ParseEnemyEffectSpec(piece);
        if (spec.name.empty()) {
            continue;
        }
        // The first argument is the negated "sp" flag: "sp-f-l-glow|Hand" becomes
        // AttachEffects(false, true, true, "glow|Hand").
        AttachEffects(!spec.special, spec.follow, spec.loop, spec.name);
    }
}

void CEnemy::StopEffectList(const std::string& list) {
    for (const std::string& piece : SplitDroppingEmpty(list, ';')) {
        // The effect file is the name part, as ApplyEffectList started it.
        const EnemyEffectSpec spec = ParseEnemyEffectSpec(piece);
        // "glow|Hand" was attached with its node, but removal goes by "glow" alone. A name made
        // only of separators gives no parts and is skipped.
        const std::vector<std::string> names = SplitDroppingEmpty(spec.name, '|');
        if (!names.empty()) {
            RemoveEffects(!spec.special, names.front());
        }
    }
}

void CEnemy::PickModelVariant() {
    if (!BindRecord()) {
        return;
    }
    const int32_t level = GetDeviceProfileInt(FixedString128("OBJ_CreateLevel"), 0);
    // Levels above 1 keep the model they have; a missing profile key counts as 0 and allows all
    // variants.
    if (level > 1) {
        return;
    }
    const std::vector<std::string> variants =
        SplitDroppingEmpty(record->Text(enemy_field::kModelVariants), ',');
    if (variants.empty()) {
        return;
    }
    size_t n = variants.size();
    // At level 1 the choice shrinks to the first two variants, or to the first alone if the
    // current model is neither of them. With A, B, C listed, a model B picks from A and B, while a
    // model C always becomes A.
    if (n > 2 && level == 1) {
        n = 2;
        if (variants[0] != modelFileName) {
            n = variants[1] == modelFileName ? 2 : 1;
        }
    }
    // The cast comes before the modulo, so the index stays within range even for a negative random
    // number; n is at least 1 because an empty list returned above.
    const size_t pick = static_cast<size_t>(GameRand()) % n;
    ReplaceSceneNode(variants[pick]);
}

// Leaves the formations before the base class applies the sleep time. A boss is taken out of the
// hero's formation whether or not it has a target; another enemy is taken out only if it has one.
void CEnemy::SetSleepTime(int32_t ms) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* hero = objects != nullptr ? objects->GetPlayer() : nullptr;
    if (IsBoss()) {
        if (hero != nullptr && hero->formation != nullptr) {
            hero->formation->RemoveMember(id);
        }
        if (IObjectHud* hud = Services().hud) {
            hud->HideMinimapLead();
        }
    } else if (combat != nullptr && combat->GetTarget() != nullptr) {
        CGameObject* target = combat->GetTarget();
        // A target that is the hero is left to the next block, so the member is not removed twice
        // from one formation.
        if (target != hero && target->formation != nullptr) {
            target->formation->RemoveMember(id);
        }
        if (hero != nullptr && hero->formation != nullptr) {
            hero->formation->RemoveMember(id);
        }
    }
    CGameObject::SetSleepTime(ms);
}

void CEnemy::PickTarget(float range) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects == nullptr || combat == nullptr) {
        return;
    }
    // A negative range stands for practically unlimited.
    const float reach = range < 0.0f ? 1000000.0f : range;
    CGameObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    const CQueryWithinRadius2D within(position, reach);
    const CObjectQuery* const predicates[] = {&within};
    std::vector<CGameObject*> candidates;
    objects->FindObjects(candidates, predicates, 1, nullptr, std::numeric_limits<int32_t>::max());
    for (CGameObject* candidate : candidates) {
        if (candidate == this || candidate->combat == nullptr ||
            !candidate->HasFlags(object_flags::kPlayerTarget)) {
            continue;
        }
        const auto* enemy = dynamic_cast<const CEnemy*>(candidate);
        // Faction 0 is neutral: 1 against 2 qualifies, 0 against 2 does not. A candidate that is
        // not a CEnemy can qualify only through its hostile mark.
        const bool byFaction =
            enemy != nullptr && faction != 0 && enemy->faction != 0 && enemy->faction != faction;
        const bool hostile = candidate->combat->hostileMark == 1;
        if (!byFaction && !hostile) {
            continue;
        }
        // A marked candidate ends the search at once, even if a nearer faction enemy was already
        // found.
        if (hostile) {
            best = candidate;
            break;
        }
        const float distance = candidate->position.getDistanceFrom(position);
        // On equal distances the later candidate wins.
        if (distance <= bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // Finding nobody leaves the present target in place.
    if (best != nullptr) {
        combat->SetTarget(best);
    }
}

void CEnemy::ReleaseResources() {
    const ObjectServices& services = Services();
    const EnemyDataTables* tables = EnemyDataTables::Instance();
    if (tables != nullptr && services.effects != nullptr) {
        if (const BossPreloadEffectRecord* preload = tables->FindPreload(typeId)) {
            services.effects->ReleasePreload(SplitDroppingEmpty(preload->Effects(), ';'));
        }
    }
    if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
        for (int32_t& weaponId : weaponObjectIds) {
            if (weaponId >= 0) {
                // Weapons are held by id, not by pointer, so one that has already gone simply
                // fails the lookup.
                if (CGameObject* weapon = objects->GetObject(weaponId)) {
                    weapon->SetSleepTime(0);
                }
            }
            weaponId = -1;
        }
    }
    // The tables outlive the level's enemies; should they be gone first, the
    // record went with them and is not read.
    if (record != nullptr && tables != nullptr) {
        StopEffectList(record->Text(enemy_field::kStartEffects));
    }
    // Pushed out of the level's trapped list: the seal it wore goes.
    if ((stateFlags & enemy_state::kPushedFromTrapList) != 0 && !sealedEffect.empty()) {
        RemoveModelEffect(sealedEffect);
    }
    carrierNodeName.clear();
    lastAttackAnimation.clear();
    // Cleared only after StopEffectList has read the start effects from it.
    record = nullptr;
    if (shadowNode != nullptr) {
        // The scene root holds the node as a child, so it is detached before the enemy drops its
        // own pointer.
        shadowNode->remove();
        shadowNode = nullptr;
    }
}

// Splits at the first three dashes only, so "sp-f-l-fire-big" keeps the name "fire-big". Flags
// count by position: "f-glow" puts "f" in the first place, where only "sp" means something, and
// yields "glow" with no flag set. A name containing a dash therefore needs all three flag places
// before it.
EnemyEffectSpec ParseEnemyEffectSpec(const std::string& piece) {
    EnemyEffectSpec spec;
    std::string parts[3];
    size_t start = 0;
    for (std::string& part : parts) {
        const size_t dash = piece.find('-', start);
        if (dash == std::string::npos) {
            // Fewer than four parts: what is left is the name.
            spec.name = piece.substr(start);
            spec.special = parts[0] == "sp";
            spec.follow = parts[1] == "f";
            spec.loop = parts[2] == "l";
            return spec;
        }
        part = piece.substr(start, dash - start);
        start = dash + 1;
    }
    spec.special = parts[0] == "sp";
    spec.follow = parts[1] == "f";
    spec.loop = parts[2] == "l";
    spec.name = piece.substr(start);
    return spec;
}

// Keeps entries whose name is empty, such as "sp-f-l-", which ApplyEffectList skips; callers have
// to check the name.
std::vector<EnemyEffectSpec> ParseEnemyEffectList(const std::string& list) {
    std::vector<EnemyEffectSpec> specs;
    for (const std::string& piece : SplitDroppingEmpty(list, ';')) {
        specs.push_back(ParseEnemyEffectSpec(piece));
    }
    return specs;
}

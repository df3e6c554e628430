// The hero's two hooks of the hit application: what happens when its hit
// lands on an enemy (combo, gauge, camera, hit effect, impact sound) and when
// a hit lands on the hero (HUD, combat entry, turning, voice, sparks).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "combat.h"
#include "enemy_objects.h"
#include "game_random.h"
#include "hero_conditions.h"
#include "hit_info.h"
#include "main_character.h"
#include "menu_service.h"
#include "object_manager.h"
#include "object_services.h"

namespace {

constexpr int32_t kHeroWebBall = 78;
constexpr int32_t kGuardBreakComboSkill = 12;
constexpr int32_t kGuardBreakComboHits = 10;
constexpr uint32_t kHeroSuperStatus = 0x800;
constexpr uint32_t kHeroHitReaction = 0x400;
constexpr uint32_t kHeroInCombat = 0x1;
// Has the same value as kHeroHitReaction but is tested against the abilities, while that one is a
// bit of stateFlags.
constexpr uint32_t kFightingAllowed = 0x400;
constexpr int32_t kHeroUnrecordedHits = 11;
constexpr int32_t kCounterControl = 16;
constexpr int32_t kHitHurtFlashWidget = 2;
// Game-object attribute numbers of the guard break's shake and slow motion.
constexpr int32_t kGuardShakeMsKey = 41;
constexpr int32_t kGuardShakeFirstKey = 42;
constexpr int32_t kGuardShakeSecondKey = 43;
constexpr int32_t kGuardSlowMsKey = 44;
constexpr int32_t kGuardSlowPercentKey = 45;
// The first two characters of each hurt-effect name are a prefix the effect
// spawner does not take.
constexpr size_t kEffectPrefixLength = 2;
// Already written without the two-character prefix, so ComposeHitEffect uses it whole.
constexpr const char* kWebBallHitEffect =
    "E_f-dummy_hurtpoint_belly-spark-ground_fight_hold_web_weball_hit";

// Hurt-effect column (counted from 1) by hit kind; 0 selects none.
constexpr std::array<uint8_t, 59> kHurtEffectColumns = {
    29, 0,  0,  31, 30, 32, 25, 24, 27, 46, 12, 0,  22, 21, 14, 13, 11, 17, 19, 18,
    20, 15, 16, 26, 9,  10, 0,  0,  0,  47, 28, 23, 45, 0,  0,  0,  0,  0,  0,  0,
    1,  2,  3,  4,  5,  6,  7,  34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 0,  8};

// Impact sounds by material (0 flesh, 1 metal) and sound class 1 to 8.
constexpr std::array<std::array<const char*, 8>, 2> kImpactSounds = {{
    {"ev_sfx_mc_punch_light", "ev_sfx_mc_punch_med", "ev_sfx_mc_punch_hard",
     "ev_sfx_mc_punch_super", "ev_sfx_mc_kick_light", "ev_sfx_mc_kick_med",
     "ev_sfx_mc_kick_hard", "ev_sfx_mc_kick_super"},
    {"ev_sfx_mc_punch_metal_light", "ev_sfx_mc_punch_metal_med", "ev_sfx_mc_punch_metal_hard",
     "ev_sfx_mc_punch_metal_super", "ev_sfx_mc_kick_metal_light", "ev_sfx_mc_kick_metal_med",
     "ev_sfx_mc_kick_metal_hard", "ev_sfx_mc_kick_metal_super"},
}};

// A table count times a factor, held inside int32 whatever the data says.
int32_t ScaledCount(int64_t value) {
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// The "|"-separated names of a hurt-effect text; empty names are dropped.
std::vector<std::string_view> SplitEffectNames(std::string_view text) {
    // The views point into the caller's text, which must outlive the returned list.
    std::vector<std::string_view> names;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t bar = text.find('|', start);
        const size_t end = bar == std::string_view::npos ? text.size() : bar;
        // Equal positions mean an empty name, so "a||b|" yields just a and b.
        if (end > start) {
            names.push_back(text.substr(start, end - start));
        }
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    return names;
}

void PlayHitSound(const char* name, const Vec3& position) {
    if (IObjectSoundManager* sound = CGameObject::Services().sound) {
        // The handle is not kept: these are one-shots.
        sound->PlaySound(name, position, std::string(), 1, 1);
    }
}

}  // namespace

const std::string* CMainCharacter::FindHurtEnemyEffect(int32_t enemyTypeId, int32_t kind) const {
    // The bounds are checked before the table is read, and a column of 0 ends the search as well.
    // The table has 59 entries, so 58 is the highest kind accepted.
    if (kind < 0 || static_cast<size_t>(kind) >= kHurtEffectColumns.size() ||
        kHurtEffectColumns[static_cast<size_t>(kind)] == 0) {
        return nullptr;
    }
    const CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return nullptr;
    }
    // The first record whose class name resolves to the enemy's type decides. If its text is empty
    // the search ends there, without trying later records.
    for (const MCHurtEnemyEffect& record : hurtEnemyEffects) {
        if (manager->GetTypeIdByName(record.className) != enemyTypeId) {
            continue;
        }
        // Columns count from 1 and the array from 0: kind 40 maps to column 1 and reads
        // effects[0]. The returned pointer refers to the text inside the record, so it lasts only
        // as long as that record is unchanged.
        const std::string& text = record.effects[kHurtEffectColumns[static_cast<size_t>(kind)] - 1];
        return text.empty() ? nullptr : &text;
    }
    return nullptr;
}

// The choice among several names comes in through pick, so the same arguments and hero state give
// the same effect. An empty result means no effect is to be spawned.
std::string CMainCharacter::ComposeHitEffect(const CHitInfo& hit, const MCCombatInfo& attack,
                                             const CGameObject& victim, bool guardBreak,
                                             uint32_t pick) const {
    const std::string* text = FindHurtEnemyEffect(victim.typeId, attack.hitKind);
    if (text == nullptr) {
        return {};
    }
    const std::vector<std::string_view> names = SplitEffectNames(*text);
    if (names.empty()) {
        return {};
    }
    // The remainder keeps the index inside the list: pick 7 with three names takes the second. The
    // list was found non-empty above, which also rules out a division by zero.
    const std::string_view entry = names[pick % names.size()];
    std::string effect;
    // The web ball has one fixed effect, but it still needs a non-empty entry in the table for
    // this victim. Without one the method has already returned.
    if (hit.attackId == kHeroWebBall) {
        effect = kWebBallHitEffect;
    } else if (entry.size() < kEffectPrefixLength) {
        // A name shorter than its prefix names nothing.
        return {};
    } else {
        effect = std::string(entry.substr(kEffectPrefixLength));
    }
    const auto* enemy = dynamic_cast<const CEnemy*>(&victim);
    // The suffixes are ranked: an active shield hides a guard break, and either of them leaves out
    // the super and suit suffixes. Those two can be combined, with the super one first.
    if (enemy != nullptr && enemy->shieldOn != 0) {
        effect += "_shield";
    } else if (guardBreak) {
        effect += "_break_attack";
    } else {
        if ((stateFlags & kHeroSuperStatus) != 0) {
            effect += "_super_status";
        }
        if (const IPlayerState* player = Services().player) {
            effect += player->SuitEffectSuffix();
        }
    }
    return effect;
}

void CMainCharacter::OnHitDealt(const CHitInfo& hit, CGameObject* victim) {
    if (hit.attackerId != id || victim == nullptr || hit.attackId == -1) {
        return;
    }
    // An attack without a record ends the method before any bookkeeping, so such a hit neither
    // feeds the combo nor queues its victim.
    const MCCombatInfo* attack = FindCombatInfo(hit.attackId);
    if (attack == nullptr) {
        return;
    }
    const ObjectServices& services = Services();
    const auto* enemy = dynamic_cast<const CEnemy*>(victim);
    // Takes both sides: the enemy must have a guard bit set and the attack must be able to break
    // guards. The result then selects the combo credit, the shake and slow motion, and the effect
    // suffix.
    const bool guardBreak =
        enemy != nullptr && (enemy->guardFlags & CEnemy::kGuardBits) != 0 && attack->breaksGuard != 0;
    const bool superStatus = (stateFlags & kHeroSuperStatus) != 0;

    CHudCombo* combo = services.hud != nullptr ? services.hud->GetCombo() : nullptr;
    // The gauge is credited inside this block, so without a combo display it gains nothing either.
    if (combo != nullptr) {
        CHudSuperGauge* gauge = services.hud->GetSuperGauge();
        bool credit = true;
        if (hit.attackId == kHeroWebBall) {
            // In super status an attack worth 3 combo hits adds 7, cut from 7.5, while the number
            // shown is 15.
            if (superStatus) {
                // Two and a half combo hits per hit, cut toward zero in
                // double precision.
                combo->AddHits(ScaledCount(static_cast<int64_t>(attack->comboHits * 2.5)));
                combo->ShowHitNumber(ScaledCount(static_cast<int64_t>(attack->comboHits) * 5));
            } else {
                combo->AddHits(attack->comboHits);
                combo->ShowHitNumber(attack->comboHits);
            }
        } else if (hit.kind != hit_kind::kWeb) {
            const ICombatSkills* skills = services.combatSkills;
            // With the skill owned, a guard break is worth a flat 10 hits in place of the attack's
            // own count.
            if (guardBreak && skills != nullptr && skills->IsSkillOwned(kGuardBreakComboSkill)) {
                combo->AddHits(kGuardBreakComboHits);
                combo->ShowHitNumber(kGuardBreakComboHits);
            } else {
                combo->AddHits(attack->comboHits);
            }
        } else {
            // A web hit other than the web ball earns neither combo hits nor gauge energy.
            credit = false;
        }
        if (credit && gauge != nullptr) {
            gauge->AddEnergy(attack->superEnergy, 0);
        }
    }

    // Queues the victim whether or not it is down; ProcessDefeatedEnemies checks its hit points
    // later. The set holds each id once, so a string of blows does not count an enemy twice.
    defeatedEnemyIds.insert(victim->id);
    // CheckCounter reads this to let the player counter out of attacks that first have to land.
    hitLanded = true;
    // Has to be set before the queue is processed, because the attack-kind trophy is taken from
    // it.
    lastHitAttackId = hit.attackId;

    // A guard break uses its own shake and slow motion from the object attributes, in place of the
    // attack's own shake.
    if (guardBreak) {
        if (services.camera != nullptr) {
            services.camera->Shake(GameObjectNumber(kGuardShakeMsKey),
                                   GameObjectNumber(kGuardShakeFirstKey),
                                   GameObjectNumber(kGuardShakeSecondKey));
        }
        if (services.setGlobalTimeScale != nullptr) {
            services.setGlobalTimeScale(GameObjectNumber(kGuardSlowPercentKey),
                                        GameObjectNumber(kGuardSlowMsKey));
        }
    } else if (attack->shakeOnHit != 0 && services.camera != nullptr) {
        services.camera->Shake(attack->shakeTimeMs, attack->shakeStrength1, attack->shakeStrength2);
    }

    // The random value is cast to unsigned before it is used as pick, so the remainder taken there
    // cannot be negative.
    const std::string effect = ComposeHitEffect(hit, *attack, *victim, guardBreak,
                                                static_cast<uint32_t>(GameRand()));
    if (!effect.empty()) {
        victim->SpawnEffect(effect);
    }

    if (enemy != nullptr) {
        const int32_t material = enemy->GetHitMaterial();
        // These checks keep both indexes inside the sound table; other materials and classes stay
        // silent. Material 1 with class 5 plays ev_sfx_mc_kick_metal_light. The sound is placed at
        // the hero, not at the victim.
        if ((material == 0 || material == 1) && hit.soundClass >= 1 && hit.soundClass <= 8) {
            PlayHitSound(kImpactSounds[static_cast<size_t>(material)]
                                       [static_cast<size_t>(hit.soundClass - 1)],
                          position);
        }
    }
}

void CMainCharacter::OnHurt(const CHitInfo& hit) {
    const ObjectServices& services = Services();
    if (services.hud != nullptr) {
        // A hidden combo or gauge restarts its count at the next credit.
        if (CHudCombo* combo = services.hud->GetCombo()) {
            combo->SetVisible(false, true);
        }
        if (CHudSuperGauge* gauge = services.hud->GetSuperGauge()) {
            gauge->visible = false;
        }
        services.hud->ShowWidget(kHitHurtFlashWidget, 0);
    }
    // If the counter button is shuttered when the hero is struck, it is opened and shown again.
    if (CControlBtn* counter = GetHudControlButton(kCounterControl);
        counter != nullptr && counter->shutter != 0) {
        counter->SetShutter(false);
        counter->ShowButton();
    }
    // Being struck starts the fight if none is running. The forced flag gives entry kind 0
    // whatever the distance, and EnterCombat still refuses while the game HUD is not on top.
    if (IsAbilityEnabled(kFightingAllowed) && (stateFlags & kHeroInCombat) == 0) {
        EnterCombat(true);
    }
    // Hit kinds 0, 38 and 39 leave the hero facing as before, as do the item effect and a script
    // that holds the hero.
    const bool turns = hit.kind != 0 && hit.kind != 38 && hit.kind != 39 &&
                       !IsItemEffectActive(kHeroUnrecordedHits) && scriptHold == 0;
    if (turns) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        CGameObject* attacker =
            manager != nullptr && hit.attackerId != -1 ? manager->GetObject(hit.attackerId) : nullptr;
        if (attacker != nullptr) {
            TurnTowards(attacker);
        } else {
            // Used when the hit names no attacker or the attacker is gone. The hero then faces
            // against the blow: a direction of (1, 0, 0) turns it to (-1, 0, 0).
            SetOrientation(Vec3() - hit.direction, Vec3(0.0f, 0.0f, 1.0f), 0);
        }
    }
    PlayHitSound("ev_enemy_punch_impact", Vec3(0.0f, 0.0f, 0.0f));
    // The impact sound plays in any case, but a hero held by a script stays without voice.
    if (scriptHold == 0) {
        PlayHitSound("EV_VO_DURUDUVER_HURT_ONELINER", position);
        PlayHitSound("EV_VO_DURUDUVER_HURT", position);
    }
    if (hit.kind == hit_kind::kElectric) {
        SpawnEffect("f-Bip001_L_Hand-spark-mchurt_eletric_hand");
        SpawnEffect("f-Bip001_R_Hand-spark-mchurt_eletric_hand");
        SpawnEffect("f-Bip001_Spine-spark-mchurt_eletric_body");
    }
    // For this reaction code the state flag is raised and flag 1 is cleared on the hero's own
    // fighter; a component of another class is left alone.
    if (hit.reactionCode == 2) {
        stateFlags |= kHeroHitReaction;
        if (auto* own = dynamic_cast<CCharacterCombat*>(combat.get())) {
            own->ClearFlags(1);
        }
    }
}

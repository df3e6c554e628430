// What an enemy shows the player of its attacks (the outcome prompts and the
// aim tip), the sounds of its bind clips, its entry into the special hurt,
// and the small values other code sets on it and reads back.
#include <cstdint>
#include <string>

#include "combat.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "object_services.h"
#include "settings_manager.h"
#include "vertix/timer.h"

namespace {

constexpr const char* kPromptSuccessEffect = "vfx_combat_enemy_attack_prompt_success.bdae";
constexpr const char* kPromptFailEffect = "vfx_combat_enemy_attack_prompt_fail.bdae";
constexpr const char* kPromptBindLoopClip = "combat_hurt_bind_loop";
constexpr const char* kBindLoopSound = "ev_mc_bind_lp";
constexpr const char* kBindOffSound = "ev_mc_bind_off";
constexpr const char* kSpecialHurtGraph = "Enemy_SpecialHurt_State.graphml";
// The HUD's "you are aimed at" warning (the aim prompt's row; 40 is the
// mission-failed screen).
constexpr int32_t kAimTipWidget = 52;
constexpr int32_t kAimTipDisplayMs = 2000;
// A type whose second combat attack has an id of its own.
constexpr int32_t kPiercingAttackType = 80000;
constexpr int32_t kPiercingAttackId = 34;

// One aim tip for the whole game: the cool-down read at the first use and
// the time it was last shown.
struct AimTipClock {
    bool read = false;
    int64_t coolDown = 0;
    int64_t lastShown = 0;
};
AimTipClock gAimTip;

std::string PromptNode(const CEnemy& enemy) {
    return enemy.Record() != nullptr ? enemy.Record()->Text(enemy_field::kPromptNode)
                                     : std::string();
}

}  // namespace

void CEnemy::ShowAttackPromptFail() {
    ClearAttackPrompts();
    RemoveModelEffect(kPromptFailEffect);
    if (!noFailPrompt) {
        AttachModelEffect(kPromptFailEffect, true, PromptNode(*this), false, Vec3());
    }
}

void CEnemy::ShowFailedAttackEffect() {
    ++failedAttackEffects;
    ShowAttackPromptFail();
}

void CEnemy::ShowAttackPromptSuccess() {
    ClearAttackPrompts();
    RemoveModelEffect(kPromptSuccessEffect);
    AttachModelEffect(kPromptSuccessEffect, true, PromptNode(*this), false, Vec3());
}

void CEnemy::ShowAimTip() {
    if (!gAimTip.read) {
        // Without the setting the tip has no cool-down; the warning is
        // better shown too often than never.
        int32_t value = 0;
        const CSettingsManager* settings = CSettingsManager::GetInstance();
        if (settings == nullptr ||
            !settings->GetInt("AimTip", FixedString128("TipCoolDownTime"), value,
                              FixedString128("EnemyForm"))) {
            WarnMissingKeyOnce("EnemyForm", "AimTip", FixedString128("TipCoolDownTime"));
        }
        gAimTip.read = true;
        gAimTip.coolDown = value;
        gAimTip.lastShown = -static_cast<int64_t>(value);
    }
    const int64_t now = static_cast<int64_t>(vertix::CTimer::getTime());
    if (gAimTip.coolDown >= now - gAimTip.lastShown) {
        return;
    }
    gAimTip.lastShown = now;
    if (IObjectHud* hud = Services().hud) {
        hud->ShowWidget(kAimTipWidget, kAimTipDisplayMs);
    }
}

void CEnemy::ResetAimTip() {
    gAimTip = AimTipClock{};
}

void CEnemy::OnHurtAnimation(const std::string& name) {
    if (name == kPromptBindLoopClip) {
        PlaySoundEvent(kBindLoopSound, std::string(), 0, std::string(), -1.0f);
    } else {
        StopSound(kBindLoopSound);
    }
    if (name == "combat_hurt_bind_off" || name == "combat_float_hurt_bind_off") {
        if (IObjectSoundManager* sound = Services().sound) {
            sound->PlaySound(kBindOffSound, position, std::string(), 1, 1);
        }
    }
}

void CEnemy::EnterSpecialHurt(int32_t mode) {
    if (!specialHurtBlocked) {
        SetScriptGraph(kSpecialHurtGraph);
    }
    specialHurt = mode;
}

void CEnemy::SetMaxHitPoints(int32_t value) {
    if (combat == nullptr) {
        return;
    }
    if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
        full->baseMaxHp = static_cast<float>(value);
        full->maxHp = static_cast<float>(value);
        full->hp = full->maxHp;
    }
    combat->maxHitPoints = value;
    combat->combatValue = value;
}

int32_t CEnemy::GetWaveValue() const {
    if (waveValueOverride > 0) {
        return waveValueOverride;
    }
    return record != nullptr ? record->Int(enemy_field::kWaveValue) : 0;
}

int32_t CEnemy::GetAttackId() const {
    if (typeId == kPiercingAttackType) {
        return GetCurrentAnimationName() == "combat_attack02" ? kPiercingAttackId : -1;
    }
    if (const EnemyDataRecord* charged = ChargedAttackRecord()) {
        return charged->Int(enemy_field::kChargedAttackId);
    }
    return -1;
}

int32_t CEnemy::GetAttackPower() const {
    if (const EnemyDataRecord* charged = ChargedAttackRecord()) {
        return charged->Int(enemy_field::kChargedAttackPower);
    }
    if (attackPowerOverride > 0) {
        return attackPowerOverride;
    }
    const EnemyDataTables* tables = EnemyDataTables::Instance();
    if (record == nullptr || tables == nullptr) {
        return 0;
    }
    return tables->ScaleAttackPower(*record, chapter);
}

void CEnemy::SetGroupEngaged(bool on) {
    stateFlags = on ? (stateFlags | enemy_state::kGroupEngaged)
                    : (stateFlags & ~enemy_state::kGroupEngaged);
}

void CEnemy::SetKeepTarget(bool on) {
    stateFlags = on ? (stateFlags | enemy_state::kKeepTarget)
                    : (stateFlags & ~enemy_state::kKeepTarget);
}

void CEnemy::ApplySkinTexture() {
    if (record == nullptr) {
        return;
    }
    const std::string skin = record->Text(enemy_field::kSkinTexture);
    if (!skin.empty()) {
        SetSkinTexture("Default", skin, std::string());
    }
}

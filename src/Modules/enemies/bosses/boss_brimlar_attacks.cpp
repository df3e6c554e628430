// The electric boss's attacks: the electric hit every one of them deals, the
// laser values the laser states read and the clean-ups the shield break
// needs. The beams, thunderbolts and thrown balls themselves are stand-ins
// that do nothing until the attacks land.
#include "bosses/boss_brimlar.h"

#include <algorithm>

#include "combat.h"
#include "hit_info.h"
#include "object_manager.h"

void CBossBrimlar::HitWithElectricity(float amount, const Vec3& from, CGameObject& victim) {
    if (victim.combat == nullptr || victim.combat->hitImmune != 0 ||
        !victim.HasFlags(object_flags::kPlayerTarget)) {
        return;
    }
    const EnemyDataRecord* data = Record();
    CHitInfo hit;
    hit.category = 0;
    hit.kind = data != nullptr ? data->Int(enemy_field::kDefaultHitKind) : 0;
    hit.damage = amount;
    hit.targetId = victim.id;
    hit.singleTarget = 1;
    hit.attackerId = id;
    hit.team = combat != nullptr ? combat->GetTeam() : 0;
    hit.range = 100.0f;
    hit.arc = 360.0f;
    hit.height = data != nullptr ? static_cast<float>(data->Int(enemy_field::kHeightLimit)) : 0.0f;
    hit.reactionCode = data != nullptr ? data->Int(enemy_field::kHitSubKind) : 0;
    hit.position = from;
    Vec3 away(victim.position.x - from.x, victim.position.y - from.y, 0.0f);
    hit.direction = UnitOrZero(away);
    victim.combat->ApplyHit(hit);
    if (victim.IsPlayer()) {
        poolHit = true;
        damageCooldown = damageZoneCooldown;
    }
}

void CBossBrimlar::StartLaser(Vec3 aimA, Vec3 aimB) {
    UpdateLaser(aimA, aimB);
}

void CBossBrimlar::UpdateLaser(Vec3 /*aimA*/, Vec3 /*aimB*/) {}

void CBossBrimlar::StopLaserEffects() {
    previousBeamEnds.assign(2, Vec3());
    RemoveModelEffect("vfx_brimlar_strafing_rilgun.bdae");
    RemoveEffect("brimlar_current_hand");
    RemoveEffect("brimlar_strafing_rilgun_spark");
    RemoveEffect("brimlar_concentrated");
}

int32_t CBossBrimlar::GetLaserDuration() const {
    // There is no double-beam entry past stage 1: a defeated boss that
    // still fires both beams keeps the last one rather than reading past
    // the table.
    const std::vector<int32_t>& table = laserMode == 3 ? doubleLaserDurations : laserDurations;
    if (table.empty()) {
        return 0;
    }
    const size_t at =
        static_cast<size_t>(std::clamp(stage, 0, static_cast<int32_t>(table.size()) - 1));
    return table[at];
}

float CBossBrimlar::GetLaserSpeed() const {
    // The double beam's speeds follow the three single-beam ones.
    const int32_t index = laserMode == 3 && stage < kStages ? stage + 3 : stage;
    if (laserSpeeds.empty()) {
        return 0.0f;
    }
    const size_t at =
        static_cast<size_t>(std::clamp(index, 0, static_cast<int32_t>(laserSpeeds.size()) - 1));
    return static_cast<float>(laserSpeeds[at]);
}

void CBossBrimlar::MarkThunderTarget(const Vec3& point) {
    thunderTarget = point;
}

void CBossBrimlar::StrikeThunder(const Vec3& /*point*/) {
    thunderCue = false;
    thunderTarget = Vec3();
}

void CBossBrimlar::StrikeThunderOnObjects() {
    rageStarted = false;
}

void CBossBrimlar::SpawnElectricBalls(const std::string& /*eventText*/) {}

void CBossBrimlar::LaunchHeldBalls() {
    heldBalls = 0;
}

void CBossBrimlar::SteerThrownBalls(int32_t /*dt*/) {}

void CBossBrimlar::ClearThrownBalls() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    for (size_t i = 0; i < thrownBallIds.size(); ++i) {
        CGameObject* ball = manager != nullptr ? manager->GetObject(thrownBallIds[i]) : nullptr;
        const int32_t flown = i < thrownBallFlightTimes.size() ? thrownBallFlightTimes[i] : 0;
        if (ball != nullptr && flown < 1) {
            ball->SetSleepTime(0);
        }
    }
    thrownBallIds.clear();
    thrownBallFlightTimes.clear();
    thrownBallSideOffsets.clear();
    heldBalls = 0;
}

// The giant: its charge, the wave attack's counter prompt and the shove it
// gives the fight's other enemies.
#include "bosses/boss_giant.h"

#include "enemy_tables.h"
#include "game_random.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "quest_service.h"

namespace {

// The charge adds a roll of 0 to 99 to this, so it aims 50 to 149 units past the hero.
constexpr float kChargeBeyondHero = 50.0f;
constexpr const char* kGiantPromptNode = "dummy_counterback_hint";

}  // namespace

void CBossGiant::InitBossTemplate() {
    StartControlGraph();
    CBoss::InitBossTemplate();
    // Written into the record itself: it holds for every giant until the
    // next initialisation.
    const CQuestService* quests = Services().quests;
    // Without a quest service the chapter counts as 0, which gives the charge the priority -1.
    // Chapter 4 gives -1 as well, chapter 5 gives 1.
    const int32_t chapter = quests != nullptr ? quests->chapter : 0;
    const int32_t priority = chapter < kChargeChapter ? -1 : 1;
    if (EnemyDataTables* tables = EnemyDataTables::Instance()) {
        for (CBossSkillRecord& skill : tables->bossSkills) {
            // Both keys must match, so another boss type's record with the same skill id keeps its
            // priority.
            if (skill.BossTypeId() == typeId && skill.SkillId() == kChargeSkill) {
                skill.SetInt(boss_skill_field::kPriority, priority);
            }
        }
    }
}

std::string CBossGiant::LoadActiveSubGraph(int32_t behaviour) const {
    return behaviour == kBehaviourChooseSkill ? kChooseSkillGraph
                                              : CBoss::LoadActiveSubGraph(behaviour);
}

void CBossGiant::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    CBoss::Update(dt);
    TickCounterTimer(dt);
}

void CBossGiant::SetFormationShove(int32_t shovingId) {
    CGameObject* hero = Player();
    if (hero == nullptr || hero->formation == nullptr) {
        return;
    }
    std::vector<CGameObject*> members;
    hero->formation->GetAttackers(members);
    for (CGameObject* member : members) {
        // Formation members that are not enemies fail the cast and are passed over.
        auto* enemy = dynamic_cast<CEnemy*>(member);
        if (enemy != nullptr && enemy->IsTargetableByPlayer()) {
            enemy->shovingObjectId = shovingId;
        }
    }
}

void CBossGiant::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                               int32_t param3, const std::string& text) {
    switch (actionId) {
        // Actions 213 and 214 are a pair: 214 writes this giant's id into the members, 213
        // overwrites it with -1.
        case 213:
            SetFormationShove(-1);
            return;
        case 214:
            SetFormationShove(id);
            return;
        default:
            CBoss::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

void CBossGiant::OnAttackEvent() {
    CBoss::OnAttackEvent();
    // The charge flag falls at the attack event, without waiting for the clip's "moveend", which
    // clears it too.
    if (currentSkill == kChargeSkill) {
        charging = 0;
    }
}

void CBossGiant::OnAnimationEvent(const std::string& name) {
    if (engaged == 0) {
        return;
    }
    // Matches any name containing the tag. These events end here and do not reach
    // CBoss::OnAnimationEvent.
    if (name.find("VoidHint") != std::string::npos) {
        StartSwipeQte(name);
        return;
    }
    if (name == "movestart" && currentSkill == kChargeSkill) {
        charging = 1;
        if (CGameObject* hero = Player()) {
            // The target is worked out once, when the clip starts to move, and lies behind the
            // hero on the line from the giant. With the hero 400 units away and a roll of 30, it
            // is 480 units from the giant.
            const Vec3 toHero = UnitOrZero(hero->position - position);
            const float beyond = kChargeBeyondHero + static_cast<float>(GameRand() % 100);
            SnapTargetToGround(hero->position + toHero * beyond);
        }
        // Held until "moveend" of the same skill, which clears this bit and leaves the other state
        // flags alone.
        stateFlags |= enemy_state::kKeepFacing;
    } else if (name == "moveend" && currentSkill == kChargeSkill) {
        stateFlags &= ~enemy_state::kKeepFacing;
        charging = 0;
    }
    CBoss::OnAnimationEvent(name);
}

void CBossGiant::StartSwipeQte(const std::string& tag) {
    if (tag == "VoidHint_A" && currentSkill == kWaveSkill) {
        // Removed first so that a repeated tag restarts the prompt and does not add a second one.
        RemoveEffect(kPromptEffect);
        AttachEffect(kPromptEffect, true, kGiantPromptNode, true, Vec3(0.0f, 0.0f, 0.0f));
        promptShown = 1;
    }
    CBoss::StartSwipeQte(tag);
    if (currentSkill == kChargeSkill || currentSkill == kWaveSkill) {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->ShowPromptIndicator(0, -1);
        }
    }
}

void CBossGiant::OnHurtAnimation(const std::string& name) {
    CEnemy::OnHurtAnimation(name);
    // The prompt stays up through the wave attack's own clip.
    if (promptShown != 0 && name != "combat_attack_wave") {
        // Clearing the flag limits the removal to the first other hurt clip after a prompt.
        promptShown = 0;
        RemoveEffect(kPromptEffect);
    }
}

void CBossGiant::OnHurt(const CHitInfo& hit) {
    // A refused hit leaves before the roll, so it uses up no random number and plays no reaction.
    if (!AcceptHurt(hit)) {
        return;
    }
    // Only a hit that plays a hurt clip rolls for it.
    std::string hurtClip = "combat_hurt01";
    if (hit.kind != hit_kind::kWeb && hit.kind != hit_reaction::kKnockDown) {
        // Remainders 0 to 50 pick the second clip, which is 51 of 100. Web and knock-down hits
        // skip the roll and keep "combat_hurt01".
        hurtClip = GameRand() % 100 < 51 ? "combat_hurt02" : "combat_hurt01";
    }
    ReactToHurt(hit, hurtClip);
}

// Player targeting, the skill caster, periodic damage, afterimages and the
// pass-throughs to the animation component. (Stubs until written.)
#include "animation_component.h"
#include "game_object.h"
#include "object_components.h"

bool CGameObject::IsTargetableByPlayer() {
    return false;
}

void CGameObject::UpdatePeriodicDamage(int32_t) {}

void CGameObject::UpdateTimedNodes(int32_t) {}

void CGameObject::SpawnGhost(const std::string&) {}

void CGameObject::SpawnAfterimage(int32_t, float, float) {}

void CGameObject::PlayAnimation(const std::string& name, bool loop, bool restart, int32_t value) {
    if (animation != nullptr) {
        animation->Play(name, loop, restart, value);
    }
}

bool CGameObject::IsAnimationDone() {
    return animation != nullptr && animation->IsAnimationDone();
}

void CGameObject::SetAnimationSpeed(float speed) {
    if (animation != nullptr) {
        animation->SetSpeed(speed);
    }
}

int32_t CGameObject::GetTimeInClip() const {
    return animation != nullptr ? animation->GetTimeInClip() : 0;
}

int32_t CGameObject::GetClipDuration() const {
    return animation != nullptr ? animation->GetClipDuration() : 0;
}

bool CGameObject::IsAnimationLooping() const {
    return animation != nullptr && animation->IsLooping();
}

std::string CGameObject::GetCurrentAnimationName() const {
    return animation != nullptr ? animation->GetCurrentAnimationName() : std::string();
}

int32_t CGameObject::GetCombatValue() const {
    return combat != nullptr ? combat->GetCombatValue() : 0;
}

void CSkillCaster::Update(int32_t) {}

void CSkillCaster::NextSkill() {}

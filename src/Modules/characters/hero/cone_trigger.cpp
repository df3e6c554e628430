/*
 * Lets a state graph ask whether the hero stands on foot in a cone ahead of this object and has a
 * skill at a required level, and make the object the hero's interaction target. The class record
 * fills the distances, angle and skill both tests read, so it must be applied before they are
 * asked. Other condition and action ids go on to CGameObject.
 */
#include <cmath>

#include "graph_instance.h"
#include "hero_library_objects.h"
#include "main_character.h"
#include "mem_stream.h"
#include "progress_service.h"

namespace {

// The node types of the hero's standing and moving states (idle 13, 14,
// walk/run/dash 15, turn-back 16): only a hero on foot is in a cone.
bool heroOnFoot(const CGameObject& hero) {
    const int32_t type = hero.graph != nullptr ? hero.graph->GetCurrentLeafType() : -1;
    return type >= 13 && type <= 16;
}

}  // namespace

CConeTrigger::CConeTrigger(int32_t typeId) : CGameObject(typeId) {}

void CConeTrigger::ApplyClassRecord(const CAttributeRecord1467661293& record) {
    value0 = record.values[0];
    skillId = record.values[1];
    requiredLevel = record.values[2];
    minDistance = record.floats[0];
    maxDistance = record.floats[1];
    coneAngle = record.floats[2];
    text = record.text;
    value7 = record.lastValue;
}

bool CConeTrigger::IsHeroInCone() const {
    const CGameObject* hero = Player();
    if (hero == nullptr || !heroOnFoot(*hero)) {
        return false;
    }
    if (std::fabs(hero->position.z - position.z) > kMaxHeightDifference) {
        return false;
    }
    const float vx = hero->position.x - position.x;
    const float vy = hero->position.y - position.y;
    const float d = std::sqrt(vx * vx + vy * vy);
    // Written so that a NaN distance fails as well.
    if (d > maxDistance || !(d >= minDistance)) {
        return false;
    }
    // Reached only when minDistance admits a distance near zero; returning here keeps the division
    // below from dividing by zero.
    if (d <= 0.000001f) {
        return true;
    }
    const Vec3 heading = GetPlanarHeading();
    // With a unit heading the right side is the cosine of the hero's bearing: offset (3, 4) and
    // heading (1, 0) give 3 / 5 = 0.6, about 53 degrees, so a half angle of 60 degrees accepts it.
    return std::cos(coneAngle * kHalfAngleFactor) <= (heading.x * vx + heading.y * vy) / d;
}

bool CConeTrigger::HasRequiredSkill() const {
    // Level 0 passes even without a progress service; other levels need a successful lookup.
    if (requiredLevel == 0) {
        return true;
    }
    const CGameProgressService* progress = Services().progress;
    int32_t level = 0;
    return progress != nullptr && progress->GetUnlockedSkillLevel(skillId, level) &&
           level >= requiredLevel;
}

int32_t CConeTrigger::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                        const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case kConditionHeroInCone:
            return IsHeroInCone() ? 1 : 0;
        case kConditionSkill:
            return HasRequiredSkill() ? 1 : 0;
        default:
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
}

void CConeTrigger::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                 int32_t param2, int32_t param3, const std::string& actionText) {
    if (actionId != kActionInteract) {
        CGameObject::ExecuteAction(state, actionId, param1, param2, param3, actionText);
        return;
    }
    // Neither cone nor skill is tested here, so the graph has to ask those conditions first.
    if (CMainCharacter* hero = CMainCharacter::Get()) {
        hero->SetInteractionTarget(*this, kInteractionKind);
    }
}

void CConeTrigger::WriteSavedState(MemStream& blob) {
    // ReadSavedState expects exactly this one int32 and ignores the version, so change both
    // together.
    blob.WriteInt32(scriptValue);
}

void CConeTrigger::ReadSavedState(MemStream& blob, int32_t /*version*/) {
    const int32_t value = blob.ReadInt32();
    // A blob cut short keeps the value the object has.
    if (!blob.ReadFailed()) {
        scriptValue = value;
    }
}

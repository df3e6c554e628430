/*
 * Answers skill lookups from the service's maps and picks the random generator to draw from. The
 * lookups use find, so asking for an unknown key gives 0 and adds no entry.
 */
#include "progress_service.h"

#include "game_object.h"

int32_t CGameProgressService::GetSkillState(int32_t skillId) const {
    auto found = skillStates.find(skillId);
    return found != skillStates.end() ? found->second : 0;
}

int32_t CGameProgressService::GetSkillPairValue(int32_t first, int32_t second) const {
    auto found = skillPairValues.find({first, second});
    return found != skillPairValues.end() ? found->second : 0;
}

CGameRandom& ServiceRandom() {
    CGameProgressService* progress = CGameObject::Services().progress;
    return progress != nullptr ? progress->random : GameRandomSource();
}

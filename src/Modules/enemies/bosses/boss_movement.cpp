// The boss template's movement around the hero, its swipe event, its HUD
// bars and its enemy creators: the least bodies the template's own fight
// calls, until the movement and HUD rules fill them in.
#include "bosses/boss.h"

#include "object_manager.h"

void CBoss::EndSwipeQte(bool /*force*/) {
    stateFlags &= ~enemy_state::kSwipeOpen;
}

void CBoss::StartSwipeQte(const std::string& tag) {
    lastSwipeQte = tag;
}

void CBoss::UpdateSaveBar(int32_t /*dt*/) {}

void CBoss::ShowSaveBar(bool show, int32_t /*hitPoints*/) {
    saveBarShown = show;
}

bool CBoss::IsSaveBarShown() const {
    return saveBarShown;
}

void CBoss::SetVelocityMap(bool /*on*/) {}

void CBoss::MoveAroundHero(bool /*search*/) {}

bool CBoss::FindMovePoint(Vec3& /*point*/) {
    return false;
}

void CBoss::ParseCreatorList(const std::string& /*text*/) {}

void CBoss::StartNearestCreator() {}

bool CBoss::IsViewToHeroBlocked() {
    return false;
}

void CBoss::ReleaseCreators() {
    creators.clear();
    creatorInstances.clear();
}

void CBoss::UpdateBossHud(int32_t /*dt*/) {}

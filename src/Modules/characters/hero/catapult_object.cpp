/*
 * Works out the catapult's two anchors and its centre afresh on each call from its current
 * position and heading, through one shared frame helper, and turns one graph action into a request
 * to the hero.
 */
#include "catapult_object.h"

#include "main_character.h"
#include "vertix/logger.h"

namespace {

// The object's horizontal forward and right directions; +y and +x for an
// object without a facing.
void CatapultFrame(const CGameObject& object, Vec3& ahead, Vec3& right) {
    ahead = object.GetPlanarHeading();
    if (ahead.getLengthSQ() < 0.5f) {
        ahead = Vec3(0.0f, 1.0f, 0.0f);
    }
    // A quarter turn clockwise seen from above, so ahead (0, 1, 0) gives right (1, 0, 0).
    right = Vec3(ahead.y, -ahead.x, 0.0f);
}

}  // namespace

Vec3 CCatapultObject::GetAnchorA() const {
    Vec3 ahead;
    Vec3 right;
    CatapultFrame(*this, ahead, right);
    // At the origin facing +y this is (-300, 0, 400), the left anchor.
    return position - right * kAnchorSide + Vec3(0.0f, 0.0f, kAnchorHeight);
}

Vec3 CCatapultObject::GetAnchorB() const {
    Vec3 ahead;
    Vec3 right;
    CatapultFrame(*this, ahead, right);
    return position + right * kAnchorSide + Vec3(0.0f, 0.0f, kAnchorHeight);
}

Vec3 CCatapultObject::GetCentre() const {
    Vec3 ahead;
    Vec3 right;
    CatapultFrame(*this, ahead, right);
    return position + ahead * kCentreAhead;
}

void CCatapultObject::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                    int32_t param2, int32_t param3, const std::string& text) {
    if (actionId != kReadyLaunchAction) {
        CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
        return;
    }
    CMainCharacter* hero = CMainCharacter::GetInstance();
    // Without a hero the action ends here with a warning and is not passed to the base.
    if (hero == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "catapult %d: no hero to get ready", id);
        return;
    }
    hero->RequestReadyLaunch(*this);
}

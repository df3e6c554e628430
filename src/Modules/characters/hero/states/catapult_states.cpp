/*
 * Takes the hero through a catapult shot in three states: a walk to the object, a ready pose with
 * a line from each hand to an anchor, and a flight along the camera's view. The states hand over
 * through the hero rather than to each other: launchObjectId names the catapult, and walkToPoint
 * carries the walk's goal from Enter to its other methods. The ready state's IsFinished records
 * the player's answer, and HeroStateValue then reports it as condition 130. Flight itself is left
 * to CStateFall, with its own start speed, gravity and end test.
 */
#include "catapult_states.h"

#include <algorithm>
#include <cmath>

#include "action_services.h"
#include "combat.h"
#include "fight_states.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "vertix/logger.h"
#include "web_line.h"

namespace {

using namespace catapult_state;
using hero_state::kUp;

// Gives null for an id of -1 as well as without a manager, so callers need a single test for a
// catapult that is gone.
CGameObject* Catapult(const CMainCharacter& hero) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && hero.launchObjectId != -1 ? manager->GetObject(hero.launchObjectId)
                                                           : nullptr;
}

void LogCatapultGone(const char* state, int32_t id) {
    vertix::logf(vertix::ELL_WARNING, "hero: %s left: catapult %d does not exist", state, id);
}

void ShowCatapultControls(bool on) {
    for (const int32_t index : {kLaunchControl, kBackControl}) {
        if (CControlBtn* control = GetIngameHudControlBtn(index)) {
            control->SetActive(on);
            control->shown = on ? 1 : 0;
        }
    }
}

// A control the HUD does not have reads as not pressed, so a missing button never answers for the
// player.
bool JustPressed(int32_t index) {
    const CControlBtn* control = GetIngameHudControlBtn(index);
    return control != nullptr && control->pressed != 0;
}

// The reticle is widget 32; its aim flag is the widget's first flag.
void SetAim(bool on) {
    IObjectHud* hud = CGameObject::Services().hud;
    HudWidgetState* aim = hud != nullptr ? hud->GetWidgetByIndex(kAimWidget) : nullptr;
    if (aim == nullptr) {
        return;
    }
    aim->widgetFlagA = on ? 1 : 0;
    aim->visible = on ? 1 : 0;
}

}  // namespace

// With v 600 and dt 50, two frames cover 60 units: from r = 120 there are 60 left and the speed
// stays 600, while from r = 65 only 5 would be left, so the result is 15 / 0.05 = 300.
float CatapultWalkSpeed(float r, float v, int32_t dt) {
    if (dt <= 0) {
        return v;
    }
    if (r - static_cast<float>(dt) * 0.002f * v >= kStopShort) {
        return v;
    }
    // Within 50 the hero stops rather than walking backwards.
    return std::max(0.0f, (r - kStopShort) / (static_cast<float>(dt) / 1000.0f));
}

const char* CatapultSpeedKey(int32_t level) {
    static const char* const kKeys[] = {"LaunchMaxSpeed_0", "LaunchMaxSpeed_1", "LaunchMaxSpeed_2",
                                        "LaunchMaxSpeed_3"};
    // The clamp keeps the index inside the table: level 5 reads the last key and a negative level
    // the first.
    return kKeys[std::clamp(level, 0, 3)];
}

// Splits the speed by the slope of the look. For s = 3000, d.z = 0.6 and u = 0.5 the rise is 1800,
// the flat part 2400 * 0.5 = 1200 and the fall speed -1800; u scales the flat part only.
CatapultStart CatapultLaunchStart(float s, const Vec3& d, float u) {
    CatapultStart start;
    const float rise = s * d.z;
    // Rounding can push the difference just under 0 on a nearly vertical look, and the root would
    // then give NaN.
    start.horizontal = std::sqrt(std::max(0.0f, s * s - rise * rise)) * u;
    start.fallSpeed = -rise;
    return start;
}

// --- Walk to the catapult ---

void CStateWalkToLaunch::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    catapultMissing = false;
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    motion.SetSpeedAndAcceleration(-1, -1);
    const CGameObject* catapult = Catapult(*hero);
    if (catapult == nullptr) {
        catapultMissing = true;
        LogCatapultGone("walk to the catapult", hero->launchObjectId);
        // Exit moves the hero to walkToPoint whatever happened, so without a catapult the point
        // must be where he already stands, not one left from an earlier walk.
        hero->walkToPoint = hero->position;
        return;
    }
    hero->walkToPoint = catapult->position;
    const Vec3 direction = FightFlatUnit(catapult->position - hero->position);
    hero->FaceDirection(direction, 200);
    // Only raises the maximum; a hero who is already allowed more than 600 keeps it.
    if (motion.GetMaxSpeed() < kWalkSpeed) {
        motion.SetMaxSpeed(false, kWalkSpeed);
    }
    motion.SetVelocity(direction * kWalkSpeed);
    hero->PlayAnimation("walk", true, true, 0);
}

void CStateWalkToLaunch::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr || catapultMissing || dt == 0) {
        return;
    }
    // The point is the catapult's position at Enter, so one that moves during the walk is not
    // followed.
    const Vec3 toPoint = hero->walkToPoint - hero->position;
    const float r = toPoint.getLength();
    // On the point itself there is no direction to take, and dividing by r would spoil the vector.
    if (r <= 1e-6f) {
        hero->MoveTo(hero->walkToPoint);
        return;
    }
    hero->motion->SetDirection(toPoint / r);
    hero->motion->SetSpeed(CatapultWalkSpeed(r, hero->motion->GetSpeed(), dt));
}

bool CStateWalkToLaunch::IsFinished(IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (catapultMissing || hero == nullptr) {
        return true;
    }
    // The arrival range of 100 has to stay wider than the 50 at which the walk stops short, or the
    // hero would halt outside it and the state would not end.
    return (hero->walkToPoint - hero->position).getLengthSQ() <= kArrived * kArrived;
}

void CStateWalkToLaunch::Exit(IScriptHost& host, bool) {
    if (CMainCharacter* hero = Hero(host)) {
        // Covers the last stretch of up to 100 units, and also puts the hero on the point when the
        // state is left early.
        hero->MoveTo(hero->walkToPoint);
    }
}

// --- Get ready ---

void CStateCatapultReady::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    backChosen = false;
    catapultMissing = false;
    if (hero == nullptr) {
        return;
    }
    // 1.
    if (hero->motion != nullptr) {
        hero->motion->SetSpeed(0.0f);
    }
    CGameObject* catapult = Catapult(*hero);
    if (catapult == nullptr) {
        // Backing out is the only answer that needs no catapult.
        catapultMissing = true;
        backChosen = true;
        LogCatapultGone("catapult ready", hero->launchObjectId);
        return;
    }
    const auto* shape = dynamic_cast<const ICatapultShape*>(catapult);
    const Vec3 a = shape != nullptr ? shape->GetAnchorA() : catapult->position;
    const Vec3 b = shape != nullptr ? shape->GetAnchorB() : catapult->position;
    const Vec3 centre = shape != nullptr ? shape->GetCentre() : catapult->position;
    // 2.
    const Vec3 F = FightFlatUnit(centre - hero->position);
    hero->FaceDirection(F, 200);
    hero->PlayAnimation("duruduver_catapult_get_ready", false, true, 0);
    // 3.
    const Vec3 L = FightFlatUnit(a - hero->position);
    // Decides which hand takes which anchor: on a positive turn hand 0 gets b and hand 1 gets a,
    // otherwise the reverse, so both anchors get a line.
    const bool left = IsPositiveTurn(L, F);
    // 4, 5.
    hero->FireHandLine(0, left ? b : a);
    hero->FireHandLine(1, left ? a : b);
}

void CStateCatapultReady::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    // Starting the loop clip changes the current name, so this test then fails and the controls,
    // tutorial and reticle are set up once per visit. Until the first clip ends the player has no
    // buttons to press.
    if (hero == nullptr || catapultMissing || !hero->IsAnimationDone() ||
        hero->GetCurrentAnimationName() != "duruduver_catapult_get_ready") {
        return;
    }
    hero->PlayAnimation("duruduver_catapult_ready_loop", true, true, 0);
    ShowCatapultControls(true);
    const ActionServices* actions = CGameObject::Services().actions;
    if (actions != nullptr && actions->tutorials != nullptr) {
        actions->tutorials->Update(kTutorialEvent);
    }
    SetAim(true);
}

// More than a query: it stores the choice that HeroStateValue reports and clears the hero's launch
// value, so it must run before condition 130 is read.
bool CStateCatapultReady::IsFinished(IScriptHost& host) {
    if (catapultMissing) {
        return true;
    }
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return false;
    }
    // The launch is tested first: both in one frame launch.
    if (JustPressed(kLaunchControl)) {
        backChosen = false;
    } else if (JustPressed(kBackControl)) {
        backChosen = true;
    } else {
        return false;
    }
    hero->ClearLaunchObjectValue();
    return true;
}

void CStateCatapultReady::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    // Works on the addresses of the hero's two slots so that each is emptied with its line; a
    // pointer left there would outlive the expired object.
    for (CWebLine** slot : {&hero->rightHandLine, &hero->leftHandLine}) {
        if (*slot != nullptr) {
            ExpireObject(*slot);
            *slot = nullptr;
        }
    }
    ShowCatapultControls(false);
    SetAim(false);
}

int32_t CStateCatapultReady::HeroStateValue(int32_t conditionId) const {
    // Any other condition id reads 0, the same number as a launch.
    return conditionId == 130 && backChosen ? 1 : 0;
}

// --- Launch ---

void CStateCatapultLaunch::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    // 1, 2.
    const float s = HeroSettingFloat("Jump", CatapultSpeedKey(HeroSkillLevel(kSkill)));
    // Both are inherited fields, filled here before the first CStateFall::Update of this visit.
    front = HeroSettingFloat("Jump", "FromRunInertialFront");
    strafe = HeroSettingFloat("Jump", "FromRunInertialStrafe");
    const float u = HeroSettingFloat("Jump", "LaunchGravityUpRate");
    const float g = HeroSettingFloat("Jump", "LaunchGravityAcc");
    // 3.
    motion.SetMaxSpeed(false, s);
    // 4.
    Vec3 d;
    if (const IObjectCamera* camera = CGameObject::Services().camera) {
        d = UnitOrZero(camera->GetTarget() - camera->GetPosition());
    }
    // 5.
    const CatapultStart start = CatapultLaunchStart(s, d, u);
    // The flat look is brought back to unit length because start.horizontal already allows for the
    // slope; multiplying by the bare x and y would shorten the speed twice.
    motion.SetVelocity(UnitOrZero(Vec3(d.x, d.y, 0.0f)) * start.horizontal);
    // 6. A negative acceleration takes the level's.
    motion.SetSpeedAndAcceleration(TruncateHitValue(start.fallSpeed),
                                   g < 0.0f ? -1 : TruncateHitValue(g));
    // 7.
    startPosition = hero->position;
    hero->PlayAnimation("duruduver_catapult_shoot_start", false, true, 0);
}

void CStateCatapultLaunch::Update(int32_t dt, IScriptHost& host) {
    // The fall moves the hero first; the clip change after it happens once, when the shot clip has
    // played out.
    CStateFall::Update(dt, host);
    CMainCharacter* hero = Hero(host);
    if (hero != nullptr && hero->IsAnimationDone() &&
        hero->GetCurrentAnimationName() == "duruduver_catapult_shoot_start") {
        hero->PlayAnimation("duruduver_catapult_shoot_in_air", true, true, 0);
    }
}

bool CStateCatapultLaunch::IsFinished(IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return true;
    }
    // From a start height of 500 the drop ends the state below -1500, which covers a launch that
    // keeps its speed but finds no ground.
    return hero->motion->GetSpeed() < kEndSpeed || hero->position.z < startPosition.z - kEndDrop;
}

void CStateCatapultLaunch::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero != nullptr && hero->motion != nullptr) {
        // Keeps the fall speed reached so far but passes -1 as the acceleration, so the launch's
        // own gravity does not carry over into the next state.
        hero->motion->SetSpeedAndAcceleration(TruncateHitValue(hero->motion->fallSpeed), -1);
    }
}

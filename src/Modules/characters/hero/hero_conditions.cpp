// The hero's condition values: the ids 105 to 480 its graphs ask about
// traversal, the fight, the super attack and the HUD's buttons. Every other
// id goes to the base object's catalogue with its arguments unchanged.
#include "hero_conditions.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "combat.h"
#include "enemy_objects.h"
#include "graph_instance.h"
#include "graph_node_records.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_tables.h"
#include "quest_service.h"
#include "settings_manager.h"
#include "time_scale.h"

namespace {

// Not owned here: SetHeroChecks only swaps the pointer, so whoever installs a set has to keep it
// alive for as long as it is installed.
IHeroChecks* gHeroChecks = nullptr;

// The only target type for which conditions 188 and 387 to 390 see a boss; with any other target
// they answer 0.
constexpr int32_t kElectricBossType = 40013;
// A target of this type refuses the super attack in CheckSuperAttack, just as a boss does.
constexpr int32_t kNoSuperAttackType = 40032;
constexpr int32_t kHeavyTargetType = 150000;
// HUD controls and widgets by index.
constexpr int32_t kMovePad = 8;
// Control indices, meant for GetIngameHudControlBtn.
constexpr int32_t kNearButton = 12;
constexpr int32_t kFarButton = 13;
constexpr int32_t kCounterButton = 16;
// Widget indices for GetWidgetByIndex, a separate numbering from the controls: 12 and 13 here have
// nothing to do with buttons 12 and 13 above. The digit in each name is the boss phase whose gauge
// it is, so phase 2 reads widget 12 and phase 0 reads widget 14.
constexpr int32_t kCriticalGauge2 = 12;
constexpr int32_t kCriticalGauge1 = 13;
constexpr int32_t kCriticalGauge0 = 14;
// The super status bit of the hero's state flags.
constexpr uint32_t kSuperStatus = 0x800;
// The finishable-enemy search reaches this far and counts hit points up to
// this as defeated.
constexpr float kFinishSearchRange = 400.0f;
constexpr float kDefeatedHp = 0.00001f;

int32_t CondBool(bool value) {
    return value ? 1 : 0;
}

// The first argument when it is an int.
std::optional<int32_t> IntArg(const std::vector<CVariant>& arguments) {
    // An argument of another type counts as missing and is not converted. Callers treat a missing
    // argument differently: ControlFlag answers 0, conditions 351 and 352 skip the move test, and
    // 264 and 265 compare with 0.
    if (arguments.empty() || !arguments.front().IsInt()) {
        return std::nullopt;
    }
    return arguments.front().ToInt();
}

// An object without a motion component is never in the air.
bool CondInAir(const CGameObject& object) {
    return object.motion != nullptr && object.motion->falling;
}

// A HUD widget's value by the manager's index: the finish-move gauges keep
// their critical percentage as the gauge value.
const HudWidgetState* HudWidget(int32_t index) {
    IObjectHud* hud = CGameObject::Services().hud;
    return hud != nullptr ? hud->GetWidgetByIndex(index) : nullptr;
}

int32_t CriticalPercent(int32_t gauge) {
    // A missing HUD or widget reads as 0 percent, so a threshold above 0 is not reached.
    const HudWidgetState* widget = HudWidget(gauge);
    return widget != nullptr ? widget->gaugeValue : 0;
}

// Needs both the type id and a real CBoss behind it; callers must handle null.
const CBoss* ElectricBoss(const CGameObject* target) {
    if (target == nullptr || target->typeId != kElectricBossType) {
        return nullptr;
    }
    return dynamic_cast<const CBoss*>(target);
}

// The point a bone gives for line-of-sight tests: the bone's placed point,
// else the object's position.
Vec3 BonePoint(const CGameObject& object, const char* bone) {
    if (object.sceneNode != nullptr) {
        // The bone name is matched without regard to case. An object with no scene node or no such
        // bone falls back to its position, so a line test can still be made.
        if (vertix::scene::ISceneNode* node = FindChildNodeNoCase(object.sceneNode.get(), bone)) {
            return PlacedNodePosition(*node);
        }
    }
    return object.position;
}

const void* CollisionObjectOf(const CGameObject& object) {
    return object.motion != nullptr ? object.motion->GetCollisionObject() : nullptr;
}

// Asks the running state for a value only when its node is of the expected type and its class
// implements IHeroStateValues. Otherwise the caller's default stands: conditions 110, 112, 117 and
// 124 pass 1, while 113 and 130 pass 0, so 110 asked outside a node of type 19 answers 1.
int32_t StateTypeValue(CGraphState& state, int32_t nodeType, int32_t id, int32_t otherwise) {
    if (state.node == nullptr || state.node->nodeType != nodeType) {
        return otherwise;
    }
    const auto* values = dynamic_cast<const IHeroStateValues*>(&state);
    return values != nullptr ? values->HeroStateValue(id) : otherwise;
}

// The member pointer still dispatches virtually to the installed set. CheckCounter and
// ChooseEnvironmentFinisher return an int, not a bool, so their cases test gHeroChecks for null
// themselves.
int32_t RunCheck(CMainCharacter& hero, bool (IHeroChecks::*check)(CMainCharacter&)) {
    return gHeroChecks != nullptr ? CondBool((gHeroChecks->*check)(hero)) : 0;
}

// The mission index the super attack's threshold grows with.
int32_t MissionIndex() {
    const CQuestService* quests = CGameObject::Services().quests;
    // Without the quest service the index is 0, which leaves the super attack's threshold at its
    // base number.
    return quests != nullptr ? quests->missionIndex : 0;
}

}  // namespace

float CombatHitPoints(const CGameObject& object) {
    // The cast of a null component gives null, so an object without combat falls through to the
    // last line and gets 0. FindFinishableEnemy therefore counts such an object as defeated.
    if (const auto* combat = dynamic_cast<const CCharacterCombat*>(object.combat.get())) {
        return combat->hp;
    }
    return object.combat != nullptr ? static_cast<float>(object.combat->combatValue) : 0.0f;
}

int32_t GameObjectNumber(int32_t key) {
    const CGameObjectManager* manager = CGameObjectManager::GetInstance();
    const ObjectNumber* entry = manager != nullptr ? manager->FindByKey(key) : nullptr;
    return entry != nullptr ? entry->value : 0;
}

void SetHeroChecks(IHeroChecks* checks) {
    // Replaces the former set without deleting it; null turns the checks off.
    gHeroChecks = checks;
}

IHeroChecks* GetHeroChecks() {
    return gHeroChecks;
}

// --- The in-game HUD ---

bool IsIngameHudOnTop() {
    IMenuService* menus = CGameObject::Services().menus;
    IGameScreen* top = menus != nullptr ? menus->GetCurrentState() : nullptr;
    return top != nullptr && top->IsType(IGameScreen::kIngameHudType);
}

CControlBtn* GetHudMovePad() {
    IMenuService* menus = CGameObject::Services().menus;
    IGameScreen* top = menus != nullptr ? menus->GetCurrentState() : nullptr;
    // Control indices belong to a screen, so the type is tested before control 8 is asked for; on
    // another screen index 8 need not be the move pad.
    if (top == nullptr || !top->IsType(IGameScreen::kIngameHudType)) {
        return nullptr;
    }
    return top->GetControlBtn(kMovePad);
}

void ReadHudMovePad(const CControlBtn& pad, float& x, float& y) {
    // The HUD's stick is the one reader of the pad: the conditions, the
    // swing, the ground states and the camera all steer by it. A control
    // that is no stick answers (0, 0).
    pad.GetStickDirection(x, y);
}

CControlBtn* GetIngameHudControlBtn(int32_t index) {
    IMenuService* menus = CGameObject::Services().menus;
    return menus != nullptr ? menus->GetIngameHudControlBtn(index) : nullptr;
}

int32_t GetIngameHudControlLayout() {
    IMenuService* menus = CGameObject::Services().menus;
    const IngameHudScreenFlags* screen = menus != nullptr ? menus->GetIngameHudScreen() : nullptr;
    // Layout 0 is also the answer without a HUD, so a caller that depends on the HUD has to test
    // for it or for the button separately.
    return screen != nullptr ? screen->controlLayout : 0;
}

int32_t IsHudControlTapped(int32_t index) {
    const CControlBtn* control = GetIngameHudControlBtn(index);
    return CondBool(control != nullptr && control->WasTappedRecently());
}

int32_t IsHudControlLongHeld(int32_t index) {
    const CControlBtn* control = GetIngameHudControlBtn(index);
    // Needs the touch to be still down as well as long; FindFinishableEnemy reads the long-hold
    // flag alone.
    return CondBool(control != nullptr && control->held != 0 && control->longHold != 0);
}

int32_t IsHudControlReleased(int32_t index) {
    const CControlBtn* control = GetIngameHudControlBtn(index);
    return CondBool(control != nullptr && control->released != 0);
}

int32_t GetHudControlLastHoldMs(int32_t index) {
    const CControlBtn* control = GetIngameHudControlBtn(index);
    // The press duration is given whether or not the control is down now, unlike
    // GetHudControlHoldMs, which answers 0 as soon as the control is not held.
    return control != nullptr ? control->pressDuration : 0;
}

int32_t IsHudControlDragging(int32_t index) {
    const CControlBtn* control = GetIngameHudControlBtn(index);
    return CondBool(control != nullptr && control->IsDragging());
}

int32_t GetHudControlHoldMs(int32_t index) {
    const CControlBtn* control = GetIngameHudControlBtn(index);
    return control != nullptr && control->held != 0 ? control->holdTime : 0;
}

// --- Combat moves ---

int32_t CMainCharacter::CanUseCombatMove(int32_t moveId) {
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    // Has to come before the test for a missing target, which lets every other move through.
    // Without a target, move 73 answers 1 with no look at its skill, while move 77 is refused
    // here.
    if (moveId == 77 && (engagedEnemies.empty() || target == nullptr)) {
        return 0;
    }
    if (target == nullptr) {
        return 1;
    }
    const MCCombatInfo* info = FindCombatInfo(moveId);
    // The moves of the skill tree need their skill; the super move needs
    // the super status as well.
    if (moveId >= 71 && moveId <= 77) {
        const ICombatSkills* skills = Services().combatSkills;
        // Moves 71 to 77 map in order to skills 16 to 22, so move 73 needs skill 18. Without the
        // skill service none of them counts as learned.
        const bool learned = skills != nullptr && skills->IsSkillOwned(16 + (moveId - 71));
        if (!learned || (moveId == 77 && (stateFlags & kSuperStatus) == 0)) {
            return 0;
        }
    }
    // A zero in the move's column refuses it against an enemy whose matching field is set: col15
    // goes with dataFlag20, col16 with dataColumn33. A move without a table record, or a target
    // that is no CEnemy, skips this test and is not refused by it.
    if (const auto* enemy = dynamic_cast<const CEnemy*>(target);
        enemy != nullptr && info != nullptr) {
        if ((info->col15 == 0 && enemy->dataFlag20 != 0) ||
            (info->col16 == 0 && enemy->dataColumn33 != 0)) {
            return 0;
        }
    }
    if (target->IsBoss()) {
        // Of the skill moves only 72 and 73 work on a boss, and their skill has already been
        // checked above. Moves outside 71 to 77 are not limited by the target being a boss.
        if (moveId >= 71 && moveId <= 77) {
            return CondBool(moveId == 72 || moveId == 73);
        }
        return 1;
    }
    return 1;
}

// --- The values ---

namespace {

// The attack button that times presses: control 12 in layout 0, control 16
// in layout 1; none in any other layout.
int32_t AttackButtonIndex() {
    switch (GetIngameHudControlLayout()) {
        case 0:
            return kNearButton;
        case 1:
            return kCounterButton;
        default:
            // Not a control index; callers test for it before they ask the HUD for a control.
            return -1;
    }
}

// 355 to 357: control 12's release measured by the layout's timing button.
int32_t ReleaseTiming(int32_t id) {
    if (!IsIngameHudOnTop()) {
        return 0;
    }
    const CControlBtn* near = GetIngameHudControlBtn(kNearButton);
    // The release of control 12 opens the question in both layouts, even though layout 1 then
    // takes the time from control 16.
    if (near == nullptr || near->released == 0) {
        return 0;
    }
    const int32_t timingIndex = GetIngameHudControlLayout() == 1 ? kCounterButton : kNearButton;
    const CControlBtn* timing = GetIngameHudControlBtn(timingIndex);
    // A missing timing button counts as 0 ms, which falls into the shortest band.
    const int32_t ms = timing != nullptr ? timing->pressDuration : 0;
    // The bands meet without gap or overlap, so exactly one of the three ids answers 1 for a
    // release: 1999 ms is 355, 2000 and 2999 ms are 356, 3000 ms is 357.
    switch (id) {
        case 355:
            return CondBool(ms <= 1999);
        case 356:
            return CondBool(ms >= 2000 && ms <= 2999);
        default:
            return CondBool(ms >= 3000);
    }
}

// The test is a plain function pointer, so the lambdas passed in cannot capture anything. The
// control is looked up whether or not the HUD is the top screen.
int32_t ControlFlag(std::optional<int32_t> arg, bool (*test)(const CControlBtn&)) {
    if (!arg.has_value()) {
        return 0;
    }
    const CControlBtn* control = GetIngameHudControlBtn(*arg);
    return CondBool(control != nullptr && test(*control));
}

}  // namespace

// Asking is not free of effects. Several conditions consume a request, move the counter stage,
// pick a target or reset the time scale when they answer, so a second question in the same frame
// may get another answer, and the order in which a graph asks matters.
int32_t CMainCharacter::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                          const std::vector<CVariant>& arguments) {
    const std::optional<int32_t> arg = IntArg(arguments);
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    const bool slowMotionStarted = switchWindow != 0;
    // The strict opening for follow-up moves: a switch window is running and the last hit landed.
    // Conditions 353 and 354 also accept a finished animation in place of the window.
    const bool gate = slowMotionStarted && hitLanded;
    switch (conditionId) {
        // Traversal.
        case 105:
            return RunCheck(*this, &IHeroChecks::CanStartSwing);
        case 106:
            return CondBool(swingFromFreeFall);
        case 107:
            return CondBool(swingAbort);
        case 109:
            return swingEndKind;
        case 110:
            return StateTypeValue(state, 19, conditionId, 1);
        case 111:
            return RunCheck(*this, &IHeroChecks::CanDockNow);
        case 112:
            return StateTypeValue(state, 23, conditionId, 1);
        case 113:
            return StateTypeValue(state, 24, conditionId, 0);
        case 114: {
            const CControlBtn* pad = GetHudMovePad();
            if (pad == nullptr || pad->held == 0) {
                return 0;
            }
            float x = 0.0f;
            float y = 0.0f;
            ReadHudMovePad(*pad, x, y);
            // A clamped diagonal may come out a hair below unit length; it
            // still is full deflection.
            const float level = std::sqrt(x * x + y * y) * 10.0f + 1e-4f;
            // Turns the stick's deflection into a level from 0 to 10, cut down to a whole number.
            // A stick at (0.3, 0.4) has length 0.5 and gives level 5; a length of 0.99999 would be
            // cut to 9 without the small addition. The cap holds a corner such as (1, 1), whose
            // length is about 1.41, at 10.
            return std::min(10, static_cast<int32_t>(level));
        }
        case 115:
            return RunCheck(*this, &IHeroChecks::TryStartWallRun);
        case 117:
            return StateTypeValue(state, 28, conditionId, 1);
        case 119:
        case 120:
            return RunCheck(*this, &IHeroChecks::TryAirWallAttach);
        case 121:
            return RunCheck(*this, &IHeroChecks::TryEdgeJump);
        case 122:
            return RunCheck(*this, &IHeroChecks::CheckParkourObstacle);
        case 123:
            return RunCheck(*this, &IHeroChecks::CanSwingFromJump);
        case 124:
            return StateTypeValue(state, 33, conditionId, 1);
        case 125:
            return CondBool(turnBackRequested);
        case 130:
            return StateTypeValue(state, 37, conditionId, 0);

        // The fight.
        case 108:
            return CondBool(target != nullptr && target->typeId == kHeavyTargetType);
        case 163:
            return CondBool(target != nullptr && CondInAir(*target));
        case 164:
            // The fall has to have lasted more than 100 ms, so the first moments in the air do not
            // count.
            return CondBool(battleStats.battleInAir && motion != nullptr &&
                            motion->fallTimeMs > 100);
        case 188: {
            const CBoss* boss = ElectricBoss(target);
            // No such boss and phase 0 both answer 0 here. Conditions 388 and 390 use -1 for a
            // missing boss to keep the two apart.
            return boss != nullptr ? boss->GetFightPhase() : 0;
        }
        case 260:
            return CondBool(rollSwitchBlocked);
        case 261:
            return CondBool(counterOpened != 0);
        case 262:
            return CondBool(IsAnimationLooping() || IsAnimationDone());
        case 270:
            return CondBool((stateFlags & 1u) != 0);
        case 276:
            // A match is used up by setting the direction to 4, so the same question asked again
            // answers 0, unless the argument is 4 itself.
            if (arg.has_value() && *arg == counterSwipeDir) {
                counterSwipeDir = 4;
                return 1;
            }
            return 0;
        case 279: {
            // Answers 1 once per start: the flag is copied first, then cleared.
            const bool started = combatJustStarted;
            combatJustStarted = false;
            return CondBool(started);
        }
        case 280:
            // Entry kind 1 is consumed here. Kind 2 is left alone for conditions 282 and 347 to
            // 349, where the first to accept it clears it.
            if (combatEntryKind == 1) {
                combatEntryKind = 0;
                return 1;
            }
            return 0;
        case 281:
            // A yes also changes the combat target and sets keepLockTarget.
            return FindFinishableEnemy();
        case 282: {
            if (target == nullptr || CondInAir(*target)) {
                return 0;
            }
            const float far = static_cast<float>(GameObjectNumber(31));
            const float near = static_cast<float>(GameObjectNumber(32));
            const float distance = GetDistanceTo(*target);
            // Both limits are exclusive. The request is cleared only on a yes, so it stays pending
            // while the distance is wrong. Without the number table both limits are 0 and no
            // distance fits.
            if (distance > near && distance < far && combatEntryKind == 2) {
                combatEntryKind = 0;
                return 1;
            }
            return 0;
        }
        case 285:
            return CondBool(target != nullptr);
        case 286:
            if (!arg.has_value()) {
                return 0;
            }
            // Arguments 10 and 11 are questions of their own; other values are compared with the
            // current counter stage.
            if (*arg == 10) {
                return gHeroChecks != nullptr ? gHeroChecks->CheckCounter(*this) : 0;
            }
            if (*arg == 11) {
                // At stage 11 this answers 1 until the counter has opened. Then it moves the stage
                // to 8 and answers 0, so a following question with argument 8 gets the yes.
                if (counterStage != 11) {
                    return 0;
                }
                if (counterOpened == 0) {
                    return 1;
                }
                counterStage = 8;
                return 0;
            }
            return CondBool(*arg == counterStage);
        case 287:
            // The move is tested first because the finisher check may change the hero when it
            // succeeds. Without an argument there is no move to test.
            if (arg.has_value() && CanUseCombatMove(*arg) == 0) {
                return 0;
            }
            return gHeroChecks != nullptr ? gHeroChecks->ChooseEnvironmentFinisher(*this) : 0;
        case 288:
            return CondBool(arg.has_value() && *arg == finisherKind);
        case 289:
            // Answered here so that the id does not reach the base object's catalogue.
            return 0;
        case 291:
            // One shared bit is enough: argument 3 answers 1 when either of the two lowest flags
            // is set. Argument 0 never does.
            return CondBool(arg.has_value() && (stateFlags & static_cast<uint32_t>(*arg)) != 0);
        case 292: {
            IObjectHud* hud = Services().hud;
            const CHudSuperGauge* gauge = hud != nullptr ? hud->GetSuperGauge() : nullptr;
            return CondBool(gauge != nullptr && gauge->superActive);
        }
        case 342:
            return CondBool(battleStats.battleInAir);
        case 387: {
            const CBoss* boss = ElectricBoss(target);
            return CondBool(finishBossKind == 1 && boss != nullptr && boss->IsLastPhaseCleared());
        }
        case 388: {
            const CBoss* boss = ElectricBoss(target);
            const int32_t phase = boss != nullptr ? boss->GetFightPhase() : -1;
            // The percentages are whole numbers, so these limits start at 66 in phase 2 and at 100
            // in phase 1.
            return CondBool((phase == 2 && CriticalPercent(kCriticalGauge2) > 65) ||
                            (phase == 1 && CriticalPercent(kCriticalGauge1) > 99));
        }
        case 389: {
            const CBoss* boss = ElectricBoss(target);
            return CondBool(boss != nullptr && boss->GetFightPhase() == 2 &&
                            CriticalPercent(kCriticalGauge2) > 99);
        }
        case 390: {
            const CBoss* boss = ElectricBoss(target);
            const int32_t phase = boss != nullptr ? boss->GetFightPhase() : -1;
            // Each phase has its own gauge and limit: 33 in phase 2, 66 in phase 1, 100 in phase
            // 0. A missing boss gives phase -1 and matches none. Only a yes resets the time scale.
            if ((phase == 2 && CriticalPercent(kCriticalGauge2) >= 33) ||
                (phase == 1 && CriticalPercent(kCriticalGauge1) >= 66) ||
                (phase == 0 && CriticalPercent(kCriticalGauge0) >= 100)) {
                ResetTimeScale();
                return 1;
            }
            return 0;
        }
        case 409:
            return CondBool(arg.has_value() && *arg == finishBossKind);
        case 480: {
            const CGameObjectManager* manager = CGameObjectManager::GetInstance();
            // The pickup is looked up by id each time, so one that is gone answers 0 and leaves no
            // stale pointer.
            const CGameObject* pickup =
                manager != nullptr ? manager->GetObject(heldPickupId) : nullptr;
            return pickup != nullptr ? pickup->scriptValue : 0;
        }

        // The super attack.
        case 140:
            return CheckSuperAttack(arg);
        case 264:
        case 265: {
            if (!IsIngameHudOnTop()) {
                return 0;
            }
            const int32_t wanted = arg.value_or(0);
            const int32_t percent = CriticalPercent(kCriticalGauge2);
            // The two ids are opposites while the HUD is on top: at 70 percent with argument 66,
            // 264 answers 1 and 265 answers 0. With the HUD covered both answer 0, so one must not
            // be taken as the negation of the other.
            if (conditionId == 264 ? percent >= wanted : percent < wanted) {
                ResetTimeScale();
                return 1;
            }
            return 0;
        }

        // The HUD's buttons.
        case 340:
            return ControlFlag(arg, [](const CControlBtn& c) { return c.held != 0; });
        case 341:
            return ControlFlag(arg, [](const CControlBtn& c) { return c.released != 0; });
        case 343:
            return ControlFlag(arg, [](const CControlBtn& c) { return c.WasTappedRecently(); });
        case 344:
            return ControlFlag(arg, [](const CControlBtn& c) { return c.WasPressedRecently(); });
        case 345:
            return ControlFlag(arg,
                               [](const CControlBtn& c) { return c.held != 0 && c.longHold != 0; });
        case 346:
            return ControlFlag(arg, [](const CControlBtn& c) { return c.IsDragging(); });
        case 347:
        case 348:
        case 349: {
            // The fight entry's request is consumed whatever the answer.
            const bool entered = combatEntryKind == 2;
            if (entered) {
                combatEntryKind = 0;
            }
            if (!IsIngameHudOnTop()) {
                return 0;
            }
            const int32_t button = conditionId == 347   ? AttackButtonIndex()
                                   : conditionId == 348 ? kNearButton
                                                        : kFarButton;
            // A pending entry stands in for the tap on whichever button is asked about first. With
            // entry kind 2, condition 348 answers 1 without a tap, and 349 asked after it needs a
            // real one. In a layout without an attack button, 347 can answer 1 only this way.
            return CondBool(entered || (button >= 0 && IsHudControlTapped(button) != 0));
        }
        case 350: {
            const CControlBtn* pad = GetIngameHudControlBtn(kMovePad);
            return CondBool(gate && pad != nullptr && pad->held != 0);
        }
        case 351:
        case 352: {
            bool g = gate;
            // The move is tested only when the opening is there; without an argument the opening
            // and the tap decide alone.
            if (arg.has_value() && g) {
                g = CanUseCombatMove(*arg) != 0;
            }
            return CondBool(g &&
                            IsHudControlTapped(conditionId == 351 ? kNearButton : kFarButton) != 0);
        }
        case 353: {
            // hitLanded is needed in either case, so a finished animation after a miss does not
            // open the follow-up.
            const bool g = (IsAnimationDone() || slowMotionStarted) && hitLanded;
            if (!IsIngameHudOnTop()) {
                return 0;
            }
            const int32_t button = AttackButtonIndex();
            return CondBool(g && button >= 0 && IsHudControlTapped(button) != 0);
        }
        case 354: {
            const bool g = (IsAnimationDone() || slowMotionStarted) && hitLanded;
            return CondBool(g && IsHudControlLongHeld(kCounterButton) != 0);
        }
        case 355:
        case 356:
        case 357: {
            const int32_t layout = GetIngameHudControlLayout();
            // Layout 0 is also reported without a HUD; ReleaseTiming then answers 0 through its
            // own test of the top screen.
            return layout == 0 || layout == 1 ? ReleaseTiming(conditionId) : 0;
        }
        case 358:
        case 359: {
            bool g = gate;
            if (arg.has_value() && g) {
                g = CanUseCombatMove(*arg) != 0;
            }
            return CondBool(g && IsHudControlLongHeld(kNearButton) != 0);
        }
        case 360:
            return arg.has_value() ? GetHudControlHoldMs(*arg) : 0;
        default:
            return EvaluateBaseCondition(state, conditionId, arguments);
    }
}

// Takes the first enemy in the order of engagedEnemies that passes every test, not the nearest
// one. On success it makes that enemy the combat target; on failure the hero is left unchanged.
int32_t CMainCharacter::FindFinishableEnemy() {
    // The far button's long-hold flag is read on its own; the button clears
    // it when the touch ends.
    const CControlBtn* far = GetIngameHudControlBtn(kFarButton);
    if (far == nullptr || far->longHold == 0) {
        return 0;
    }
    ICollisionWorld* collision = Services().collision;
    // The line test uses the hero's own collision group and mask, or 0 for both without a motion
    // component.
    const int32_t group = motion != nullptr ? motion->group : 0;
    const int32_t mask = motion != nullptr ? motion->mask : 0;
    for (CGameObject* enemy : engagedEnemies) {
        const auto* asEnemy = dynamic_cast<const CEnemy*>(enemy);
        // A stunned enemy may be finished before it is defeated.
        const bool skipHpTest =
            asEnemy != nullptr && (asEnemy->stateFlags & enemy_state::kStunned) != 0;
        if (!skipHpTest && CombatHitPoints(*enemy) > kDefeatedHp) {
            continue;
        }
        // A distance of exactly 400 is already too far, and the negated comparison also turns away
        // a distance that is not a number.
        if (!(GetDistanceTo(*enemy) < kFinishSearchRange)) {
            continue;
        }
        // Both collision objects are left out of the test because the line starts at the hero and
        // ends at the enemy, and their own bodies could otherwise block it. Without a collision
        // world the line counts as clear.
        if (collision != nullptr &&
            collision->SegmentHitsIgnoring(BonePoint(*this, "Bip001"), BonePoint(*enemy, "Bip001"),
                                           group, mask, CollisionObjectOf(*this),
                                           CollisionObjectOf(*enemy))) {
            continue;
        }
        // CCharacterCombat takes its target by object id, the other combat components take the
        // pointer.
        if (auto* ownCombat = dynamic_cast<CCharacterCombat*>(combat.get())) {
            ownCombat->SetTarget(enemy->id);
        } else if (combat != nullptr) {
            combat->SetTarget(enemy);
        }
        keepLockTarget = true;
        return 1;
    }
    return 0;
}

int32_t CMainCharacter::CheckSuperAttack(std::optional<int32_t> arg) {
    if (!superMoveEnabled || !superAttackEnabled) {
        return 0;
    }
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (target == nullptr || target->IsBoss() || target->typeId == kNoSuperAttackType) {
        return 0;
    }
    if (engagedEnemies.size() != 1) {
        return 0;
    }
    // The same opening as condition 353: a landed hit plus a finished animation or a running
    // switch window.
    if (!((IsAnimationDone() || switchWindow != 0) && hitLanded)) {
        return 0;
    }
    if (arg.has_value() && CanUseCombatMove(*arg) == 0) {
        return 0;
    }
    // The one engaged enemy must be the target itself. The size test above guarantees that begin()
    // can be read.
    if (*engagedEnemies.begin() != target) {
        return 0;
    }
    if (CQuestService* quests = Services().quests) {
        if (const QuestState* first = quests->FindQuest("MainMission001")) {
            // While this objective is open the hit-point and score tests below are skipped, but
            // every test above still applies.
            if (first->IsObjectiveOpen("MainMission001_FightOnBridge")) {
                return 1;
            }
        }
    }
    // Without a settings manager the limit stays 0, so only a target with no hit points left
    // passes.
    int32_t checkHp = 0;
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr || !settings->GetInt("CombatInfo", FixedString128("SuperAttackCheckHp"),
                                                 checkHp, FixedString128("MCCombatSettings"))) {
        WarnMissingKeyOnce("MCCombatSettings", "CombatInfo", FixedString128("SuperAttackCheckHp"));
    }
    // Hit points equal to the limit still pass.
    if (CombatHitPoints(*target) > static_cast<float>(checkHp)) {
        return 0;
    }
    // The needed score rises by 10 with each mission index: if number 11 were 50, mission index 3
    // would ask for 80.
    return CondBool(battleStats.battleStatB >= GameObjectNumber(11) + 10 * MissionIndex());
}

// Graph actions that reach the hero from any object: queued instant actions,
// switches and limits of its behaviours, status flags, revives, the
// finisher's placement beside a boss, the engaged enemies' switches,
// moves toward a destination and the stop of its graph.
#include "action_bodies.h"
#include "action_services.h"
#include "graph_instance.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_actions.h"
#include "object_components.h"
#include "settings_manager.h"

namespace {

constexpr int32_t kDestinationMode = 15;
constexpr int32_t kDefaultHintRange = 5000;

// Turns at most one part on. An index outside the array, such as -1, switches all parts off, yet
// the value is stored all the same.
void SelectPart(CMainCharacter& hero, int32_t part, int32_t value) {
    hero.partsOn.fill(0);
    if (part >= 0 && part < static_cast<int32_t>(hero.partsOn.size())) {
        hero.partsOn[static_cast<size_t>(part)] = 1;
    }
    hero.partValue = value;
}

// The reset is the hero's own; the revive then lets the arena or the
// mission flow continue.
void PrepareRevive(CMainCharacter& hero) {
    hero.ResetForScript();
    ActionServices* services = GetActionServices();
    IActionHeroCare* care = services != nullptr ? services->heroCare : nullptr;
    // The revive item is tried first, and ReviveHero runs only when that returns false. Without
    // the care service the hero is just reset.
    if (care != nullptr && !care->UseReviveItem()) {
        care->ReviveHero();
    }
}

// Where the destination move of id 616 sends the hero.
void MoveToDestination(CGameObject& self, CMainCharacter& hero, int32_t reference,
                       int32_t pullBack) {
    CGameObject* object =
        ResolveReference(self, action::QuestLocal(self, reference, action::QuestRef::kTarget));
    if (object == nullptr) {
        return;
    }
    Vec3 point = object->position;
    // Pulls the goal back from the object toward the hero, with -1 meaning no pull. For an object
    // at x = 100, a hero at x = 400 and a pullBack of 50, the direction is +x and the goal is x =
    // 150. The distance is not limited, so a pullBack greater than the gap puts the goal behind
    // the hero.
    if (pullBack != -1) {
        point += action::Normalised(hero.position - point) * static_cast<float>(pullBack);
    }
    hero.destinationPoint = point;
    // Records where the hero stood when the move was ordered, not where the calling object is.
    hero.destinationOrigin = hero.position;
    hero.behaviourMode = kDestinationMode;
}

// Runs one graph action on the hero, whichever object's graph asked for it. The hero is tested
// once at the top, so the cases use it freely, but its motion, its graph and the services can
// still be missing and are tested where used.
void HeroAction(const ActionCall& c) {
    CMainCharacter* found = HeroObject();
    if (found == nullptr) {
        return;
    }
    CMainCharacter& hero = *found;
    const int32_t p1 = c.p1;
    const int32_t p2 = c.p2;
    switch (c.id) {
        case 337:
            hero.RequestDive();
            return;
        case 351:
            hero.RequestWebDrag(p1);
            return;
        case 352:
            hero.pullTargetId = p1;
            return;
        // The same request as id 351, except that -1 is ignored here and passed on there.
        case 354:
            if (p1 != -1) {
                hero.RequestWebDrag(p1);
            }
            return;
        case 355:
            hero.PlayAnimation(c.text, p2 == 1, false, 0);
            return;
        case 384:
        case 385:
            hero.graphSwitch = c.id == 385 ? 1 : 0;
            return;
        case 415:
            hero.ResetChase();
            hero.tugDrift = 0;
            return;
        case 422:
            hero.dockLimit = p1;
            return;
        case 428:
            PrepareRevive(hero);
            return;
        case 434:
            hero.dockAssist = p1 != 0 ? 1 : 0;
            // Both fields follow one switch, so they must be changed together.
            hero.dockAssist2 = hero.dockAssist;
            return;
        case 435:
            hero.switchA = p1 != 0 ? 1 : 0;
            return;
        case 436:
            // A p1 of 200 gives a boost of 0.1.
            hero.dockTurnBoost = static_cast<float>(p1) * 0.0005f;
            return;
        case 437:
            // -1 reads both limits from the settings.
            hero.SetMaxVerticalDist(static_cast<float>(p1));
            hero.SetMaxGrabDist(static_cast<float>(p1));
            return;
        // Clears bits in the hero's own mask, and id 445 sets them. Id 444 instead goes through
        // the controller and leaves this mask to it.
        case 443:
            hero.controlBits &= ~static_cast<uint32_t>(p1);
            return;
        case 444:
            if (ActionServices* services = GetActionServices();
                services != nullptr && services->hero != nullptr) {
                if (p2 != 0) {
                    // Passes -1 where ids 279 and 282 pass the id of the calling object, so these
                    // flags are not tied to that object.
                    services->hero->SetControlFlags(p1, -1);
                } else {
                    services->hero->ClearControlFlags(p1, -1);
                }
            }
            return;
        case 445:
            hero.controlBits |= static_cast<uint32_t>(p1);
            return;
        case 449:
        case 450:
            hero.switchB = c.id == 449 ? 1 : 0;
            return;
        case 462:
            hero.switchC = p1 != 0 ? 1 : 0;
            return;
        case 465:
            hero.SetEngagedEnemiesFlag(p1 != 0);
            return;
        case 467:
            hero.SetEngagedEnemiesUpdate(p1 != 0);
            return;
        case 468:
            hero.longValue = p1;
            return;
        case 475:
            hero.hintTargetId = p1;
            hero.hintText = c.text;
            // Only the hint falls back to 5000 when p2 is -1; the photo task below receives p2
            // unchanged.
            hero.hintRange = static_cast<float>(p2 == -1 ? kDefaultHintRange : p2);
            hero.hintCooldown = -1;
            // The same object, node and distance are the mission's photo task.
            hero.SetPhotoTask(p1, c.text, static_cast<float>(p2));
            hero.ResetPhotoResult();
            return;
        case 520:
            SelectPart(hero, p1, p2);
            return;
        case 530:
            hero.PlaceForFinisher();
            return;
        case 536:
            // Here -1 is the off value and 0 counts as on, unlike the switches that test p1
            // against 0.
            hero.switchD = p1 != -1 ? 1 : 0;
            return;
        case 605:
            // Only exactly 1 switches this on.
            hero.switchE = p1 == 1 ? 1 : 0;
            return;
        case 610:
            if (hero.motion != nullptr) {
                // The limit is raised before the speed is set, so that p2 meets the new limit and
                // not an earlier one. The direction is the reverse of the hero's facing, flattened
                // to the horizontal, so the hero moves backwards; p1 is not used.
                hero.motion->SetMaxSpeed(false, 10000.0f);
                hero.motion->SetSpeed(static_cast<float>(p2));
                hero.motion->SetDirection(action::Horizontal(-hero.forward));
            }
            return;
        case 616:
            MoveToDestination(c.self, hero, p1, p2);
            return;
        case 621:
            if (hero.graph != nullptr) {
                hero.graph->Stop();
            }
            return;
        default:
            return;
    }
}

}  // namespace

// Keep this list in step with the cases of HeroAction; an id without a case is accepted and does
// nothing.
void RegisterHeroActions(CActionTable& table) {
    table.Register({337, 351, 352, 354, 355, 384, 385, 415, 422, 428, 434, 435, 436, 437, 443, 444,
                    445, 449, 450, 462, 465, 467, 468, 475, 520, 530, 536, 605, 610, 616, 621},
                   HeroAction);
}

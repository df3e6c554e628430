// The conditions about the object, the objects it names, their combat and
// motion components, their geometry, the hero and its controls, and the
// shared random values.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "animation_component.h"
#include "condition_rows.h"
#include "dock_manager.h"
#include "game_object.h"
#include "graph_instance.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "object_state.h"
#include "quest_service.h"

namespace {

// What the distance conditions answer when there is nothing to measure to: 44 and 283 give the
// first, 104 the second. Being large, they make a test for "closer than" fail. 80, 284, 374 and
// 375 answer 0 in that case instead.
constexpr int32_t kNoDistance = 100000;
constexpr int32_t kNoTargetDistance = 999999;
constexpr int32_t kIdleNodeType = 13;
// The hero's leaf states in which it is free for the HUD's actions.
constexpr int32_t kFreeHeroNodeTypes[] = {1,  13, 14, 15, 16, 17, 19, 20,
                                          26, 27, 28, 29, 31, 32, 50};

int32_t Bool(bool value) {
    return value ? 1 : 0;
}

// Shared by 274 for the hero and 293 for the object itself. The comparison is strict, so exactly
// 100 ms is not yet longer than 100, and an object without a motion component does not count as
// falling.
bool FallingLongerThan(const CGameObject* object, int32_t ms) {
    return object != nullptr && object->motion != nullptr && object->motion->fallTimeMs > ms;
}

// Arrival on the way from the move's start to the target point: not yet
// passed while the start and the position lie on the same side of it.
int32_t HasArrived(const CGameObject& self, bool planar, float threshold) {
    const Vec3 d = self.targetPoint;
    const Vec3 toStart = self.moveStartPoint - d;
    const Vec3 toPosition = self.position - d;
    // With the start at x = 0 and the target at x = 10, toStart is -10. At x = 4 toPosition is -6
    // and the product 60, so the object is still on its way; at x = 12 it is 2 and the product
    // -20, so it has passed. A product of 0 also counts as arrived, which covers standing on the
    // target and a move that starts there.
    if (toStart.dotProduct(toPosition) <= 0.0f) {
        return 1;
    }
    // The threshold is compared with a squared length, which saves the root. The 5000 of 97 is
    // therefore about 70.7 units measured flat, and the 10000 of 99 is 100 units with height
    // included. The test for passing the target above uses all three axes in both cases.
    const float squared = planar ? toPosition.x * toPosition.x + toPosition.y * toPosition.y
                                 : toPosition.getLengthSQ();
    return Bool(squared <= threshold);
}

// The -1 for an object without a graph matches neither the idle type nor an entry of
// kFreeHeroNodeTypes, so such a hero is neither idle nor free.
int32_t LeafNodeType(const CGameObject& object) {
    return object.graph != nullptr ? object.graph->GetCurrentLeafType() : -1;
}

// 339 to 361: the in-game HUD's control buttons; 0 without an integer
// argument, the HUD or the control.
std::optional<int32_t> ButtonRow(const ConditionCall& call, int32_t id) {
    if (!call.IsInt(1)) {
        return 0;
    }
    const int32_t index = call.Int(1);
    const CControlBtn* control = GetIngameHudControlBtn(index);
    // HeroRow forwards only the ids it lists itself, so a new button id needs a case there as well
    // as here.
    switch (id) {
        case 339:
            return Bool(control != nullptr && control->pressed != 0);
        case 340:
            return Bool(control != nullptr && control->held != 0);
        case 341:
            return IsHudControlReleased(index);
        case 343:
            return IsHudControlTapped(index);
        case 344:
            return Bool(control != nullptr && control->WasPressedRecently());
        case 345:
            return IsHudControlLongHeld(index);
        case 346:
            return IsHudControlDragging(index);
        case 360:
            return GetHudControlHoldMs(index);
        case 361:
            return GetHudControlLastHoldMs(index);
        default:
            return std::nullopt;
    }
}

// The owner of the hero's perch dock (-1 none) and whether it perches.
bool PerchOwner(const CMainCharacter* hero, int32_t& owner) {
    // The owner is set first, so it is -1 even when there is no hero. 377 and 475 rely on this:
    // they ignore the result and read only the owner.
    owner = -1;
    return hero != nullptr && hero->GetPerchDock(&owner) != -1;
}

// The conditions about the hero; nullopt for ids of other tables.
std::optional<int32_t> HeroRow(const ConditionCall& call, int32_t id) {
    // The hero may be null, and the cases decide for themselves what that means. Most answer 0,
    // but 95 and 383 answer 1, and 380, 475 and 476 answer -1 as an owner id.
    CMainCharacter* hero = HeroObject();
    switch (id) {
        case 45:
            return hero != nullptr ? Bool(hero->IsDownOrReviving()) : 0;
        // The order of the tests decides the answer. Without the in-game HUD screen it is 1
        // whatever the hero does; only then does a missing hero or graph give 0. Otherwise the
        // hero must be in one of the free leaf states, with no quest running and behaviourMode at
        // 0.
        case 66: {
            IMenuService* menus = CGameObject::Services().menus;
            if (menus == nullptr || menus->GetIngameHudScreen() == nullptr) {
                return 1;
            }
            if (hero == nullptr || hero->graph == nullptr) {
                return 0;
            }
            const int32_t leaf = LeafNodeType(*hero);
            bool free = false;
            for (int32_t type : kFreeHeroNodeTypes) {
                free = free || leaf == type;
            }
            CQuestService* quests = CGameObject::Services().quests;
            const bool questRunning = quests != nullptr && quests->IsAnyQuestRunning();
            return Bool(free && !questRunning && hero->behaviourMode == 0);
        }
        case 91:
            return hero != nullptr ? Bool(LeafNodeType(*hero) == kIdleNodeType) : 0;
        case 94:
            return hero != nullptr && hero->formation != nullptr
                       ? static_cast<int32_t>(hero->formation->memberIds.size())
                       : 0;
        // Asks whether the first member of the hero's formation is down to half of its hit points
        // or less. No hero, no formation, an empty one or a member that cannot be found all answer
        // 1, as if it were.
        case 95: {
            if (hero == nullptr || hero->formation == nullptr ||
                hero->formation->memberIds.empty()) {
                return 1;
            }
            const CGameObject* first = FindObjectById(hero->formation->memberIds.front());
            if (first == nullptr) {
                return 1;
            }
            // Multiplying both sides avoids a division by a maximum of 0, and 64 bits keep the
            // products from overflowing. 50 of 100 gives 5000 <= 5000 and answers 1; 51 of 100
            // answers 0. A member without a combat component compares 0 with 0 and answers 1.
            return Bool(int64_t{HitPoints(*first)} * 100 <= int64_t{MaxHitPoints(*first)} * 50);
        }
        case 116:
            return hero != nullptr ? hero->moveSubMode : 0;
        case 126:
            return hero != nullptr ? Bool(hero->IsPerchedAt(call.IsInt(1) ? call.Int(1) : -1)) : 0;
        case 129:
            return hero != nullptr && call.Count() > 0
                       ? Bool(hero->TestControlBits(static_cast<uint32_t>(call.Int(1))))
                       : 0;
        case 237:
            return hero != nullptr && hero->motion != nullptr ? Bool(hero->motion->ground.hit) : 0;
        case 247:
            return hero != nullptr ? AnimationState(*hero) : 0;
        case 266: {
            CDockManager* docks = CDockManager::GetInstance();
            return hero != nullptr && docks != nullptr
                       ? Bool(docks->FindDockPoint(hero->GetDockMoveTarget(nullptr)) != nullptr)
                       : 0;
        }
        case 268:
            return hero != nullptr ? Bool(hero->HasPendingDeath()) : 0;
        case 270:
            return hero != nullptr ? Bool(hero->TestFlags(1, -1)) : 0;
        case 272:
            return hero != nullptr ? Bool(hero->CheckFirstMissionTutorial()) : 0;
        case 273:
            return hero != nullptr ? Bool(hero->TestFlags(2, -1)) : 0;
        case 274:
            return Bool(FallingLongerThan(hero, 100));
        case 277:
        case 278: {
            // The named clip must be the current one as well as played to its end; another clip
            // that has ended answers 0.
            const char* clip =
                id == 277 ? "jump_from_idle_start" : "ground_fight_enter_kicking_to_end";
            if (hero == nullptr || hero->animation == nullptr ||
                hero->animation->GetCurrentAnimationName() != clip) {
                return 0;
            }
            return AnimationState(*hero);
        }
        case 290:
            return hero != nullptr ? hero->finishMoveFlag : 0;
        case 316:
            return hero != nullptr ? hero->isCarrying : 0;
        case 339:
        case 340:
        case 341:
        case 343:
        case 344:
        case 345:
        case 346:
        case 360:
        case 361:
            return ButtonRow(call, id);
        case 367:
            return hero != nullptr ? hero->switchB : 0;
        case 373:
            return hero != nullptr ? hero->behaviourMode : 0;
        case 376: {
            // The ground object is asked for only after a ground hit. A missing argument reads as
            // id 0.
            if (hero == nullptr || hero->motion == nullptr || !hero->motion->ground.hit) {
                return 0;
            }
            const CGameObject* ground = hero->motion->GetGroundObject();
            return Bool(ground != nullptr && ground->id == call.Int(1));
        }
        case 377: {
            int32_t owner = -1;
            PerchOwner(hero, owner);
            // An owner of -1 means there is none, so an argument of -1 is refused first; otherwise
            // it would match a hero that has no perch owner.
            return Bool(call.Int(1) != -1 && call.Int(1) == owner);
        }
        case 380: {
            int32_t owner = -1;
            if (hero != nullptr) {
                hero->GetDockAt(&owner);
            }
            return owner;
        }
        case 381: {
            // Without exactly one argument the wanted owner is -1, and unlike in 377 that value
            // may match an owner left at -1. An object of a generated quest asks about its quest's
            // target, whatever the argument says.
            const int32_t wanted = QuestTargetOr(call.self, call.Count() == 1 ? call.Int(1) : -1);
            int32_t owner = -1;
            if (hero != nullptr) {
                hero->GetDockAt(&owner);
            }
            return hero != nullptr ? Bool(wanted == owner) : 0;
        }
        case 382: {
            int32_t carrierId = -1;
            if (!PerchOwner(hero, carrierId)) {
                return 0;
            }
            const CGameObject* carrier = FindObjectById(carrierId);
            // A carrier without a combat component has 0 hit points by HitPoints, so it passes the
            // last test as well.
            return Bool(carrier != nullptr && carrier->typeId == 130000 &&
                        HitPoints(*carrier) <= 0);
        }
        // The exact opposite of 270, also without a hero: 270 then answers 0 and this answers 1.
        case 383:
            return hero != nullptr ? 1 - Bool(hero->TestFlags(1, -1)) : 1;
        case 384:
            return hero != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(hero->longValue))
                                   : 0;
        case 396:
            return hero != nullptr ? hero->switchD : 0;
        case 410:
            return hero != nullptr ? Bool(hero->HasLinkIndex()) : 0;
        case 475: {
            int32_t owner = -1;
            PerchOwner(hero, owner);
            return owner;
        }
        case 476: {
            int32_t owner = -1;
            if (hero != nullptr) {
                hero->GetLastDock(&owner);
            }
            return owner;
        }
        default:
            // Tells EvaluateObjectCondition to go on to the service rows. A 0 here would end the
            // search and hide the ids of that table.
            return std::nullopt;
    }
}

// 90 and 137: draws from the game's own generator.
int32_t RandomBetween(int32_t low, int32_t high) {
    // Equal bounds would divide by zero; the only value in the range is low.
    if (high == low) {
        return low;
    }
    // The remainder takes the sign of the dividend, which is never negative.
    const int64_t span = int64_t{high} - int64_t{low};
    // The upper bound is left out: for 3 and 7 the span is 4, a draw of 10 leaves 2, and the
    // answer is 5, with 3 to 6 possible. The 64-bit span keeps bounds far apart from overflowing
    // the subtraction.
    return static_cast<int32_t>(int64_t{low} + int64_t{NextGameRandom()} % span);
}

// Lets several graphs act on one draw: one call draws, and later calls with the single argument 0
// read the same value back. A call without arguments, with another value or with more arguments
// draws anew, and so does a 0 while nothing has been drawn (-1).
int32_t SharedPercent(const ConditionCall& call) {
    int32_t& stored = SharedPercentage();
    if (call.Count() == 1 && call.Int(1) == 0 && stored != -1) {
        return stored;
    }
    // Seeding happens only on a new draw, and it restarts the sequence for 90 too, since both use
    // one generator.
    SeedGameRandom(static_cast<uint32_t>(std::time(nullptr)));
    // The result is 0 to 99, so it can never be mistaken for the -1 that marks an empty store.
    stored = NextGameRandom() % 100;
    return stored;
}

}  // namespace

// Conditions name objects in two ways that are not interchangeable: ResolveReference understands
// references relative to this object, while FindObjectById takes a plain object id. Missing
// arguments read as 0, so cases where 0 would be misleading test Count or IsInt first. Ids without
// a case here go on to HeroRow, whose nullopt becomes this function's answer.
std::optional<int32_t> EvaluateObjectRow(const ConditionCall& call, int32_t id) {
    CGameObject& self = call.self;
    switch (id) {
        case 34: {
            if (call.Count() == 0) {
                return 0;
            }
            const CGameObject* object = ResolveReference(self, call.Int(1));
            const CMainCharacter* hero = HeroObject();
            return Bool(object != nullptr && hero != nullptr && object->id == hero->markedObjectId);
        }
        case 35:
            return self.scriptValue;
        case 37: {
            // Only a CObjectState can tell whether it has finished; in another kind of state the
            // condition stays 0.
            auto* objectState = dynamic_cast<CObjectState*>(&call.state);
            return objectState != nullptr ? Bool(objectState->IsFinished(self)) : 0;
        }
        case 38: {
            // The argument is translated for objects of a generated quest here, while 39 below
            // takes its reference as it stands.
            CGameObject* object =
                call.Count() == 0 ? &self : ResolveQuestLocalReference(self, call.Int(1));
            return object != nullptr ? AnimationState(*object) : 0;
        }
        case 39: {
            // The clip name comes first and the object second, so a single argument asks about
            // this object. 40 has the opposite order, with the object first and the text second.
            const CGameObject* object =
                call.Count() < 2 ? &self : ResolveReference(self, call.Int(2));
            return Bool(object != nullptr && object->animation != nullptr &&
                        object->animation->GetCurrentAnimationName() == call.Text(1));
        }
        case 40: {
            if (call.Count() == 0) {
                return 0;
            }
            const CGameObject* object = ResolveReference(self, call.Int(1));
            return Bool(object != nullptr && object->tagText == call.Text(2));
        }
        case 41:
            return self.switchWindow;
        case 44: {
            // Needs exactly one argument; with none or with two the answer is kNoDistance, and 283
            // keeps the same rule.
            const CGameObject* object =
                call.Count() == 1 ? ResolveReference(self, call.Int(1)) : nullptr;
            return object != nullptr
                       ? static_cast<int32_t>(std::fabs(self.position.z - object->position.z))
                       : kNoDistance;
        }
        case 59:
            return Distance3D(self.position, self.targetPoint);
        case 77:
            return self.behaviourMode;
        case 79: {
            CGameObjectManager* manager = CGameObjectManager::GetInstance();
            const ObjectNumber* entry =
                manager != nullptr ? manager->FindByKey(call.Int(1)) : nullptr;
            // A key without an entry and an entry that holds 0 give the same answer.
            return entry != nullptr ? entry->value : 0;
        }
        case 80: {
            const CGameObject* a = ResolveReference(self, call.Int(1));
            const CGameObject* b = ResolveReference(self, call.Int(2));
            return a != nullptr && b != nullptr ? Distance3D(a->position, b->position) : 0;
        }
        case 85: {
            const CGameObject* object = FindObjectById(call.Int(1));
            const CGameObject* hero = HeroObject();
            if (object == nullptr || hero == nullptr) {
                return 0;
            }
            // Measures how far the hero is in front of the object, in tenths of a unit, negative
            // when behind. The forward vector is scaled to length 1 after its height is dropped,
            // or a tilted object would measure short. With the object at the origin facing (0, 2),
            // a hero at (5, 3) answers 30 and one at (5, -3) answers -30; the sideways 5 does not
            // count.
            float fx = object->forward.x;
            float fy = object->forward.y;
            const float length = std::sqrt(fx * fx + fy * fy);
            // A forward vector with no horizontal part stays zero and leads to 0 instead of a
            // division by zero.
            if (length > 0.0f) {
                fx /= length;
                fy /= length;
            }
            const float ahead = (hero->position.x - object->position.x) * fx +
                                (hero->position.y - object->position.y) * fy;
            return static_cast<int32_t>(10.0f * ahead);
        }
        case 97:
            return HasArrived(self, true, 5000.0f);
        case 98:
            return self.scriptFlagD;
        case 99:
            return HasArrived(self, false, 10000.0f);
        case 100:
            return self.motion != nullptr ? static_cast<int32_t>(self.motion->GetSpeed()) : 0;
        case 101: {
            const CGameObject* object = call.Count() == 0 ? &self : FindObjectById(call.Int(1));
            return Bool(object != nullptr && object->linkedObjectId != -1);
        }
        case 102:
            return static_cast<int32_t>(self.GetHeightAboveGround(0.0f));
        case 103: {
            const CGameObject* object = call.Count() == 1 ? FindObjectById(call.Int(1)) : &self;
            // The height is cut to a whole number before 500 is taken off: 480.7 becomes 480 and
            // answers 20. The sign is dropped, so 520 answers 20 too.
            return object != nullptr ? std::abs(static_cast<int32_t>(object->position.z) - 500) : 0;
        }
        case 104: {
            const CGameObject* target = FindObjectById(CombatTargetId(self));
            // Measured flat, so a target straight above or below is at distance 0.
            return target != nullptr ? DistancePlanar(self.position, target->position)
                                     : kNoTargetDistance;
        }
        case 131: {
            const CGameObject* object =
                ResolveReference(self, call.Count() >= 2 ? call.Int(1) : -1);
            return object != nullptr ? object->distanceValue : 100;
        }
        case 133:
            return Bool(self.IntersectsHero());
        case 134:
            return Bool(self.IsCrossedByHero());
        case 135: {
            const CGameObject* object = ResolveReference(self, call.Int(1));
            // Here this object is tested against the named one; in 136 the named object is tested
            // against the hero.
            return object != nullptr ? Bool(self.IsCrossedBy(*object)) : 0;
        }
        case 136: {
            CGameObject* object = ResolveReference(self, call.Int(1));
            return object != nullptr ? Bool(object->IsCrossedByHero()) : 0;
        }
        case 145: {
            const int32_t targetId = CombatTargetId(self);
            // The -1 of CombatTargetId is kept away from the lookup. A target without a combat
            // component has 0 hit points and so does not count as alive.
            const CGameObject* target = targetId >= 0 ? FindObjectById(targetId) : nullptr;
            return Bool(target != nullptr && HitPoints(*target) > 0);
        }
        case 146: {
            const CGameObject* hero = HeroObject();
            return Bool(hero != nullptr && CombatTargetId(self) == hero->id);
        }
        case 147: {
            const CGameObject* object = ResolveReference(self, call.Count() > 0 ? call.Int(1) : -1);
            // For an object with a motion component this is the exact opposite of
            // FallingLongerThan with 100: 100 ms answers 1 here and 101 answers 0. Without the
            // component both answer 0.
            return Bool(object != nullptr && object->motion != nullptr &&
                        object->motion->fallTimeMs < 101);
        }
        case 163: {
            // An argument that is missing or not an integer means this object. The airborne flag
            // is read from that object's combat target, not from the object.
            const CGameObject* object = call.IsInt(1) ? ResolveReference(self, call.Int(1)) : &self;
            if (object == nullptr || object->combat == nullptr) {
                return 0;
            }
            const CGameObject* target = object->combat->GetTarget();
            return Bool(target != nullptr && target->combat != nullptr &&
                        target->combat->airborne != 0);
        }
        case 172:
            return self.scriptMarkFlag;
        case 173: {
            const CGameObject* object = FindObjectById(call.Int(1));
            return object != nullptr ? object->GetClassState() : 0;
        }
        case 224: {
            const CGameObject* object = ResolveReference(self, call.Int(1));
            return object != nullptr ? object->active : 0;
        }
        case 225:
            // Asks about a reference, while 235 asks the same about a plain object id.
            return Bool(ResolveReference(self, call.Int(1)) == nullptr);
        case 228: {
            // The argument must be present and 0. Int alone would read a missing argument as 0 and
            // let it through, so IsInt is asked first.
            if (!call.IsInt(1) || call.Int(1) != 0 || self.combat == nullptr) {
                return 0;
            }
            const CGameObject* target = self.combat->GetTarget();
            return Bool(target != nullptr && target->typeId == 30006);
        }
        case 229: {
            const CGameObject* object = ResolveReference(self, call.Count() > 0 ? call.Int(1) : -1);
            return object != nullptr ? object->scriptFlagA : 0;
        }
        case 232: {
            const CGameObject* object = FindObjectById(QuestTargetOr(self, call.Int(1)));
            // An object that can no longer be found counts as defeated. For an object of a
            // generated quest the quest's target is looked up instead of the argument.
            return object != nullptr ? object->defeated : 1;
        }
        case 233:
        case 234: {
            // Both ids count the listed objects that exist and are not defeated, and 234 answers
            // that count. 233 answers the hit points of the last one standing, and 100 while
            // several or none stand. If 5 is defeated, 6 is not found and 7 has 340 hit points,
            // 234 gives 1 and 233 gives 340. An id listed twice is counted twice.
            int32_t standing = 0;
            const CGameObject* last = nullptr;
            for (const CVariant& argument : call.arguments) {
                const CGameObject* object = FindObjectById(argument.ToInt());
                if (object != nullptr && object->defeated == 0) {
                    ++standing;
                    last = object;
                }
            }
            if (id == 234) {
                return standing;
            }
            // last is set whenever standing is raised, so it is not null when the count is 1.
            return standing == 1 ? HitPoints(*last) : 100;
        }
        case 235:
            return Bool(FindObjectById(call.Int(1)) == nullptr);
        case 236: {
            const CGameObject* object = FindObjectById(call.Int(1));
            if (object == nullptr) {
                return 1;
            }
            // The same test as in 95, with the percentage taken from the second argument: 30 of
            // 120 at 25 percent compares 3000 with 3000 and answers 1. A missing percentage reads
            // as 0, and an object that cannot be found has already answered 1 above.
            return Bool(int64_t{HitPoints(*object)} * 100 <=
                        int64_t{MaxHitPoints(*object)} * call.Int(2));
        }
        case 238: {
            const CGameObject* object = FindObjectById(call.Int(1));
            return object != nullptr ? object->classFlagA : 0;
        }
        case 246:
            return self.combat != nullptr ? Bool(self.combat->IsHurt()) : 0;
        case 248: {
            CGameObject* object = ResolveReference(self, call.Count() == 1 ? call.Int(1) : -1);
            if (object == nullptr) {
                return 0;
            }
            // Asking this condition changes the object: both updates run before touched is read,
            // so the answer belongs to this call and not to an earlier update.
            object->UpdateScreenRect();
            object->UpdateTouched();
            return object->touched;
        }
        case 271:
            return self.classValue;
        case 283: {
            const CGameObject* object =
                call.Count() == 1 ? ResolveReference(self, call.Int(1)) : nullptr;
            return object != nullptr ? Distance3D(self.position, object->position) : kNoDistance;
        }
        case 284: {
            const CGameObject* object = ResolveReference(self, call.Int(1));
            vertix::scene::ISceneNode* node =
                object != nullptr ? FindChildNodeNoCase(object->sceneNode.get(), call.Text(2))
                                  : nullptr;
            // Measures to the named child node of the other object, not to that object's own
            // position.
            return node != nullptr ? Distance3D(self.position, PlacedNodePosition(*node)) : 0;
        }
        case 293:
            return Bool(FallingLongerThan(&self, 100));
        case 294:
            return self.motion != nullptr ? self.motion->fallTimeMs : 0;
        case 295:
        case 296: {
            if (self.combat == nullptr) {
                return 0;
            }
            // The bit is read before it is cleared, or 295 would always answer 0. 295 uses the bit
            // up, so a repeated call answers 0 until it is set again; 296 only looks and leaves it
            // for others.
            const int32_t bit = Bool((self.combat->graphBits & 1u) != 0);
            if (id == 295) {
                self.combat->ClearStoredBits(1u);
            }
            return bit;
        }
        case 297: {
            const CGameObject* object =
                call.IsInt(1) ? ResolveReference(self, call.Int(1)) : nullptr;
            // Falls back to this object when the reference is missing, finds nothing or leads to
            // an object without a combat component. The answer is then this object's hit points,
            // or 0 if it has no combat component either.
            if (object == nullptr || object->combat == nullptr) {
                object = &self;
            }
            return HitPoints(*object);
        }
        case 298:
            return self.combat != nullptr ? self.combat->graphValueC : 0;
        case 330: {
            const CGameObject* object =
                ResolveReference(self, call.Count() == 1 ? call.Int(1) : -1);
            return object != nullptr ? object->classValueB : 0;
        }
        case 331:
            return self.linkedObjectId;
        case 336:
            return Bool(call.Int(1) == self.id);
        case 337:
            return Bool(self.HasEffect(call.Text(1)));
        case 374: {
            const CGameObject* object =
                call.Count() == 1 ? ResolveReference(self, call.Int(1)) : nullptr;
            // Keeps the sign, unlike 44: positive while this object is the higher one. Differences
            // of less than one unit become 0 either way.
            return object != nullptr ? static_cast<int32_t>(self.position.z - object->position.z)
                                     : 0;
        }
        case 375: {
            const CGameObject* hero = HeroObject();
            // Compares the y coordinates alone, so the hero can be far off along x and still
            // answer 0.
            return hero != nullptr
                       ? static_cast<int32_t>(std::fabs(self.position.y - hero->position.y))
                       : 0;
        }
        case 378: {
            const CGameObject* object = FindObjectById(call.Int(1));
            if (object == nullptr) {
                return 0;
            }
            // An object whose alpha is not forced counts as settled at once. Otherwise the current
            // value must be within a millionth of the target, since two floats that were stepped
            // towards each other need not become exactly equal.
            return Bool(object->alphaForced == 0 ||
                        std::fabs(object->alphaCurrent - object->alphaTarget) <= 0.000001f);
        }
        case 411: {
            const CGameObject* object = FindObjectById(call.Int(1));
            return object != nullptr ? object->classFlagB : 0;
        }
        case 90:
            return RandomBetween(call.Int(1), call.Int(2));
        case 137:
            return SharedPercent(call);
        case 192:
        case 193: {
            const IObjectHud* hud = CGameObject::Services().hud;
            // Both ids give the same answer, and without a HUD there is no fade to wait for, so it
            // is 1.
            return hud != nullptr ? Bool(!hud->IsFading()) : 1;
        }
        default:
            return HeroRow(call, id);
    }
}

// Graph actions that place objects, turn them, give them destinations,
// velocities, path nodes and carriers, and start periodic damage.
#include <cmath>
#include <string>

#include "action_bodies.h"
#include "action_services.h"
#include "motion_component.h"
#include "object_actions.h"
#include "object_components.h"
#include "object_manager.h"
#include "quest_service.h"

namespace {

// World up is +z. Ids 406 and 442 depend on that: one places its object upright, the other changes
// the height alone.
const Vec3 kPlacementUp(0.0f, 0.0f, 1.0f);
// How far id 406 shifts its object from the midpoint.
constexpr float kMidpointShift = 200.0f;

// Here -1 means the acting object, and any other id is looked up directly, without
// ResolveReference. The result can be null, so callers test it.
CGameObject* ThisOrObject(CGameObject& self, int32_t id) {
    return id == -1 ? &self : action::ObjectById(id);
}

// Where the node of that name hangs in the object's model; false when the
// object has no model or the model no such node.
bool NodePosition(const CGameObject& owner, const std::string& name, Vec3& out) {
    // The out point is written only on success, so callers must check the result before they use
    // it.
    vertix::scene::ISceneNode* node = FindChildNodeNoCase(owner.sceneNode.get(), name);
    if (node == nullptr) {
        return false;
    }
    out = PlacedNodePosition(*node);
    return true;
}

// Puts object p2 on carrier p1. A carrier that does not resolve is passed on as -1, so the same
// action also takes the object off its present carrier.
void Carry(const ActionCall& c) {
    CGameObject* carried = ResolveReference(c.self, c.p2);
    if (carried == nullptr) {
        return;
    }
    CGameObject* carrier = ResolveReference(c.self, c.p1);
    // SetCarrier leaves the old carrier first and rides only a live carrier
    // with a motion component.
    carried->SetCarrier(carrier != nullptr ? carrier->id : -1);
}

void PeriodicDamage(const ActionCall& c) {
    CGameObject* object = ResolveReference(c.self, c.p1);
    if (object == nullptr) {
        return;
    }
    // Stopping clears the enabled flag alone. Target, amount and period keep their old values, and
    // id 391 overwrites all of them when it starts the damage again.
    if (c.id == 392) {
        object->periodicDamageEnabled = 0;
        return;
    }
    // The reference is kept unresolved: the hit names it relative to the
    // damaged object when it lands.
    object->periodicDamageTarget = c.p1;
    object->periodicDamageEnabled = 1;
    object->periodicDamageAmount = c.p3;
    object->periodicDamagePeriod = c.p2;
    // The countdown begins at a full period, so repeating id 391 while damage is running restarts
    // the wait as well as replacing the values.
    object->periodicDamageCountdown = c.p2;
}

void PlaceAtStandZone(const ActionCall& c) {
    ActionServices* services = GetActionServices();
    CGameObject* object = ResolveReference(c.self, c.p2);
    if (services == nullptr || services->standZones == nullptr || object == nullptr) {
        return;
    }
    Vec3 zone;
    // The zone is looked up by both the number p1 and the text. If it is not found the object
    // stays where it is.
    if (services->standZones->FindZone(c.p1, c.text, zone.x, zone.y, zone.z)) {
        object->PlaceAt(zone);
    }
}

void PlaceAtObject(const ActionCall& c) {
    int32_t reference = c.p2;
    if (c.p3 == 1 && action::InRandomQuest(c.self)) {
        reference = action::Quests()->FindQuest(c.self.QuestName())->destinationObjectId;
    }
    CGameObject* mover = ResolveReference(c.self, c.p1);
    const CGameObject* at = ResolveReference(c.self, reference);
    if (mover != nullptr && at != nullptr) {
        mover->PlaceAt(at->position);
        mover->ApplyMovement();
    }
}

void PlaceBetweenObjectAndHero(const ActionCall& c) {
    const CGameObject* from = action::ObjectById(c.p1);
    CGameObject* placed = action::ObjectById(c.p2);
    const CGameObject* hero = CGameObject::Player();
    if (from == nullptr || placed == nullptr || hero == nullptr) {
        return;
    }
    // The midpoint is taken in all three axes, and p3 then moves it along one of them. The size of
    // p3 selects the axis, 1 for x and 2 for y, and its sign the direction. With the object at x =
    // 0 and the hero at x = 1000, p3 = 1 gives 700 and p3 = -1 gives 300; other values leave 500.
    Vec3 point = (from->position + hero->position) * 0.5f;
    switch (c.p3) {
        case -2:
            point.y -= kMidpointShift;
            break;
        case -1:
            point.x -= kMidpointShift;
            break;
        case 1:
            point.x += kMidpointShift;
            break;
        case 2:
            point.y += kMidpointShift;
            break;
        default:
            break;
    }
    // The facing runs from object p1 towards the hero and is taken from their positions, so the
    // shift does not change it. Height is kept in the difference.
    const Vec3 facing = action::Normalised(hero->position - from->position);
    placed->PlaceAt(point);
    placed->SetOrientation(facing, kPlacementUp, 0);
}

void FaceAlongObject(const ActionCall& c) {
    CGameObject* turner = action::ObjectById(c.p1);
    const CGameObject* model = action::ObjectById(c.p2);
    if (turner != nullptr && model != nullptr) {
        // Copies the heading of the other object, so the two end up parallel rather than facing
        // each other. Where they stand plays no part.
        turner->FaceDirection(action::Horizontal(model->forward), 0);
    }
}

void PlaceAtNamedNode(const ActionCall& c) {
    CGameObject* mover = ThisOrObject(c.self, c.p1);
    const CGameObject* owner = action::ObjectById(c.p2);
    Vec3 point;
    if (mover != nullptr && owner != nullptr && NodePosition(*owner, c.text, point)) {
        mover->PlaceAt(point);
    }
}

void HeroFacesObject(const ActionCall& c) {
    CGameObject* hero = CGameObject::Player();
    const CGameObject* object = action::ObjectById(c.p1);
    if (hero != nullptr && object != nullptr) {
        // The offset goes in as it is, with its height and full length, whereas id 427 flattens
        // its offset first.
        hero->FaceDirection(object->position - hero->position, 0);
    }
}

void RotateHero(const ActionCall& c) {
    CGameObject* hero = CGameObject::Player();
    if (hero == nullptr) {
        return;
    }
    // The turn is relative to the present heading, so running the action twice turns the hero by
    // twice p1.
    hero->FaceDirection(action::RotateCounterClockwise(action::Horizontal(hero->forward), c.p1), 0);
    hero->ApplyMovement();
}

void RotateObject(const ActionCall& c) {
    CQuestService* quests = action::Quests();
    int32_t id = action::QuestLocal(c.self, c.p1, action::QuestRef::kLocal);
    // A p1 of -1 replaces the translated id with the quest's target. Without a quest service the
    // id is -1 and the lookup below decides whether anything turns.
    if (c.p1 == -1) {
        id = quests != nullptr ? quests->GetQuestTargetId(c.self.QuestName()) : -1;
    }
    CGameObject* object = action::ObjectById(id);
    if (object == nullptr) {
        return;
    }
    const Vec3 facing = action::RotateCounterClockwise(action::Horizontal(object->forward), c.p2);
    // An unset p3 of -1 is passed on as 0, the value the other turning actions here use.
    object->FaceDirection(facing, c.p3 == -1 ? 0 : c.p3);
}

void SetDestination(const ActionCall& c) {
    const CGameObject* source = ResolveReference(c.self, c.p1);
    // Id 423 gives the destination to the acting object and ignores p2; id 425 gives it to object
    // p2.
    CGameObject* object = c.id == 423 ? &c.self : ResolveReference(c.self, c.p2);
    if (source != nullptr && object != nullptr) {
        // The position is copied once. If the source moves later, the destination stays behind
        // until the action runs again.
        object->targetPoint = source->position;
    }
}

// Id 424: the velocity that brings object #p1 to object #p2 in p3 ms. A time
// of 0 gives no velocity rather than a division by zero.
void VelocityToObject(const ActionCall& c) {
    CGameObject* mover = action::ObjectById(c.p1);
    const CGameObject* goal = action::ObjectById(c.p2);
    if (mover == nullptr || goal == nullptr || mover->motion == nullptr || c.p3 == 0) {
        return;
    }
    const Vec3 offset = goal->position - mover->position;
    // Squares and sum are kept in double, since float squares of large world offsets would lose
    // digits.
    const double distance = std::sqrt(static_cast<double>(offset.x) * offset.x +
                                      static_cast<double>(offset.y) * offset.y +
                                      static_cast<double>(offset.z) * offset.z);
    // The factor 1000 turns distance per millisecond into distance per second: 500 units in p3 =
    // 2000 ms give a speed of 250.
    const double speed = distance * 1000.0 / static_cast<double>(c.p3);
    mover->motion->SetVelocity(action::Normalised(offset) * static_cast<float>(speed));
}

void DestinationAhead(const ActionCall& c) {
    const Vec3 facing = action::Horizontal(c.self.forward);
    const float distance = static_cast<float>(c.p1);
    const Vec3& at = c.self.position;
    // Only x and y move, so the destination keeps the object's own height. From (100, 100) with a
    // facing of (0, 1) and p1 = 300 it lies at (100, 400).
    c.self.targetPoint = Vec3(at.x + facing.x * distance, at.y + facing.y * distance, at.z);
}

void FaceNode(const ActionCall& c) {
    CGameObject* turner = ThisOrObject(c.self, c.p1);
    const CGameObject* owner = action::ObjectById(c.p2);
    Vec3 point;
    if (turner != nullptr && owner != nullptr && NodePosition(*owner, c.text, point)) {
        // Flattening the offset keeps the turner level even when the node hangs far above or below
        // it.
        turner->FaceDirection(action::Horizontal(point - turner->position), 0);
    }
}

// Id 433: back to the clip and rotation the object had when it was set up.
// The forward axis is the negated image of y under the recorded rotation,
// the up axis the image of z.
void RestoreInitialPose(const ActionCall& c) {
    CGameObject& self = c.self;
    // Only the clip depends on an animation component; the orientation below is restored for
    // objects without one too.
    if (self.animation != nullptr) {
        self.PlayAnimation(self.initialAnimation, c.p1 == 1, true, 0);
    }
    const float x = self.orientation.x;
    const float y = self.orientation.y;
    const float z = self.orientation.z;
    const float w = self.orientation.w;
    // The formulas assume a quaternion of length 1. The identity (0, 0, 0, 1) gives forward (0,
    // -1, 0) and up (0, 0, 1), so an unrotated object faces along negative y.
    const Vec3 forward(2 * z * w - 2 * x * y, 2 * x * x + 2 * z * z - 1, -2 * y * z - 2 * x * w);
    const Vec3 up(2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y);
    self.SetOrientation(forward, up, 0);
}

void PlaceAtRefPosition(const ActionCall& c) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* object = ResolveReference(c.self, c.p1);
    if (manager == nullptr || object == nullptr) {
        return;
    }
    const Vec3 reference = manager->GetRefPosition(&c.self, c.p2, c.p3);
    // A zero vector is taken as no position found, so the object is not sent to the origin. A
    // reference that lies exactly at the origin is skipped in the same way.
    if (reference == Vec3()) {
        return;
    }
    const Vec3 point =
        c.id == 441 ? reference : Vec3(object->position.x, object->position.y, reference.z);
    object->PlaceAt(point);
    object->ApplyMovement();
}

void PlaceAtCoordinates(const ActionCall& c) {
    // The three numeric parameters are used up by the coordinates, so the object's id travels in
    // the text. An empty text means the acting object.
    CGameObject* object = c.text.empty() ? &c.self : action::ObjectById(action::FieldInt(c.text));
    if (object != nullptr) {
        object->PlaceAt(
            Vec3(static_cast<float>(c.p1), static_cast<float>(c.p2), static_cast<float>(c.p3)));
    }
}

void SetPathNode(const ActionCall& c) {
    CGameObject* setter = ThisOrObject(c.self, c.p1);
    const CGameObject* node = action::ObjectById(c.p2);
    if (setter != nullptr && node != nullptr) {
        setter->SetCurrentNode(node->id);
    }
}

void PlaceAtPathNode(const ActionCall& c) {
    CGameObject* object = ResolveReference(c.self, c.p1);
    if (object == nullptr) {
        return;
    }
    // The linked object id is the current path node. If it names no object, nothing moves.
    if (const CGameObject* node = action::ObjectById(object->linkedObjectId)) {
        object->PlaceAt(node->position);
    }
}

// Id 608: on to the node after the current one, else to the first linked
// object of the current node (when p2 is 0), else off the path.
void NextPathNode(const ActionCall& c) {
    CGameObject* mover = ThisOrObject(c.self, c.p1);
    // An object already off the path is left alone; this action advances along a path but does not
    // start one.
    if (mover == nullptr || mover->linkedObjectId == -1) {
        return;
    }
    const CGameObject* current = action::ObjectById(mover->linkedObjectId);
    if (current != nullptr && current->GetNextPathNodeId() != -1) {
        const int32_t next = current->GetNextPathNodeId();
        // A next id that names no object takes the mover off the path at once. The linked objects
        // are tried only when the current node has no next id.
        mover->SetCurrentNode(action::ObjectById(next) != nullptr ? next : -1);
        return;
    }
    if (current != nullptr && c.p2 == 0 && current->linkedObjects != nullptr &&
        !current->linkedObjects->memberIds.empty()) {
        const int32_t first = current->linkedObjects->memberIds.front();
        // Just the first member is considered. If its id is below 1 or names no object, later
        // members are not tried and the mover leaves the path.
        if (first >= 1 && action::ObjectById(first) != nullptr) {
            mover->SetCurrentNode(first);
            return;
        }
    }
    mover->SetCurrentNode(-1);
}

void HeadForObject(const ActionCall& c) {
    const CGameObject* goal = ResolveReference(c.self, c.p1);
    if (c.self.motion == nullptr || goal == nullptr) {
        return;
    }
    c.self.motion->SetSpeed(static_cast<float>(c.p2));
    // The direction is computed once from the present positions, so the object does not follow a
    // goal that moves afterwards.
    c.self.motion->SetDirection(action::Normalised(goal->position - c.self.position));
}

// Id 408 has no effect, and 409 reads two ids it never uses; both keep
// bodies of their own so that they are not mistaken for ignored ids.
void PlacementNoEffect(const ActionCall&) {}

}  // namespace

void RegisterPlacementActions(CActionTable& table) {
    // Bodies registered for two ids tell them apart through c.id, so adding another id to such a
    // list also needs a look at the comparisons inside the body.
    table.Register(390, Carry);
    table.Register({391, 392}, PeriodicDamage);
    table.Register(395, PlaceAtStandZone);
    table.Register(404, PlaceAtObject);
    table.Register(406, PlaceBetweenObjectAndHero);
    table.Register(407, FaceAlongObject);
    table.Register(410, PlaceAtNamedNode);
    table.Register(411, HeroFacesObject);
    table.Register(412, RotateHero);
    table.Register(413, RotateObject);
    table.Register({423, 425}, SetDestination);
    table.Register(424, VelocityToObject);
    table.Register(426, DestinationAhead);
    table.Register(427, FaceNode);
    table.Register(433, RestoreInitialPose);
    table.Register({441, 442}, PlaceAtRefPosition);
    table.Register(571, PlaceAtCoordinates);
    table.Register(606, SetPathNode);
    table.Register(607, PlaceAtPathNode);
    table.Register(608, NextPathNode);
    table.Register(609, HeadForObject);
    table.Register({408, 409}, PlacementNoEffect);
}

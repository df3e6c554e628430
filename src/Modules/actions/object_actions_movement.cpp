// Node actions that move and turn objects: placement at points and scene
// nodes, scale, facing toward other objects or the hero, and the motion
// component's direction, speed, velocity, fall and id list.
#include <algorithm>
#include <string>
#include <vector>

#include "motion_component.h"
#include "object_actions.h"
#include "object_components.h"
#include "object_manager.h"

namespace {

// The up vector for PlaceAtNode and FacePlayer, which pair it with a horizontal direction so that
// the object stands upright.
const Vec3 kUp(0.0f, 0.0f, 1.0f);

void ListId(const ActionCall& c) {
    if (c.p1 >= 1 && c.self.motion != nullptr) {
        // There is no test for an id already in the list, so listing it twice stores it twice;
        // UnlistId removes all copies at once.
        c.self.motion->idList.push_back(c.p1);
    }
}

void UnlistId(const ActionCall& c) {
    if (c.self.motion == nullptr) {
        return;
    }
    std::vector<int32_t>& ids = c.self.motion->idList;
    // An id below 1 cannot have been added by ListId, so here it serves as the request to empty
    // the whole list.
    if (c.p1 < 1) {
        ids.clear();
    } else {
        std::erase(ids, c.p1);
    }
}

// Three reals of a comma list; false for any other count.
bool ReadVector(const std::string& text, Vec3& out) {
    const std::vector<std::string> fields = action::SplitList(text, ',');
    // A trailing comma adds an empty fourth field and the text is refused, while "1,,2,3" passes
    // because the double comma counts as one. On refusal out is left untouched.
    if (fields.size() != 3) {
        return false;
    }
    out = Vec3(action::FieldFloat(fields[0]), action::FieldFloat(fields[1]),
               action::FieldFloat(fields[2]));
    return true;
}

void ScaleShapes(const ActionCall& c) {
    Vec3 scale;
    if (c.self.motion != nullptr && ReadVector(c.text, scale)) {
        c.self.motion->SetShapeScale(scale);
    }
}

// The move is along a world axis and takes no account of the facing. With p1 1 and p2 -50, an
// object at (10, 200, 5) goes to (10, 150, 5); a p1 other than 0 or 1 means z.
void MoveAlongAxis(const ActionCall& c) {
    Vec3 point = c.self.position;
    const float distance = static_cast<float>(c.p2);
    if (c.p1 == 0) {
        point.x += distance;
    } else if (c.p1 == 1) {
        point.y += distance;
    } else {
        point.z += distance;
    }
    c.self.PlaceAt(point);
}

void DirectAlongFacing(const ActionCall& c) {
    if (c.self.motion != nullptr) {
        // The forward vector goes in whole, with its vertical part, whereas
        // DirectAlongPlayerFacing flattens the hero's first.
        c.self.motion->SetDirection(c.self.forward);
    }
}

// The point `distance` ahead of `from` along the hero's horizontal facing,
// at from's height.
Vec3 AheadAlongPlayerFacing(const CGameObject& player, const Vec3& from, int32_t distance) {
    // Flattening and normalising first keeps the full distance in the plane even when the hero's
    // forward vector is tilted. With a facing of (0.6, 0.8, 0) and distance 100, the point (0, 0,
    // 5) becomes (60, 80, 5).
    const Vec3 facing = action::Horizontal(player.forward);
    const float d = static_cast<float>(distance);
    return Vec3(from.x + facing.x * d, from.y + facing.y * d, from.z);
}

void TargetAheadOfPlayer(const ActionCall& c) {
    const CGameObject* player = CGameObject::Player();
    if (player == nullptr) {
        return;
    }
    // The object is not moved here. The target is measured from the hero's position, but the start
    // point below is the object's own, so both ends of the path are set together.
    c.self.targetPoint = AheadAlongPlayerFacing(*player, player->position, c.p1);
    c.self.moveStartPoint = c.self.position;
}

void DirectAlongPlayerFacing(const ActionCall& c) {
    const CGameObject* player = CGameObject::Player();
    if (player != nullptr && c.self.motion != nullptr) {
        c.self.motion->SetDirection(action::Horizontal(player->forward));
    }
}

void PlaceAtNode(const ActionCall& c) {
    CGameObject* other = action::ObjectById(c.p1);
    if (other == nullptr) {
        return;
    }
    const std::vector<std::string> names = action::SplitList(c.text, '|');
    // Reading names[0] needs no size check because SplitList returns at least one field, even for
    // an empty text.
    vertix::scene::ISceneNode* node = FindChildNodeNoCase(other->sceneNode.get(), names[0]);
    if (node == nullptr) {
        return;
    }
    const Vec3 centre = PlacedNodePosition(*node);
    Vec3 offset;
    if (names.size() == 2) {
        if (vertix::scene::ISceneNode* own = FindChildNodeNoCase(c.self.sceneNode.get(), names[1])) {
            // The offset has to be read before the object moves. With the object at (10, 0, 0),
            // its node at (12, 0, 1) and a centre of (50, 0, 5), the offset is (2, 0, 1) and the
            // object goes to (48, 0, 4), which brings its node onto the centre.
            offset = PlacedNodePosition(*own) - c.self.position;
        }
    }
    c.self.PlaceAt(centre - offset);
    // This follows PlaceAt because the facing runs from the new position toward the other object.
    c.self.SetOrientation(action::Horizontal(other->position - c.self.position), kUp, 0);
}

void SwitchMotion(const ActionCall& c) {
    const int32_t reference = action::QuestLocal(c.self, c.p1, action::QuestRef::kTarget);
    // The test for -1 comes after the quest replacement, so a -1 that is still there at this point
    // means this object.
    CGameObject* target = reference == -1 ? &c.self : ResolveReference(c.self, reference);
    if (target != nullptr && target->motion != nullptr) {
        target->motion->SetEnabled(c.p2 != 0);
    }
}

void FacePlayer(const ActionCall& c) {
    const CGameObject* player = CGameObject::Player();
    if (player == nullptr) {
        return;
    }
    Vec3 direction = action::Horizontal(player->position - c.self.position);
    // -1 stands for no extra turn, so a turn of one degree clockwise has to be given as 359.
    if (c.p1 != -1) {
        direction = action::RotateCounterClockwise(direction, c.p1);
    }
    c.self.SetOrientation(direction, kUp, 0);
}

void FaceLookAtObject(const ActionCall& c) {
    const CGameObject* target = ResolveReference(c.self, c.self.GetLookAtRef());
    if (target != nullptr) {
        c.self.FaceDirection(target->position - c.self.position, 0);
    }
}

void SetMotionSpeed(const ActionCall& c) {
    if (c.self.motion != nullptr) {
        c.self.motion->SetSpeed(static_cast<float>(c.p1));
    }
}

void SetScaleFromText(const ActionCall& c) {
    Vec3 scale;
    // SetScale marks the scale changed only when a value differs.
    if (ReadVector(c.text, scale)) {
        c.self.SetScale(scale);
    }
}

void SetFallAcceleration(const ActionCall& c) {
    CGameObject* target = ResolveReference(c.self, c.p1);
    if (target != nullptr && target->motion != nullptr) {
        target->motion->SetFallAcceleration(c.p2);
    }
}

void SetVelocityAlongFacing(const ActionCall& c) {
    if (c.self.motion != nullptr) {
        c.self.motion->SetVelocity(c.self.forward * static_cast<float>(c.p1));
    }
}

// p3 chooses the object, and the value 1 is taken for the hero before any lookup, so it cannot be
// used here as an ordinary reference.
void SetFall(const ActionCall& c) {
    CGameObject* target = c.p3 == 1 ? CGameObject::Player() : ResolveReference(c.self, c.p3);
    if (target != nullptr && target->motion != nullptr) {
        // -1 takes the level's "Gravity" defaults.
        target->motion->SetSpeedAndAcceleration(c.p1, c.p2);
    }
}

// Straight down, starting at the initial speed of this object's own
// component, with the level's acceleration and no speed limit.
void FallFromOwnSpeed(CMotionComponent& motion, const CMotionComponent& own) {
    motion.SetGravityDirection(Vec3(0.0f, 0.0f, -1.0f));
    // The cast drops the fraction, so an initial speed of 350.9 starts the fall at 350.
    motion.SetSpeedAndAcceleration(static_cast<int32_t>(own.fallSpeedInit), -1);
    motion.SetSpeedLimit(-1);
}

void ResetFall(const ActionCall& c) {
    // The cases are tested in a fixed order: p1 equal to 1 means the combat target and wins over
    // p3. It returns even when there is no target, so neither the hero nor this object is changed
    // in its place.
    if (c.p1 == 1) {
        CGameObject* target = c.self.combat != nullptr ? c.self.combat->GetTarget() : nullptr;
        if (target != nullptr && target->motion != nullptr && c.self.motion != nullptr) {
            FallFromOwnSpeed(*target->motion, *c.self.motion);
        }
        return;
    }
    if (c.p3 == 1) {
        CGameObject* player = CGameObject::Player();
        if (player != nullptr && player->motion != nullptr) {
            player->motion->ResetToDefaults();
        }
        return;
    }
    if (c.self.motion != nullptr) {
        // Both parameters are the same component here. That works because the speed is read as an
        // argument before SetSpeedAndAcceleration can overwrite it.
        FallFromOwnSpeed(*c.self.motion, *c.self.motion);
    }
}

void MoveAlongPlayerFacing(const ActionCall& c) {
    const CGameObject* player = CGameObject::Player();
    CGameObject* target = ResolveReference(c.self, c.p1);
    if (player != nullptr && target != nullptr) {
        // The hero lends only the direction; the distance is counted from the target's own
        // position.
        target->PlaceAt(AheadAlongPlayerFacing(*player, target->position, c.p2));
    }
}

void TurnToward(const ActionCall& c) {
    // The turner is either this object or a plain object id, while the target goes through
    // ResolveReference. TurnObjectToward resolves both sides that way.
    CGameObject* turner = c.p1 == -1 ? &c.self : action::ObjectById(c.p1);
    const CGameObject* target = ResolveReference(c.self, c.p2);
    if (turner != nullptr && target != nullptr) {
        turner->FaceDirection(target->position - turner->position, std::max(c.p3, 0));
    }
}

void TurnObjectToward(const ActionCall& c) {
    CGameObject* turner = ResolveReference(c.self, c.p1);
    const CGameObject* target = ResolveReference(c.self, c.p2);
    if (turner != nullptr && target != nullptr) {
        turner->TurnTowards(target);
    }
}

void PlayerLooksAt(const ActionCall& c) {
    int32_t id = c.p1;
    if (action::InRandomQuest(c.self)) {
        // The quest test around this call matters for -1, since QuestLocal itself checks for a
        // random quest only in the kLocal mode.
        id = action::QuestLocal(c.self, c.p1,
                                c.p1 == -1 ? action::QuestRef::kTarget : action::QuestRef::kLocal);
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* seen = manager != nullptr ? manager->GetObject(id) : nullptr;
    // When the lookup finds nothing, or there is no manager, the hero turns toward this object
    // instead.
    if (seen == nullptr) {
        seen = &c.self;
    }
    if (CGameObject* player = CGameObject::Player()) {
        player->FaceDirection(seen->position - player->position, 0);
    }
}

}  // namespace

// An id added here must not be listed in kNoOpIds as well, because Register asserts on an id found
// in both.
void RegisterMovementActions(CActionTable& table) {
    table.Register(20, ListId);
    table.Register(21, UnlistId);
    table.Register(28, ScaleShapes);
    table.Register(30, MoveAlongAxis);
    table.Register(32, DirectAlongFacing);
    table.Register(52, TargetAheadOfPlayer);
    table.Register(53, DirectAlongPlayerFacing);
    table.Register(54, PlaceAtNode);
    table.Register(81, SwitchMotion);
    table.Register(91, FacePlayer);
    table.Register(92, FaceLookAtObject);
    table.Register(109, SetMotionSpeed);
    table.Register(129, SetScaleFromText);
    table.Register(157, SetFallAcceleration);
    table.Register(158, SetVelocityAlongFacing);
    table.Register(160, SetFall);
    table.Register(161, ResetFall);
    table.Register(219, MoveAlongPlayerFacing);
    table.Register(311, TurnToward);
    table.Register(312, TurnObjectToward);
    table.Register(316, PlayerLooksAt);
}

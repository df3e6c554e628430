// The base object's shared operations: box and segment tests against the
// hero and other objects, carriers, small setters, effect texts, hanging a
// model on another's node, the ground snap, clips from other files and the
// after-image texts.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "animation_component.h"
#include "game_object.h"
#include "motion_component.h"
#include "object_axes.h"
#include "object_components.h"
#include "object_manager.h"
#include "object_utilities.h"
#include "param_group_set.h"
#include "sequence_component.h"
#include "vertix/collada/collada_database.h"
#include "vertix/logger.h"
#include "vertix/scene/node_walk.h"
#include "vertix/scene/playback_controller.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

using vertix::core::aabbox3df;
using vertix::core::matrix4;
using vertix::core::quaternion;
using vertix::scene::ISceneNode;

namespace {

// Height above the object's position, along world z only, at which GetFocusPoint places its point.
constexpr float kFocusPointHeight = 140.0f;
// A model hung on another's node ends no deeper than a scene file's tree
// may: the scene's walks that recurse (release, animation, drawing) were
// measured on the update thread with trees of that depth, and a chain of
// objects each hung on the one before would otherwise nest the scene 64
// levels more with every object.
constexpr int32_t kMaxHungSceneLevels = 64;

// The levels from the top of the node's tree down to it, both counted.
int32_t LevelsDownTo(const ISceneNode* node) {
    // A null node gives 0 and a node without a parent gives 1, so a child of the top node gives 2.
    int32_t levels = 0;
    for (; node != nullptr; node = node->getParent()) {
        ++levels;
    }
    return levels;
}

// The levels of the node's subtree, itself counted, walked without
// recursion.
int32_t SubtreeLevels(ISceneNode* node) {
    // The first callback runs on entering a node and the second on leaving it, so depth is the
    // level of the node being visited and deepest keeps its highest value. A node with one child
    // and one grandchild gives 3; both callbacks are needed, or siblings would add up as if
    // nested.
    int32_t depth = 0;
    int32_t deepest = 0;
    vertix::scene::detail::walkSubtree(
        node,
        [&](ISceneNode*) {
            deepest = std::max(deepest, ++depth);
            return true;
        },
        [&](ISceneNode*) { --depth; });
    return deepest;
}
// The ground snap casts down to this depth in the group and mask of every
// static and dynamic shape; over empty space the object goes to kNoGroundZ.
constexpr float kSnapDepth = -50000.0f;
constexpr int32_t kSnapGroupAndMask = 55;
constexpr float kNoGroundZ = 530.0f;
// Recorded as the node name of an effect that AttachEffects played at a point, since such an entry
// in the effect lists belongs to no node.
constexpr const char* kUnplacedNode = "_NONE_";

// Gives null both for an id the manager does not resolve and when there is no manager, so callers
// need only one test before they use the object.
CGameObject* LiveObjectById(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(id) : nullptr;
}

// The horizontal part of `v`, of unit length unless it is zero.
Vec3 PlanarUnit(const Vec3& v) {
    Vec3 flat(v.x, v.y, 0.0f);
    NormaliseAxis(flat);
    return flat;
}

}  // namespace

// Depth first, the root itself before its children and the children in their order, so of several
// nodes with the same name the first one met wins. A null root gives null, which lets
// ReleaseFromNode search a holder that has no model. The call recurses once per level of the tree.
ISceneNode* FindChildNodeNoCase(ISceneNode* root, const std::string& name) {
    if (root == nullptr) {
        return nullptr;
    }
    if (strcasecmp(root->getName(), name.c_str()) == 0) {
        return root;
    }
    for (ISceneNode* child : root->getChildren()) {
        if (ISceneNode* found = FindChildNodeNoCase(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Clips the segment against the box one axis at a time. On success entry and exit are fractions of
// the way from start to end, within 0 to 1; on failure they are left untouched. With x from -5 to
// 15, a box of 0 to 10 on x, and y and z inside throughout, entry is 5/20 = 0.25 and exit is 15/20
// = 0.75.
bool IntersectSegmentBox(const aabbox3df& box, const Vec3& start, const Vec3& end, float& entry,
                         float& exit) {
    const float s[3] = {start.x, start.y, start.z};
    const float e[3] = {end.x, end.y, end.z};
    const float lo[3] = {box.minEdge.x, box.minEdge.y, box.minEdge.z};
    const float hi[3] = {box.maxEdge.x, box.maxEdge.y, box.maxEdge.z};
    // The interval starts as the whole segment and each axis can only narrow it, so a start inside
    // the box gives entry 0 and an end inside gives exit 1.
    float first = 0.0f;
    float last = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float a = lo[axis];
        const float b = hi[axis];
        const float from = s[axis];
        const float to = e[axis];
        // Rejects a segment wholly to one side of the slab. It must come before the divisions
        // below: when from equals to, the second branch is taken and returns for a value outside
        // on either side, so whatever gets past with an end outside has a nonzero extent.
        if (from < to ? (to < a || from > b) : (from < a || to > b)) {
            return false;
        }
        // An end inside the slab pins its parameter, so a segment along the
        // slab (from == to, both inside) never divides by its zero extent.
        const bool startInside = from >= a && from <= b;
        const bool endInside = to >= a && to <= b;
        float enter = 0.0f;
        float leave = 1.0f;
        if (!startInside) {
            // The face crossed first depends on the direction: the low one when the coordinate
            // grows, the high one when it falls. Going from 15 to -5 through 0 to 10 enters at (10
            // - 15) / -20 = 0.25.
            enter = ((from < to ? a : b) - from) / (to - from);
        }
        if (!endInside) {
            leave = ((from < to ? b : a) - from) / (to - from);
        }
        first = std::max(first, enter);
        last = std::min(last, leave);
        // Crossing each slab is not enough, the crossings must overlap in time. If x is inside
        // from 0 to 0.3 and y from 0.5 to 1, first is 0.5 and last 0.3, and the segment passes the
        // box by.
        if (first > last) {
            return false;
        }
    }
    entry = first;
    exit = last;
    return true;
}

// Without a HUD, or with one that has no tips widget, the text is dropped silently.
void ShowCutsceneTip(const std::string& text) {
    IObjectHud* hud = CGameObject::Services().hud;
    IHudTipLines* tips = hud != nullptr ? hud->GetTipsWidget() : nullptr;
    if (tips == nullptr) {
        return;
    }
    tips->AddLine(-2, "CUTSCENE", text, 1000000, 0);
    tips->Skip();
}

float StoredFloatScaled(float value, float factor) {
    return value * factor;
}

float CGameObject::GetDistanceTo(const CGameObject& other) const {
    return position.getDistanceFrom(other.position);
}

// With no player the result is 0, the same as for an object standing exactly on the player, so a
// caller that has to tell these apart must check for the player itself.
float CGameObject::GetDistanceToPlayer() const {
    const CGameObject* player = Player();
    return player != nullptr ? GetDistanceTo(*player) : 0.0f;
}

// The hook runs first, so whatever it changes is already in place when the physics body and then
// the scene node are brought into line with the object.
void CGameObject::ApplyMovement() {
    OnApplyMovement();
    // The body goes where the object was put, or the next physics step
    // would carry the object back to where the body still is.
    if (motion != nullptr) {
        motion->SyncBodyTransform();
    }
    SyncSceneNode(false);
}

// More than a read: it applies the object's movement first, so that the box and transform belong
// to the current position and not to the last synced one. The box is expressed in the frame that
// transform describes, and callers take world points into it with the inverse. Without a scene
// node it returns false before touching either output.
bool CGameObject::GetBoundingBox(aabbox3df& box, matrix4& transform) {
    if (sceneNode == nullptr) {
        return false;
    }
    ApplyMovement();
    return GetCollisionBox(box, transform);
}

// The test can report a hit slightly early but does not miss one between the two boxes, because
// the hero's box grows when it is re-boxed in the object's frame. A cube of side 1 turned by 45
// degrees about z becomes about 1.41 wide in x and y.
bool CGameObject::IntersectsHero() {
    CGameObject* hero = Player();
    aabbox3df box;
    matrix4 transform;
    matrix4 inverse;
    if (hero == nullptr || !GetBoundingBox(box, transform) || !transform.getInverse(inverse)) {
        return false;
    }
    // The hero's world box is taken into the frame of the node that gave
    // the object's box, where that box is axis-aligned: the corners' box
    // there holds the hero whatever the node's rotation.
    const aabbox3df hero_box = hero->GetWorldBoundingBox();
    aabbox3df local;
    // The low three bits of the counter choose the maximum or minimum edge for x, y and z. Corner
    // 5, binary 101, takes the maximum x, the minimum y and the maximum z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 point((corner & 1) != 0 ? hero_box.maxEdge.x : hero_box.minEdge.x,
                         (corner & 2) != 0 ? hero_box.maxEdge.y : hero_box.minEdge.y,
                         (corner & 4) != 0 ? hero_box.maxEdge.z : hero_box.minEdge.z);
        const Vec3 mapped = inverse.transformVect(point);
        // The first corner replaces the default box instead of extending it, so the default box's
        // own extent never counts.
        if (corner == 0) {
            local = aabbox3df(mapped, mapped);
        } else {
            local.addInternalPoint(mapped);
        }
    }
    // The boxes overlap only if their ranges do on all three axes; ranges that merely touch count
    // as overlapping.
    return local.minEdge.x <= box.maxEdge.x && local.maxEdge.x >= box.minEdge.x &&
           local.minEdge.y <= box.maxEdge.y && local.maxEdge.y >= box.minEdge.y &&
           local.minEdge.z <= box.maxEdge.z && local.maxEdge.z >= box.minEdge.z;
}

// Tests the line the other object travelled from its previous position to its current one, so a
// fast mover that jumped right over the box in one step is still caught. The other object counts
// as a point, without its size, and this object is taken where it stands now. Ending or resting
// inside the box also counts as crossing.
bool CGameObject::IsCrossedBy(const CGameObject& other) {
    aabbox3df box;
    matrix4 transform;
    matrix4 inverse;
    if (!GetBoundingBox(box, transform) || !transform.getInverse(inverse)) {
        return false;
    }
    float enter = 0.0f;
    float exit = 0.0f;
    return IntersectSegmentBox(box, inverse.transformVect(other.previousPosition),
                               inverse.transformVect(other.position), enter, exit);
}

bool CGameObject::IsCrossedByHero() {
    const CGameObject* hero = Player();
    return hero != nullptr && IsCrossedBy(*hero);
}

Vec3 CGameObject::GetFocusPoint() const {
    return Vec3(position.x, position.y, position.z + kFocusPointHeight);
}

quaternion CGameObject::GetFacingRotation() const {
    // Up and forward made unit and, when parallel, forward nudged along x;
    // the side axis is perpendicular to both.
    Vec3 up = kDefaultUp;
    Vec3 ahead = GetPlanarHeading();
    NormaliseAxis(ahead);
    if (NearlyParallel(ahead, up)) {
        ahead.x += 0.5f;
        NormaliseAxis(ahead);
    }
    Vec3 side = up.crossProduct(ahead);
    NormaliseAxis(side);
    matrix4 m;
    // The three rows are the side axis, the heading negated and up. With this order of cross
    // product the negation is what keeps the matrix a proper rotation: for up (0,0,1) and ahead
    // (0,1,0), side is (-1,0,0), and side crossed with (0,-1,0) gives up again. Changing one sign
    // alone would make a mirror image, which no quaternion can express.
    m[0] = side.x;
    m[1] = side.y;
    m[2] = side.z;
    m[4] = -ahead.x;
    m[5] = -ahead.y;
    m[6] = -ahead.z;
    m[8] = up.x;
    m[9] = up.y;
    m[10] = up.z;
    return ::QuaternionFromMatrix(m);
}

void CGameObject::SetColor(float r, float g, float b) {
    tintColour = Vec3(r, g, b);
    tintColourSet = 1;
}

void CGameObject::SetSilhouetteStyle(uint32_t colour, float size) {
    silhouetteColour = colour;
    silhouetteSize = size;
}

// Records the fade without changing the current alpha. The speed is signed and in alpha per
// millisecond: from 1.0 to 0.25 in 500 ms it is -0.0015. A duration below 1 gives speed 0, which
// keeps the division away from zero.
void CGameObject::StartAlphaFade(int32_t durationMs, float target) {
    alphaForced = 1;
    alphaTarget = std::clamp(target, 0.0f, 1.0f);
    alphaSpeed =
        durationMs < 1 ? 0.0f : (alphaTarget - alphaCurrent) / static_cast<float>(durationMs);
}

void CGameObject::SetMarkPoint(const Vec3& point) {
    markPoint = point;
    markFlags |= 1;
}

// Creates the entry or overwrites the one of that name. The flag picks the starting value and the
// direction, and the sign of speed is ignored: with values 0 and 10 and speed -2, first set starts
// at 0 with rate 2, and first clear starts at 10 with rate -2.
void CGameObject::SetNamedValue(const std::string& name, const Vec3& point, bool first, float speed,
                                float valueA, float valueB) {
    NamedPoint& entry = namedPoints[name];
    entry.point = point;
    entry.valueA = valueA;
    entry.valueB = valueB;
    entry.current = first ? valueA : valueB;
    entry.rate = first ? std::fabs(speed) : -std::fabs(speed);
}

void CGameObject::RemoveNamedValue(const std::string& name) {
    namedPoints.erase(name);
}

// With an orientation mode below 1 the new axes apply at once; otherwise they are only stored as
// blend targets and the present orientation stays as it is. Targets are made unit length here,
// except that a zero vector is kept as zero.
void CGameObject::SetAxes(const Vec3& newForward, const Vec3& newUp) {
    if (orientationMode < 1) {
        SetOrientation(newForward, newUp, 0);
        return;
    }
    blendTargetForward = newForward;
    blendTargetUp = newUp;
    if (blendTargetForward.getLengthSQ() != 0.0f) {
        blendTargetForward.normalize();
    }
    if (blendTargetUp.getLengthSQ() != 0.0f) {
        blendTargetUp.normalize();
    }
}

// Expects a unit quaternion, since the terms of the form 1 - 2xx - 2zz hold only for length 1. A
// quarter turn about z, with z = w = 0.7071, gives forward (-1, 0, 0) and up (0, 0, 1).
void CGameObject::SetOrientationFromQuaternion(float x, float y, float z, float w, int32_t mode) {
    // The images of the y and z axes under the rotation.
    const Vec3 newForward(2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w);
    const Vec3 newUp(2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y);
    SetOrientation(newForward, newUp, mode);
}

// The height difference is dropped, so the object turns about the vertical and does not tilt
// towards a higher or lower target.
void CGameObject::TurnTowards(const CGameObject* other) {
    if (other == nullptr) {
        return;
    }
    SetOrientation(Vec3(other->position.x - position.x, other->position.y - position.y, 0.0f),
                   kDefaultUp, 0);
}

int32_t CGameObject::AddComponent(std::unique_ptr<CObjectComponent> component) {
    if (component == nullptr) {
        return 0;
    }
    // Read before the move, which leaves the pointer empty. A null component is answered with 0
    // instead of a type code.
    const int32_t type = component->GetTypeCode();
    AttachComponent(std::move(component));
    return type;
}

// Marks the object and hides it but does not destroy it. The visible flag is cleared before the
// attachment is updated, so that the update already sees a hidden object.
void CGameObject::RemoveByScript() {
    removedByScript = 1;
    flags &= ~object_flags::kVisible;
    UpdateNodeAttachment();
}

void CGameObject::ReplaceSceneNode(const std::string& modelName) {
    if (sceneNode != nullptr) {
        // The node is taken out of its parent while the object's own reference still holds it;
        // that reference is dropped only afterwards.
        sceneNode->remove();
        sceneNode.reset();
    }
    // Only the file name is filled in, so the other fields of the record have their defaults and
    // nothing of the former model's record is carried over.
    ModelRecord record;
    record.fileName = modelName;
    ApplyModelRecord(record);
    SetupModel();
    // The old node left the scene with it; a visible object's new model
    // takes its place there, or it would never be drawn.
    UpdateNodeAttachment();
}

void CGameObject::SetSkinTexture(const std::string& materialName, const std::string& textureName,
                                 const std::string& secondName) {
    SetTextureOverride(materialName, textureName, secondName);
}

// The text is an effect name followed by optional node names, separated by '|'. With
// "spark|hand|foot" the effect spark is started twice, once for each node. With attach set it is
// tied to the named nodes; otherwise it is played once at the point where each node is now.
// freeList selects both the effect family and the list that keeps the handle.
void CGameObject::AttachEffects(bool freeList, bool attach, bool loop, const std::string& text) {
    if (sceneNode == nullptr) {
        return;
    }
    const std::vector<std::string> fields = SplitDroppingEmpty(text, '|');
    if (fields.empty()) {
        return;
    }
    const std::string& effect = fields[0];
    const EffectFamily family = freeList ? EffectFamily::kVisual : EffectFamily::kModel;
    std::map<EffectHandle, EffectEntry>& list = freeList ? effects : modelEffects;
    // Plays the effect at a point; the free list keeps it unless it is a
    // one-shot already over, the node list only when it loops.
    auto playAt = [&](const Vec3& where) {
        IVisualEffectManager* manager = Services().effects;
        if (manager == nullptr) {
            return;
        }
        const EffectHandle handle = manager->Spawn(family, effect, nullptr, where, loop);
        const bool keep = freeList ? (loop || !manager->IsFinished(family, handle)) : loop;
        if (keep) {
            list[handle] = EffectEntry{kUnplacedNode, effect};
        }
    };
    auto attachAt = [&](const std::string& nodeName) {
        if (freeList) {
            AttachEffect(effect, true, nodeName, loop, Vec3());
        } else {
            AttachModelEffect(effect, true, nodeName, loop, Vec3());
        }
    };
    // With no node named, attaching uses the model's top node and playing uses the object's
    // position.
    if (fields.size() == 1) {
        if (attach) {
            attachAt(sceneNode->getName());
        } else {
            playAt(position);
        }
        return;
    }
    for (size_t i = 1; i < fields.size(); ++i) {
        if (attach) {
            attachAt(fields[i]);
            continue;
        }
        // A node the model lacks leaves the effect at the object itself.
        ISceneNode* node = FindChildNodeNoCase(sceneNode.get(), fields[i]);
        playAt(node != nullptr ? node->getSortPosition() : position);
    }
}

// Here each field is an effect name, unlike AttachEffects, where the fields after the first are
// node names.
void CGameObject::RemoveEffects(bool firstList, const std::string& text) {
    for (const std::string& name : SplitDroppingEmpty(text, '|')) {
        if (firstList) {
            RemoveEffect(name);
        } else {
            RemoveModelEffect(name);
        }
    }
}

// Puts one object's model under a node of another's, so that it follows that node. The result is 1
// on every path and does not tell whether the model was hung; the holder's hungObjectId is written
// only when it was.
int32_t CGameObject::HangOnNode(int32_t holderId, int32_t hungId, const std::string& holderNode,
                                const std::string& hungNode, float lift) {
    CGameObject* holder = LiveObjectById(holderId);
    CGameObject* hung = LiveObjectById(hungId);
    if (holder == nullptr || hung == nullptr || holder->sceneNode == nullptr ||
        hung->sceneNode == nullptr || holder == hung) {
        return 1;
    }
    // A name that is not found falls back to the top node of that model, for the holder here and
    // for the hung object below.
    ISceneNode* a = FindChildNodeNoCase(holder->sceneNode.get(), holderNode);
    if (a == nullptr) {
        a = holder->sceneNode.get();
    }
    ISceneNode* b = FindChildNodeNoCase(hung->sceneNode.get(), hungNode);
    if (b == nullptr) {
        b = hung->sceneNode.get();
    }
    ISceneNode* visual = hung->sceneNode.get();
    // Measured below the scene's root (the top of the holder's tree), before
    // anything is moved.
    const int32_t levels = LevelsDownTo(a) - 1 + SubtreeLevels(visual);
    if (levels > kMaxHungSceneLevels) {
        vertix::logf(3,
                     "Object %d hung on object %d would nest the scene %d levels deep, past %d: "
                     "it is not hung",
                     hung->id, holder->id, levels, kMaxHungSceneLevels);
        return 1;
    }
    // B comes to lie on its new parent's origin.
    matrix4 inverse;
    // With b directly under the model's top node at (0, 0, 50), the inverse moves the model by -50
    // and b lands on the parent's origin. Where b is the top node itself, or its matrix has no
    // inverse, the identity puts the model's own origin there instead.
    if (b == visual) {
        inverse = matrix4();
    } else if (!b->getRelativeMatrix().getInverse(inverse)) {
        inverse = matrix4();
    }
    visual->setRelativeMatrix(inverse);
    visual->recomputeAbsoluteTransform(false, true);
    // The lift is added to the relative position, so it runs along the z axis of the new parent,
    // which need not be vertical in the world. Zero or a negative lift is ignored.
    if (lift > 0.0f) {
        Vec3 raised = visual->getPosition();
        raised.z += lift;
        visual->setPosition(raised);
    }
    // A holder node inside the hung model would make the scene a loop.
    for (ISceneNode* up = a; up != nullptr; up = up->getParent()) {
        if (up == visual) {
            return 1;
        }
    }
    a->addChild(visual);
    // Needed a second time: the absolute transform depends on the parent, which has just changed.
    visual->recomputeAbsoluteTransform(false, true);
    holder->hungObjectId = hung->id;
    return 1;
}

// Takes the hung model off its node, returns it to the scene's root and gives its object a
// position of its own again. As with HangOnNode, 1 is returned on every path.
int32_t CGameObject::ReleaseFromNode(int32_t holderId, int32_t hungId,
                                     const std::string& holderNode, const std::string&, bool keep,
                                     float distance) {
    CGameObject* holder = LiveObjectById(holderId);
    CGameObject* hung = LiveObjectById(hungId);
    if (holder == nullptr || hung == nullptr || hung->sceneNode == nullptr) {
        return 1;
    }
    ISceneNode* visual = hung->sceneNode.get();
    // Without a node of that name the hung model is taken from wherever it
    // hangs.
    ISceneNode* node = FindChildNodeNoCase(holder->sceneNode.get(), holderNode);
    // Read before the model is detached, as an absolute matrix includes the parents. With keep set
    // and the node found, the place is the holder's node; otherwise it is where the model itself
    // is.
    const matrix4 where =
        keep && node != nullptr ? node->getAbsoluteMatrix() : visual->getAbsoluteMatrix();
    if (visual->getParent() != nullptr) {
        visual->remove();
    }
    if (ISceneNode* root = Services().sceneRoot) {
        root->addChild(visual);
    }
    // A positive distance ignores the place saved above and puts the object in front of the
    // holder, at the holder's height. With the holder at (10, 20, 5) heading along y, a distance
    // of 100 gives (10, 120, 5).
    if (distance > 0.0f) {
        const Vec3 ahead = PlanarUnit(holder->GetPlanarHeading());
        hung->SetPosition(Vec3(holder->position.x + distance * ahead.x,
                               holder->position.y + distance * ahead.y, holder->position.z));
    } else {
        hung->SetPosition(where.getTranslation());
        hung->ApplyMovement();
    }
    holder->hungObjectId = -1;
    return 1;
}

void CGameObject::SnapToGround() {
    Vec3 start = position;
    const ObjectServices& services = Services();
    // A model hung below another node is drawn where that node carries it, not at the object's
    // position, so the ray starts from the model's place. The object then also takes over that x
    // and y.
    if (sceneNode != nullptr && sceneNode->getParent() != nullptr &&
        sceneNode->getParent() != services.sceneRoot) {
        start = sceneNode->getSortPosition();
    }
    float z = kNoGroundZ;
    if (services.collision != nullptr) {
        Vec3 hit;
        Vec3 normal;
        // The object's own body is left out of the test, or the ray, which starts at the object,
        // could report it as the ground.
        if (services.collision->RayTestIgnoring(
                start, Vec3(start.x, start.y, kSnapDepth), kSnapGroupAndMask, kSnapGroupAndMask,
                hit, normal, motion != nullptr ? motion->GetCollisionObject() : nullptr, nullptr)) {
            z = hit.z;
        }
    }
    SetPosition(Vec3(start.x, start.y, z));
}

// Lends the animation component another file just long enough to initialise from it. A null clip
// initialises without starting anything. The result is the name of the current animation, or an
// empty string for an object without an animation component.
std::string CGameObject::PlayClipFromFile(const std::string& animationFile,
                                          const std::string* clip) {
    if (animation == nullptr) {
        return std::string();
    }
    // Kept as a copy, not a reference, because the next call replaces the component's name and
    // this value has to be put back later.
    const std::string own = animation->GetModelName();
    animation->SetModelName(animationFile);
    animation->Init();
    if (clip != nullptr) {
        animation->Play(*clip, false, true, 0);
    }
    // A later rebuild uses the object's own file again.
    animation->SetModelName(own);
    lastClipName = animation->GetCurrentAnimationName();
    return lastClipName;
}

// The number of fields separated by '_' selects the action. "500_2_0.5" spawns one image lasting
// 500 ms at speed 2 and alpha 0.5, and "500_2" does the same with alpha 1. "800_1.5_0.4_200"
// starts a repeat every 200 ms of images lasting 800 ms, at speed 1.5 and alpha 0.4. Any other
// count, an empty text included, stops the repeat; the forms with two or three fields leave a
// running one alone.
void CGameObject::SetAfterImage(const std::string& text) {
    const std::vector<std::string> fields = SplitDroppingEmpty(text, '_');
    // Each field as far as it holds a leading number, 0 when none.
    auto integer = [&](size_t i) {
        return static_cast<int32_t>(std::strtol(fields[i].c_str(), nullptr, 10));
    };
    auto real = [&](size_t i) { return std::strtof(fields[i].c_str(), nullptr); };
    switch (fields.size()) {
        case 4:
            StartAfterImageRepeat(integer(3), integer(0), real(2), real(1));
            break;
        case 3:
            SpawnAfterimage(integer(0), real(1), real(2));
            break;
        case 2:
            SpawnAfterimage(integer(0), real(1), 1.0f);
            break;
        default:
            afterimageTimerOn = 0;
            break;
    }
}

// Only stores the settings and restarts the interval; no image is spawned here. Mind the order:
// alpha comes before speed in this signature, while SpawnAfterimage takes speed first.
void CGameObject::StartAfterImageRepeat(int32_t intervalMs, int32_t durationMs, float alpha,
                                        float speed) {
    afterimageTimerOn = 1;
    afterimagePeriod = intervalMs;
    afterimageElapsed = 0;
    afterimageParam1 = durationMs;
    afterimageParam2 = speed;
    afterimageParam3 = alpha;
}

// The link is held on both sides, as carrierId here and as an entry with the carrier's motion
// component. The old link is undone first, so the object is not left listed with two carriers. An
// id that resolves to no object, to this object or to one without motion leaves it with no
// carrier, so -1 can be used to detach.
void CGameObject::SetCarrier(int32_t newCarrierId) {
    if (carrierId != -1) {
        CGameObject* old = LiveObjectById(carrierId);
        if (old != nullptr && old->motion != nullptr) {
            old->motion->RemoveCarried(id);
        }
        carrierId = -1;
    }
    CGameObject* carrier = LiveObjectById(newCarrierId);
    if (carrier != nullptr && carrier != this && carrier->motion != nullptr) {
        carrierId = carrier->id;
        carrier->motion->AddCarried(id);
    }
}

Vec3 CGameObject::GetTopPoint() const {
    if (motion == nullptr) {
        return position;
    }
    // Steps from the position against gravity by the body's z size. With gravity pointing along
    // (0, 0, -1), a size of 180 and the position at height 10, the point is at height 190.
    return position - motion->GetGravityDirection() * motion->size.z;
}

int32_t CGameObject::StartSequence(bool on, int32_t mode, int32_t requestedGroup) {
    if (sequencer == nullptr) {
        return 0;
    }
    return sequencer->Start(on, mode, requestedGroup);
}

// Collects into out the objects that pass every chosen test, dropping what out held before. A
// combat value of -1, an angle outside 0 to 179 and a negative radius each switch their test off.
// Mode 8 measures the distance in three dimensions and ignores heightRange; other modes measure it
// on the ground plane and add a height band unless heightRange is -1.
void CGameObject::FindObjectsAround(std::vector<CGameObject*>& out, const Vec3& centre,
                                    float angleDegrees, float heightRange, int32_t combatValue,
                                    int32_t mode, float radius) {
    constexpr int32_t kModeRadius3D = 8;
    constexpr int32_t kNoLimit = 999999;
    constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
    const CQueryCombatValue byCombatValue(combatValue);
    const CQueryHasVisual showsModel;
    const CQueryInFront inFront(centre, PlanarUnit(GetPlanarHeading()),
                                std::cos(angleDegrees * kDegreesToRadians), true);
    const CQueryHeightBand inBand(centre.z, heightRange);
    const CQueryWithinRadius3D within3D(centre, radius);
    const CQueryWithinRadius2D within2D(Vec3(centre.x, centre.y, 0.0f), radius, 0.0f);
    // Five is exactly the most that can be chosen below: combat value, model, front, height band
    // and distance. Another test needs a larger array. The pointers refer to locals of this call,
    // so they must not be kept beyond it.
    const CObjectQuery* predicates[5];
    int32_t count = 0;
    if (combatValue != -1) {
        predicates[count++] = &byCombatValue;
    }
    predicates[count++] = &showsModel;
    if (angleDegrees >= 0.0f && angleDegrees <= 179.0f) {
        predicates[count++] = &inFront;
    }
    const CObjectQuery* distance = &within3D;
    if (mode != kModeRadius3D) {
        if (heightRange != -1.0f) {
            predicates[count++] = &inBand;
        }
        distance = &within2D;
    }
    if (radius >= 0.0f) {
        predicates[count++] = distance;
    }
    out.clear();
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    if (radius >= 0.0f) {
        // Within the radius means within it on each axis too; the margin
        // covers the float rounding of the distance tests.
        const float reach = radius * 1.001f + 1.0f;
        // The reach only narrows the candidates, while the distance test among the predicates
        // still decides. For a radius of 500 it is 501.5.
        manager->FindObjectsNear(out, predicates, count, this, centre, reach, kNoLimit);
        return;
    }
    manager->FindObjects(out, predicates, count, this, kNoLimit);
}

// The whole-number arguments are converted to float exactly for small values such as -1, so the
// values that switch a test off still work after the conversion.
void CGameObject::FindObjectsInRange(std::vector<CGameObject*>& out, const Vec3& centre,
                                     float radius, int32_t arc, int32_t height, int32_t team,
                                     int32_t shape) {
    FindObjectsAround(out, centre, static_cast<float>(arc), static_cast<float>(height), -1, shape,
                      radius);
    // Applied to the finished list. Objects without a combat component have no team and are
    // dropped when one is asked for; -1 keeps everything.
    if (team != -1) {
        std::erase_if(out, [team](const CGameObject* object) {
            return object->combat == nullptr || object->combat->GetTeam() != team;
        });
    }
}

// The node argument goes both ways: a null one is replaced by the object's own model, also for the
// caller, and this happens even when the animator is null. What the node receives is a wrapper
// around the animator, tied to this object.
void CGameObject::AttachAnimator(vertix::scene::ISceneNodeAnimator* animator, ISceneNode*& node) {
    if (node == nullptr) {
        node = sceneNode.get();
    }
    if (animator == nullptr || node == nullptr) {
        return;
    }
    vertix::Ref<vertix::scene::ISceneNodeAnimator> wrapped(new CFrameSkipAnimator(animator, this));
    node->addAnimator(wrapped.get());
}

// Leaves a copy of the model behind in its present pose, with an animation of its own at the given
// speed, and notes when it expires. Nothing is spawned if there is no model or it cannot be
// cloned.
void CGameObject::SpawnAfterimage(int32_t durationMs, float speed, float alpha) {
    const ObjectServices& services = Services();
    if (sceneNode == nullptr) {
        return;
    }
    // A copy of the model where the model is; the copy's own animation is
    // made afresh below.
    SceneNodeRef copy = sceneNode->clone();
    if (copy == nullptr) {
        return;
    }
    copy->removeAnimators();
    copy->setRelativeMatrix(sceneNode->getRelativeMatrix());
    if (animation != nullptr && !animation->GetModelName().empty()) {
        vertix::collada::CColladaDatabase database(animation->GetModelName().c_str());
        vertix::Ref<vertix::scene::ISceneNodeAnimator> animator = database.constructAnimator();
        if (animator != nullptr) {
            // Never null here, so AttachAnimator puts the animator on the copy and does not fall
            // back to the object's own model.
            ISceneNode* target = copy.get();
            AttachAnimator(animator.get(), target);
            // The copy plays the same clip as the original, so the time taken from the original's
            // timeline below picks out the same pose.
            animator->setClipByName(animation->GetCurrentAnimationName().c_str());
            vertix::Ref<vertix::scene::IPlaybackController> controller = animator->getController();
            vertix::Ref<vertix::scene::IPlaybackController> own = animation->GetTimeline();
            if (controller != nullptr) {
                controller->setSpeed(speed);
                if (own != nullptr) {
                    controller->setTime(own->getTime());
                }
            }
        }
    }
    // The copy shares the original's parent because its matrix is relative; under another parent
    // it could appear elsewhere.
    if (ISceneNode* parent = sceneNode->getParent()) {
        parent->addChild(copy.get());
    }
    const int64_t now = services.virtualTimeMs != nullptr ? services.virtualTimeMs() : 0;
    // The second value is a point in virtual time, not a length: at 12000 with a duration of 500
    // the image ends at 12500. Without a clock, now is 0.
    afterimages.push_back(Afterimage{copy, now + durationMs});
    // At full alpha the materials need no change. This return has to stay after the image is
    // listed, or opaque images would have no recorded end.
    if (std::fabs(alpha - 1.0f) <= 1e-6f) {
        return;
    }
    // The nodes are gathered first and changed afterwards, so the walk over the copy is finished
    // before any material is touched.
    SceneNodeCollector faded{"ObjectAlpha", {}};
    ForEachNodeDepthFirst(copy.get(),
                          [&](ISceneNode* node) { CollectNodesWithTechnique(faded, node); });
    for (const vertix::Ref<ISceneNode>& node : faded.nodes) {
        for (uint32_t i = 0; i < node->getMaterialCount(); ++i) {
            vertix::Ref<vertix::video::CMaterial> material = node->getMaterial(i);
            const vertix::video::CMaterialRenderer* renderer =
                material != nullptr ? material->getRenderer() : nullptr;
            if (renderer == nullptr) {
                continue;
            }
            const uint16_t parameter = renderer->getParameterID("ObjectAlpha", 0);
            // 0xFFFF marks a renderer without this parameter; its material is left as it is.
            if (parameter != 0xFFFF) {
                material->setParameterCvt(parameter, 0, alpha);
            }
        }
    }
}

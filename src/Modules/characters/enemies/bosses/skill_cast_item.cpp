/*
 * A thrown or beamed item flies from its caster towards a point, lands on what it meets and hurts
 * those in range. Launch copies the record's numbers into the item and works out aim, flight time
 * and arc; Update then runs each frame in the order move, homing, facing, hits, life. UpdateHits
 * is the gate between flying and hurting: a ray or box sweep over the frame's step leads to Land,
 * and hitTimer and hitActive decide when ApplyHit strikes. Children are further items of the same
 * class, launched with the parent's hit, so they keep its attacker and target. A zero vector
 * stands for "no point" throughout.
 */
#include "bosses/skill_cast_item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bosses/boss_screen_effects.h"
#include "combat.h"
#include "enemy_objects.h"
#include "fixed_string128.h"
#include "game_random.h"
#include "motion_component.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "states/hero_state.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

// Every collision group and mask, and the static world alone.
constexpr int32_t kAllGroups = 255;
constexpr int32_t kAllMasks = 255;
constexpr int32_t kStaticGroup = 1;
constexpr int32_t kStaticMask = 2;
// The game-object flags the item changes by their numbers: 8 is given back
// to the class (the item keeps no own collision group), 16 is cleared while
// the item waits to appear.
constexpr uint32_t kFlagOwnGroup = 8;
constexpr uint32_t kFlagShown = 16;
constexpr int32_t kPushItem = 19;
constexpr int32_t kAlwaysShowsHitItem = 18;
constexpr int32_t kSpawnListOwnerType = 40027;
constexpr int32_t kPushStrengthStart = 300;
constexpr int32_t kPushStrengthHeld = 900;
constexpr int32_t kPushHoldMs = 500;
constexpr float kBeamReach = 10000.0f;
constexpr const char* kNoNode = "_NONE_";
const Vec3 kCastItemUp(0.0f, 0.0f, 1.0f);

// The comparison is exact, with no tolerance. Ray returns the zero vector for a miss, and
// targetPoint and landingPoint use it for "not set", so this test is how all of them are read.
bool IsZeroPoint(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// v turned by q.
Vec3 RotateByQuaternion(const vertix::core::quaternion& q, const Vec3& v) {
    // The conjugate is the inverse for a unit quaternion alone, so q must be normalised; otherwise
    // the result would also be scaled by q's squared length.
    const vertix::core::quaternion p(v.x, v.y, v.z, 0.0f);
    const vertix::core::quaternion r = q * p * q.getConjugate();
    return Vec3(r.x, r.y, r.z);
}

// Decides between the model and the visual effect family. The match is case-sensitive and may be
// anywhere in the name.
bool IsSceneFileEffect(const std::string& name) {
    return name.find(".bdae") != std::string::npos;
}

// The live object a hit value names; ids of 0 or below name none.
CGameObject* LookUp(int32_t objectId) {
    return objectId > 0 ? LiveObjectById(objectId) : nullptr;
}

std::string NodeName(const SceneNodeRef& node) {
    return node != nullptr ? std::string(node->getName()) : std::string(kNoNode);
}

}  // namespace

CSkillCastItem::CSkillCastItem(int32_t typeId) : CGameObject(typeId) {}

// The flying effect is removed by name from the list it was started in: 1 for models, 2 for visual
// effects. The die events go out while the item's own members still exist, and as this is a
// destructor, the virtual call inside reaches this class's OnAnimationEvent and not an override
// further down.
CSkillCastItem::~CSkillCastItem() {
    if (hasFlyingEffect) {
        if (flyingEffectList == 1) {
            RemoveModelEffect(flyingEffectName);
        } else {
            RemoveEffect(flyingEffectName);
        }
    }
    FireDieEvents();
    boxPoints.clear();
    for (SceneNodeRef* node : {&startNode, &endNode}) {
        if (*node != nullptr) {
            (*node)->remove();
            node->reset();
        }
    }
}

void CSkillCastItem::Init() {
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        // The setting is read into a local that starts at the current value, so a failed read
        // leaves passByDistance as it was.
        float distance = passByDistance;
        if (settings->GetFloat("projectile_passby_dis", FixedString128("dis"), distance,
                               FixedString128("SoundSettings"))) {
            passByDistance = distance;
        }
    }
    CGameObject::Init();
    if (motion != nullptr) {
        // The item moves itself; the motion component only carries it.
        motion->SetSpeedAndAcceleration(0, 0);
    }
    // The item hurts through its own combat component; a class without one
    // still gets one, or none of its hits could land.
    if (combat == nullptr) {
        combat = std::make_unique<CCharacterCombat>(this, nullptr);
    }
    // A target point set before Init is lost here. Launch fills an empty one from the target's
    // position, so an item launched after Init has a fixed point to fly to, while one launched
    // before it is left with none and homes on the target's node instead.
    targetPoint = Vec3();
    vertix::scene::ISceneNode* root = Services().sceneRoot;
    char name[48];
    // The null tests let Init run again without making a second pair of nodes, and the id in the
    // name keeps the nodes of several items apart.
    if (startNode == nullptr) {
        startNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(-1));
        std::snprintf(name, sizeof(name), "CI_vfx_start_%d", id);
        startNode->setName(name);
        if (root != nullptr) {
            root->addChild(startNode.get());
        }
    }
    if (endNode == nullptr) {
        endNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(-1));
        std::snprintf(name, sizeof(name), "CI_vfx_end_%d", id);
        endNode->setName(name);
        if (root != nullptr) {
            root->addChild(endNode.get());
        }
    }
}

// The attacker is looked up by id at each call and no pointer is kept, because it may be gone
// while the item still flies. Callers must test for null.
CGameObject* CSkillCastItem::GetOwner() const {
    return LookUp(hit.attackerId);
}

// Returns the hit point, or the zero vector when there is no collision world or nothing was met.
// The normal is written on a hit alone, so callers must check the point first. The item's own
// collision object is left out of the test, or the ray could end on the item itself.
Vec3 CSkillCastItem::Ray(const Vec3& from, const Vec3& to, int32_t group, int32_t mask,
                         Vec3* normal) {
    ICollisionWorld* collision = Services().collision;
    if (collision == nullptr) {
        return Vec3();
    }
    Vec3 point;
    Vec3 hitNormal;
    const void* own = motion != nullptr ? motion->GetCollisionObject() : nullptr;
    if (!collision->RayTestIgnoring(from, to, group, mask, point, hitNormal, own, nullptr)) {
        return Vec3();
    }
    if (normal != nullptr) {
        *normal = hitNormal;
    }
    return point;
}

// The cast id and the hit are stored even when the table has no such record. The item then stays
// without a record, and Update does nothing for it beyond the base class's work once any appear
// delay is over.
void CSkillCastItem::Launch(int32_t castItemId, const CHitInfo& ownerHit) {
    castId = castItemId;
    const SkillCastItemTable* table = SkillCastItemTable::Instance();
    record = table != nullptr ? table->Find(castItemId) : nullptr;
    hit = ownerHit;
    if (record == nullptr) {
        return;
    }
    // 2. The start node: one of the owner's launch nodes, drawn at random.
    CGameObject* owner = GetOwner();
    if (owner != nullptr && !record->launchNodes.empty()) {
        // A text such as "a|b" gives two names and the remainder picks index 0 or 1. Splitting a
        // non-empty text leaves at least one name, so the division is never by zero. If the drawn
        // node is not found, the item stays where it was put.
        const std::vector<std::string> names = SplitKeepingEmpty(record->launchNodes, '|');
        const std::string& name = names[static_cast<size_t>(GameRand()) % names.size()];
        bool found = false;
        const Vec3 at = CEnemy::ObjectNodePosition(*owner, name, &found);
        if (found) {
            SetPosition(at);
        }
    }

    // 3. Model and animation.
    for (const std::string& entry : SplitKeepingEmpty(record->model, '|')) {
        // An entry reads kind, dash, name: "mesh-a|anim-b" swaps in the model a and then loops b.
        // Entries without a dash are skipped, and text after a second dash is ignored.
        const std::vector<std::string> parts = SplitKeepingEmpty(entry, '-');
        if (parts.size() < 2) {
            continue;
        }
        if (parts[0] == "mesh") {
            ReplaceSceneNode(parts[1]);
        } else if (parts[0] == "anim") {
            PlayAnimation(parts[1], true, true, 0);
        }
    }

    // This follows the model step because the effect of an item that is no beam hangs on
    // sceneNode, which a mesh entry replaces.
    StartFlyingEffect();

    if (!record->graph.empty()) {
        SetScriptGraph(record->graph);
    }

    // These are copied because the item counts them down or changes them in flight, while the
    // record is the table's own entry and serves other items too.
    life = record->life;
    speed = record->speed;
    acceleration = record->acceleration;
    homingTime = record->homingTime;
    hitInterval = record->hitInterval;
    checkHits = record->checkHits;
    hitActive = record->hitActiveAtStart != 0;

    // 7. The item's own hit: the owner's, with the record's area and kind.
    hit.range = static_cast<float>(record->reach);
    hit.arc = static_cast<float>(record->coneAngle);
    hit.height = static_cast<float>(record->heightRange);
    hit.hurtDistance = static_cast<float>(record->knockback);
    hit.category = record->hitValue0;
    hit.kind = record->hitKind;
    hit.reactionCode = record->hitValue13;

    // 8. The flight towards the target point.
    if (speed > 0 || acceleration > 0) {
        faceMovement = true;
        if (IsZeroPoint(targetPoint)) {
            if (const CGameObject* target = LookUp(hit.targetId)) {
                targetPoint = target->position;
            }
        }
        const float distance = (targetPoint - position).getLength();
        if (distance > 0.0f) {
            direction = UnitOrZero(targetPoint - position);
            if (motion != nullptr) {
                motion->SetSpeed(0.0f);
            }
        }
        // The time is in seconds and half of it is kept in milliseconds, hence the factor 500: a
        // flight of 2 s gives 1000. The cap keeps the conversion within a 32-bit integer for a
        // very slow item.
        const float seconds = CastItemFlightTime(static_cast<float>(speed),
                                                 static_cast<float>(acceleration), distance);
        halfFlightTime = static_cast<int32_t>(std::min(seconds * 500.0f, 2.0e9f));
        const float half = seconds / 2.0f;
        // An item already at its target (or one that arrives at once) has
        // no half flight to bend over: it flies straight.
        if ((record->sideArc > 0 || record->upArc > 0) && half > 0.0f) {
            // The sideways speed starts at 2 * arc / half and falls to zero after half the flight,
            // which puts the peak offset at exactly the arc. With a side arc of 100 and a half of
            // 0.5 s the speed is 400 and the slowdown 800 a second, so the offset is 400 * 0.5 -
            // 800 * 0.25 / 2 = 100, and it is back at 0 after 1 s.
            const Vec3& f = direction;
            // For a level flight along (1, 0, 0) this gives side (0, -1, 0) and up (0, 0, 1). Both
            // vectors have the length of the direction's horizontal part, so a steep flight bends
            // less and a vertical one not at all; the size test below then avoids a division by
            // zero.
            const Vec3 side(f.y, -f.x, 0.0f);
            const Vec3 up(-f.z * f.x, -f.z * f.y, f.x * f.x + f.y * f.y);
            const Vec3 arc = side * (2.0f * static_cast<float>(record->sideArc) / half) +
                             up * (2.0f * static_cast<float>(record->upArc) / half);
            const float size = arc.getLength();
            lateralSpeed0 = size;
            lateralSpeed = size;
            lateralAcceleration = -size / half;
            if (size != 0.0f) {
                lateralAxis = arc / size;
            }
        }
    }

    if (!record->box.empty()) {
        const std::vector<std::string> parts = SplitKeepingEmpty(record->box, ',');
        // Sizes the text leaves out stay 0, as do those that are not numbers, since atof returns 0
        // for them.
        float size[3] = {0.0f, 0.0f, 0.0f};
        for (size_t i = 0; i < 3 && i < parts.size(); ++i) {
            size[i] = static_cast<float>(std::atof(parts[i].c_str()));
        }
        BuildBoxPoints(size[0], size[1], size[2]);
    }

    PlayHint();

    // The options go in holding the item's present values, so whatever the parser does not set
    // comes back unchanged.
    CastItemOptions options;
    options.startAxis = startAxis;
    options.endAxis = endAxis;
    options.beamLength = beamLength;
    ParseCastItemOptions(record->options, options);
    startAxis = options.startAxis;
    endAxis = options.endAxis;
    beamLength = options.beamLength;

    SetFlags(kFlagOwnGroup, false);
    if (auto* fighter = dynamic_cast<CCharacterCombat*>(combat.get())) {
        // The item fights on its attacker's side.
        fighter->team = hit.team;
    }
    // An item that never moves tests its landing from here.
    previousPosition = position;
}

// Needs exactly two parts, kind and name, so a name with a dash of its own starts nothing. A beam
// hangs its effects on the start node, which has to be moved to the item first because it is a
// child of the scene root and does not follow the item.
void CSkillCastItem::StartFlyingEffect() {
    const std::vector<std::string> parts = SplitKeepingEmpty(record->flyingEffect, '-');
    if (parts.size() != 2) {
        return;
    }
    IVisualEffectManager* effects = Services().effects;
    const bool beam = record->beam == 1;
    vertix::scene::ISceneNode* carrier = beam ? startNode.get() : sceneNode.get();
    const std::string carrierName = beam ? NodeName(startNode) : NodeName(sceneNode);
    if (beam) {
        if (startNode != nullptr) {
            startNode->setPosition(position);
        }
        // A beam shows its main effect as a loop from the launch on, which is why ApplyHit plays
        // no hit effect for beams.
        if (!record->mainEffect.empty() && effects != nullptr) {
            const bool model = IsSceneFileEffect(record->mainEffect);
            const EffectFamily family = model ? EffectFamily::kModel : EffectFamily::kVisual;
            const EffectHandle handle =
                effects->Spawn(family, record->mainEffect, startNode.get(), position, true);
            if (handle != -1) {
                (model ? modelEffects : this->effects)[handle] = {NodeName(startNode),
                                                                  record->mainEffect};
            }
        }
        if (!IsZeroPoint(targetPoint) && endNode != nullptr) {
            endNode->setPosition(targetPoint);
        }
    }
    if (parts[0] == "bdae" || parts[0] == "spark") {
        const bool model = parts[0] == "bdae";
        // Set before the spawn and whatever its outcome, so the destructor asks for the removal by
        // name even if no effect could be started.
        hasFlyingEffect = true;
        flyingEffectList = model ? 1 : 2;
        if (effects != nullptr) {
            const EffectFamily family = model ? EffectFamily::kModel : EffectFamily::kVisual;
            const EffectHandle handle = effects->Spawn(family, parts[1], carrier, position, true);
            if (handle != -1) {
                (model ? modelEffects : this->effects)[handle] = {carrierName, parts[1]};
            }
        }
    }
    flyingEffectName = parts[1];
}

void CSkillCastItem::PlayHint() {
    if (record->hintEffect.empty()) {
        return;
    }
    Vec3 point = targetPoint;
    // The ray runs from 50 above the target point to 1000 below it: for a height of 120, from 170
    // down to -880. If it meets nothing, the hint stays at the target point's own height.
    if (record->hintOnGround != 0) {
        const Vec3 ground = Ray(point + Vec3(0.0f, 0.0f, 50.0f), point - Vec3(0.0f, 0.0f, 1000.0f),
                                kAllGroups, kAllMasks, nullptr);
        if (!IsZeroPoint(ground)) {
            point = ground;
        }
        if (record->hintEffect == "grindlocke_strafe_hint") {
            point.z += 10.0f;
        }
    }
    if (IVisualEffectManager* effects = Services().effects) {
        const EffectFamily family =
            IsSceneFileEffect(record->hintEffect) ? EffectFamily::kModel : EffectFamily::kVisual;
        effects->Spawn(family, record->hintEffect, nullptr, point, false);
    }
}

// A delay of 0 or less leaves the shown flag alone. Update counts the delay down and sets the flag
// again.
void CSkillCastItem::SetAppearDelay(int32_t ms) {
    appearDelay = ms;
    if (ms >= 1) {
        SetFlags(kFlagShown, false);
    }
}

void CSkillCastItem::BuildBoxPoints(float x, float y, float z) {
    boxPoints = CastItemBoxPoints(x, y, z);
}

void CSkillCastItem::Update(int32_t dt) {
    // While the item waits, neither its flight, its hits nor its life run. The frame that ends the
    // delay returns here as well, so the flight starts one frame later.
    if (appearDelay >= 1) {
        appearDelay -= dt;
        CGameObject::Update(dt);
        if (appearDelay <= 0) {
            SetFlags(kFlagShown, true);
        }
        return;
    }
    if (record == nullptr) {
        CGameObject::Update(dt);
        return;
    }
    if (speed > 0 || acceleration >= 1) {
        bool halfEnded = false;
        if (halfFlightTime >= 1) {
            halfFlightClock += dt;
            if (halfFlightClock >= halfFlightTime) {
                // The rest of this frame runs on the time past the half.
                dt = halfFlightClock - halfFlightTime;
                halfFlightClock = 0;
                halfEnded = true;
            }
        }
        // Has to be taken before Move: the landing ray, the box sweep and the facing all work on
        // the step from this point to the new position.
        previousPosition = position;
        Move(dt);
        if (halfEnded) {
            // The first half ends at the peak of the arc and needs no change, because the steady
            // slowdown already turns the item back. The second ends on the straight line again,
            // and there the signs flip so that the next arc bends to the other side.
            const int32_t before = halfFlights;
            halfFlights += 1;
            if (before >= 1) {
                // After a whole flight time the arc starts again mirrored.
                lateralAcceleration = -lateralAcceleration;
                lateralSpeed0 = -lateralSpeed0;
                lateralSpeed = lateralSpeed0;
                halfFlights = 0;
            }
        }
    }
    CGameObject::Update(dt);
    if (speed >= 1) {
        // The new direction counts from the next frame, since Move has already run. The speed
        // grows after it: 1000 with an acceleration of 500 becomes 1010 over 20 ms. The cap keeps
        // it inside a 32-bit integer.
        UpdateHoming(dt);
        if (acceleration >= 1) {
            speed = static_cast<int32_t>(std::min(
                static_cast<double>(speed) + static_cast<double>(acceleration) * dt * 0.001,
                2.0e9));
        }
    }
    if (faceMovement) {
        const Vec3 along = UnitOrZero(position - previousPosition);
        // An item that did not move has no heading, so it keeps its last orientation instead of
        // turning towards a zero vector.
        if (!IsZeroPoint(along)) {
            const Vec3 axis = IsZeroPoint(startAxis) ? Vec3(0.0f, -1.0f, 0.0f) : startAxis;
            const vertix::core::quaternion q = RotateTowardsVector(axis, along);
            // The object's axes carry the turn, so the node sync keeps it.
            SetOrientation(RotateByQuaternion(q, Vec3(0.0f, -1.0f, 0.0f)),
                           RotateByQuaternion(q, kCastItemUp), 0);
        }
    }
    UpdateHits(dt);
    // A life that starts at 0 or less is not counted, so time does not end such an item;
    // UpdateHits instead switches its hit off after one strike.
    if (life >= 1) {
        life -= dt;
        if (life <= 0) {
            SetHeroPushPoint(0, 0, Vec3(), 1.0f);
            SetSleepTime(0);
        }
    }
    // The record's text merely switches the sound on; the sound played is the fixed one. The
    // distance is taken in hundreds of units, so a hero 350 units away counts as 3.5. When no
    // valid emitter comes back, the next frame tries again.
    if (!record->whoosh.empty() && !whooshPlayed) {
        const CGameObject* hero = Player();
        IObjectSoundManager* sound = Services().sound;
        if (hero != nullptr && sound != nullptr &&
            (hero->position - position).getLength() * 0.01f < passByDistance) {
            const SoundEmitterHandle emitter =
                sound->PlaySound(kWhooshSound, position, std::string(), 0, 0);
            if (emitter.IsValid()) {
                whooshPlayed = true;
                // The whoosh plays on where it started, to its end: the item
                // keeps no handle to move or cut it.
                whooshSound = SoundEmitterHandle();
            }
        }
    }
}

// For a beam the moving point is targetPoint: it sweeps along like a flying item while the item
// itself stays in place. Forward and sideways steps both use speed * s + acceleration * s * s / 2,
// and the sideways speed is updated after the step because the formula needs its value at the
// start.
void CSkillCastItem::Move(int32_t dt) {
    const float s = static_cast<float>(dt) * 0.001f;
    const bool beam = record->beam == 1;
    Vec3 p = beam ? targetPoint : position;
    const float forward =
        static_cast<float>(speed) * s + static_cast<float>(acceleration) * s * s / 2.0f;
    if (lateralSpeed == 0.0f && lateralAcceleration == 0.0f) {
        if (speed >= 1) {
            p += direction * forward;
        }
    } else {
        p += lateralAxis * (lateralSpeed * s + lateralAcceleration * s * s / 2.0f) +
             direction * forward;
        lateralSpeed += lateralAcceleration * s;
    }
    if (!beam) {
        SetPosition(p);
    } else {
        targetPoint = p;
        CGameObject* owner = GetOwner();
        bool found = false;
        Vec3 start;
        if (owner != nullptr && !record->launchNodes.empty()) {
            start = CEnemy::ObjectNodePosition(*owner, record->launchNodes, &found);
        }
        if (found) {
            // The swept point just gives the beam's heading. The beam is drawn on past it until
            // the ray meets something, or to the full reach, and that end becomes the new
            // targetPoint. With "colignoreobject" the static world alone can stop it.
            const Vec3 along = UnitOrZero(targetPoint - start);
            const bool staticOnly = record->options.find("colignoreobject") != std::string::npos;
            const Vec3 far = start + along * kBeamReach;
            const Vec3 end = Ray(start, far, staticOnly ? kStaticGroup : kAllGroups,
                                 staticOnly ? kStaticMask : kAllMasks, nullptr);
            targetPoint = IsZeroPoint(end) ? far : end;
            // A beam without a length at scale 1 is not stretched.
            const float length = (targetPoint - start).getLength();
            // A beam 600 long whose effect measures 200 at scale 1 gets a stretch of 3. It is
            // applied to the axes where startAxis is exactly 1, and the others keep scale 1.
            const float stretch = beamLength != 0 ? length / static_cast<float>(beamLength) : 1.0f;
            const Vec3 scaleOf(startAxis.x == 1.0f ? stretch : 1.0f,
                               startAxis.y == 1.0f ? stretch : 1.0f,
                               startAxis.z == 1.0f ? stretch : 1.0f);
            if (startNode != nullptr) {
                startNode->setPosition(start);
                startNode->setRotation(RotateTowardsVector(startAxis, along));
                startNode->setScale(scaleOf);
            }
            if (endNode != nullptr) {
                endNode->setPosition(targetPoint);
                endNode->setRotation(RotateTowardsVector(endAxis, Vec3(along.x, along.y, 0.0f)));
            }
            faceMovement = false;
        }
        p = targetPoint;
    }
    // UpdateHits runs after Move and refills hitTimer to the full interval once it has struck, so
    // the first Move after a strike finds the two equal and drops the child there.
    if (record->childMode == 3 && record->childId != 0 && hitTimer == hitInterval) {
        SpawnChild(p);
    }
}

void CSkillCastItem::UpdateHoming(int32_t dt) {
    if (record->homing == 0) {
        return;
    }
    // A time of -1 means homing without end, and 0 means it is over. The clamp keeps the two
    // apart: 10 ms left and a frame of 11 would otherwise give -1 and home for ever. The frame
    // that reaches 0 still steers.
    if (homingTime >= 1) {
        homingTime = std::max(homingTime - dt, 0);
    } else if (homingTime != -1) {
        return;
    }
    Vec3 towards;
    // A fixed target point wins over the living target, so the target's movement is followed only
    // while no point is set.
    if (!IsZeroPoint(targetPoint)) {
        towards = UnitOrZero(targetPoint - position);
    } else if (const CGameObject* target = LookUp(hit.targetId)) {
        towards = UnitOrZero(CEnemy::ObjectNodePosition(*target, "Bip001", nullptr) - position);
    }
    // Standing on the point leaves the direction as it was.
    if (!IsZeroPoint(towards)) {
        direction = towards;
    }
}

// A negative reach means a radius of a million units. The cone is measured from the middle to one
// side: 60 gives a minimum dot of 0.5 and so covers 120 degrees in all. Only player targets of
// another team that are not busy and lie within the height range are kept.
void CSkillCastItem::FindTargets(int32_t reach, int32_t heightRange, int32_t cone,
                                 std::vector<CGameObject*>& out) {
    out.clear();
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    const CQueryWithinRadius3D within(position, reach < 0 ? 1000000.0 : static_cast<double>(reach));
    const CObjectQuery* predicates[] = {&within};
    std::vector<CGameObject*> candidates;
    manager->FindObjects(candidates, predicates, 1, nullptr, 1 << 30);
    const float minimumDot = std::cos(static_cast<float>(cone) * 3.14159265f / 180.0f);
    for (CGameObject* candidate : candidates) {
        if (candidate == this || candidate->combat == nullptr) {
            continue;
        }
        const Vec3 towards = UnitOrZero(candidate->position - position);
        if (towards.dotProduct(forward) < minimumDot || candidate->combat->GetTeam() == hit.team ||
            !candidate->HasFlags(object_flags::kPlayerTarget) || candidate->combat->busy != 0 ||
            std::fabs(candidate->position.z - position.z) > static_cast<float>(heightRange)) {
            continue;
        }
        out.push_back(candidate);
    }
}

// Each box point is turned with the item and traced back over the frame's step, which finds
// obstacles the thin centre ray passes by. The first point that meets something decides, not the
// nearest hit. Without a box there is nothing to trace and the result is zero.
Vec3 CSkillCastItem::SweepBox(Vec3* normal) {
    const vertix::core::quaternion q = GetOrientationQuaternion();
    const Vec3 step = position - previousPosition;
    for (const Vec3& b : boxPoints) {
        const Vec3 c = position + RotateByQuaternion(q, b);
        const Vec3 point = Ray(c, c - step, kAllGroups, kAllMasks, normal);
        if (!IsZeroPoint(point)) {
            return point;
        }
    }
    return Vec3();
}

void CSkillCastItem::Land(const Vec3& point) {
    IObjectSoundManager* sound = Services().sound;
    if (sound != nullptr) {
        for (const std::string& name : SplitDroppingEmpty(record->landingSounds, '|')) {
            sound->PlaySound(name, position, std::string(), 0, 0);
        }
    }
    // The move comes before the search because FindTargets measures from the item's position.
    SetPosition(point);
    landingPoint = point;
    hitActive = true;
    // A landed item normally waits one interval before it strikes. If somebody is already in range
    // the timer drops to 0, and UpdateHits, which called this, strikes in the same frame.
    hitTimer = hitInterval;
    if (hitInterval > 0) {
        std::vector<CGameObject*> found;
        FindTargets(static_cast<int32_t>(hit.range), static_cast<int32_t>(hit.height),
                    static_cast<int32_t>(hit.arc), found);
        if (!found.empty()) {
            hitTimer = 0;
            checkHits = 0;
        }
    }
    if (record->endOnLanding != 0) {
        // The remaining hit time is used as the sleep time, so an item that ends on landing is
        // given the wait before its strike.
        SetSleepTime(hitTimer);
    }
    if (record->stopOnLanding != 0) {
        speed = 0;
        acceleration = 0;
        lateralSpeed = 0.0f;
        lateralAcceleration = 0.0f;
        faceMovement = false;
    }
    if (record->childMode == 2 && record->childId != 0) {
        SpawnChild(position);
    }
    // Without an interval a landing strikes once: UpdateHits reads this after ApplyHit and
    // switches the hit off. It clears the flag at its start, so it holds for the current call
    // alone.
    singleLanding = hitInterval < 1;
}

void CSkillCastItem::UpdateHits(int32_t dt) {
    singleLanding = false;
    if (hitTimer >= 1 && hitActive) {
        hitTimer -= dt;
    }
    // While checkHits is set, an active item waits for a target or for the timer, whichever comes
    // first, and an inactive one looks for a place to land.
    if (checkHits != 0) {
        if (hitActive) {
            std::vector<CGameObject*> found;
            FindTargets(static_cast<int32_t>(hit.range), static_cast<int32_t>(hit.height),
                        static_cast<int32_t>(hit.arc), found);
            if (!found.empty() || hitTimer <= 0) {
                hitTimer = 0;
                checkHits = 0;
            }
        } else {
            Vec3 normal;
            Vec3 point = Ray(previousPosition, position, kAllGroups, kAllMasks, &normal);
            if (IsZeroPoint(point)) {
                point = SweepBox(&normal);
            }
            // Surfaces facing the same way as the flight are passed over, so the item does not
            // land on one it is leaving. An item whose timeBeforeSleep is 0 no longer lands.
            if (!IsZeroPoint(point) && timeBeforeSleep != 0 &&
                normal.dotProduct(direction) <= 0.0f) {
                Land(point);
            }
        }
    }
    if (!hitActive || hitTimer >= 1) {
        return;
    }
    if (castId == kPushItem) {
        if (pushTimer < 1) {
            SetHeroPushPoint(1, 0, Vec3(), static_cast<float>(kPushStrengthStart));
            // Brings an overshoot back to 0, because the refill below asks for exactly 0. From
            // 500, frames of 16 ms end at -12; that frame refills nothing, and the next one sets 0
            // here, strikes and starts the interval again.
            pushTimer = 0;
        } else {
            // The stronger push holds for the 500 ms that follow an interval. Until that time is
            // used up hitTimer is not refilled, so the item strikes in each of these frames.
            SetHeroPushPoint(1, 0, Vec3(), static_cast<float>(kPushStrengthHeld));
            pushTimer -= dt;
        }
    }
    ApplyHit();
    if (hitInterval > 0 && pushTimer == 0) {
        hitTimer = hitInterval;
        if (castId == kPushItem) {
            pushTimer = kPushHoldMs;
        }
    }
    if (singleLanding || life < 1) {
        hitActive = false;
    }
}

// The first strike uses its own damage even if it meets nobody, as firstHit is cleared either way.
// The area hit must come before the effect and the child, since both depend on hitSomething.
void CSkillCastItem::ApplyHit() {
    hit.damage = static_cast<float>(firstHit ? record->firstDamage : record->laterDamage);
    hit.position = position;
    auto* fighter = dynamic_cast<CCharacterCombat*>(combat.get());
    hitSomething = fighter != nullptr && fighter->HitArea(hit);
    firstHit = false;
    if (record->beam != 1) {
        PlayHitEffect();
    }
    if (record->childMode == 0 && record->childId != 0 && hitSomething) {
        SpawnChild(position);
    }
}

void CSkillCastItem::PlayHitEffect() {
    IVisualEffectManager* effects = Services().effects;
    if (record->mainEffect.empty() || effects == nullptr) {
        return;
    }
    // Once the item has landed, the effect plays at the landing point even without a victim. In
    // flight it needs a victim, except for cast item 18.
    const Vec3 point = IsZeroPoint(landingPoint) ? position : landingPoint;
    if (!hitSomething && IsZeroPoint(landingPoint) && castId != kAlwaysShowsHitItem) {
        return;
    }
    if (IsSceneFileEffect(record->mainEffect)) {
        // A scene-file hit effect is placed as it is, never scaled.
        effects->Spawn(EffectFamily::kModel, record->mainEffect, nullptr, point, false);
        return;
    }
    const EffectHandle handle =
        effects->Spawn(EffectFamily::kVisual, record->mainEffect, nullptr, point, false);
    if (handle == -1) {
        return;
    }
    // Only an effect still running is remembered; one already finished has nothing left to manage.
    if (!effects->IsFinished(EffectFamily::kVisual, handle)) {
        this->effects[handle] = {kNoNode, record->mainEffect};
    }
    // The scale serves one effect and is then cleared, so later hits play at normal size unless it
    // is set again.
    if (hitEffectScale > 0.0f) {
        effects->SetScale(EffectFamily::kVisual, handle, hitEffectScale);
        hitEffectScale = 0.0f;
    }
}

// Launch comes first here, so the child's direction and flight time are worked out from where
// Launch leaves it, and it is moved to the given point afterwards.
void CSkillCastItem::SpawnChild(const Vec3& point) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (record == nullptr || record->childId < 1 || manager == nullptr) {
        return;
    }
    auto* child = dynamic_cast<CSkillCastItem*>(manager->CreateObject(kTypeId));
    if (child == nullptr) {
        return;
    }
    child->Launch(record->childId, hit);
    child->SetPosition(point);
    child->Init();
    // The child was launched elsewhere; its landing test starts here.
    child->previousPosition = point;
    if (!IsZeroPoint(direction)) {
        direction.z = 0.0f;
        child->SetOrientation(direction, kCastItemUp, 0);
    }
}

void CSkillCastItem::FireDieEvents() {
    if (record == nullptr) {
        return;
    }
    // The events take the same path as animation events, so "attackstart" and "attackend" change
    // hitActive and other names go to the base class.
    for (const std::string& event : CastItemDieEvents(record->options)) {
        OnAnimationEvent(event);
    }
}

int32_t CSkillCastItem::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                          const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 52:
            return appearDelay < 1 ? 1 : 0;
        case 55:
            return life;
        // Reading the answer clears it: a second question before the next strike gets 0.
        case 62: {
            const bool was = hitSomething;
            hitSomething = false;
            return was ? 1 : 0;
        }
        case 100:
            return speed;
        default:
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
}

void CSkillCastItem::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                   int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case 49: {
            IVisualEffectManager* effects = Services().effects;
            if (effects == nullptr) {
                return;
            }
            const Vec3 point = Ray(position, position - Vec3(0.0f, 0.0f, 50000.0f), kAllGroups,
                                   kAllMasks, nullptr);
            const bool loop = param2 == 1;
            if (param1 == 1) {
                const EffectHandle handle =
                    effects->Spawn(EffectFamily::kVisual, text, nullptr, point, loop);
                // An effect that does not loop and is already over is not recorded, since there is
                // nothing left to track.
                if (handle == -1 || (!loop && effects->IsFinished(EffectFamily::kVisual, handle))) {
                    return;
                }
                this->effects[handle] = {kNoNode, text};
            } else {
                const EffectHandle handle =
                    effects->Spawn(EffectFamily::kModel, text, nullptr, point, loop);
                if (loop && handle != -1) {
                    modelEffects[handle] = {kNoNode, text};
                }
            }
            return;
        }
        case 108:
            SpawnChildBelow(param1, param2);
            return;
        case 115:
            if (CBossScreenEffects* screen = CBossScreenEffects::GetInstance()) {
                screen->Start(kBossScreenPoison, text);
            }
            return;
        case 116:
            if (CBossScreenEffects* screen = CBossScreenEffects::GetInstance()) {
                screen->Start(kBossScreenTint, text);
            }
            return;
        case 117:
            // The graph changes the same switch as the attack animation events, so whichever comes
            // last decides.
            hitActive = param1 > 0;
            return;
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            return;
    }
}

void CSkillCastItem::SpawnChildBelow(int32_t castItemId, int32_t delayMs) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (castItemId < 0 || manager == nullptr) {
        return;
    }
    bool found = false;
    // The point comes from the bone if the model has it, then from the landing point, then from
    // the item's position. The ray meets the static world alone, so a character standing there
    // does not lift the child off the ground.
    Vec3 point = CEnemy::ObjectNodePosition(*this, "Bone001", &found);
    if (!found) {
        point = IsZeroPoint(landingPoint) ? position : landingPoint;
    }
    const Vec3 ground = Ray(point + Vec3(0.0f, 0.0f, 200.0f), point - Vec3(0.0f, 0.0f, 500.0f),
                            kStaticGroup, kStaticMask, nullptr);
    if (!IsZeroPoint(ground)) {
        point = ground;
    }
    auto* child = dynamic_cast<CSkillCastItem*>(manager->CreateObject(kTypeId));
    if (child == nullptr) {
        return;
    }
    // The child starts 50 below the point found, so ground at height 0 puts it at -50. Init runs
    // before Launch here, which gives the child its combat component before Launch sets the team
    // on it and keeps the target point Launch fills in.
    child->SetPosition(point - Vec3(0.0f, 0.0f, 50.0f));
    child->Init();
    child->ApplyMovement();
    child->Launch(castItemId, hit);
    // A missing owner gives a null keeper, and that is tested first, so the owner's type is read
    // only when there is an owner.
    if (auto* keeper = dynamic_cast<ICastItemSpawnList*>(GetOwner());
        keeper != nullptr && GetOwner()->typeId == kSpawnListOwnerType) {
        keeper->AddSpawnedCastItem(child->id);
    }
    if (!IsZeroPoint(direction)) {
        direction.z = 0.0f;
        child->SetOrientation(direction, kCastItemUp, 0);
    }
    if (delayMs > 0) {
        child->appearDelay = delayMs;
        child->SetFlags(kFlagShown, false);
    }
}

// The animation can open and close the hit window more than once; between the two events
// UpdateHits strikes as soon as hitTimer allows.
void CSkillCastItem::OnAnimationEvent(const std::string& name) {
    if (name == "attackstart") {
        hitActive = true;
    } else if (name == "attackend") {
        hitActive = false;
    } else {
        CGameObject::OnAnimationEvent(name);
    }
}

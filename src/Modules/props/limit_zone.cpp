/*
 * Watches a box-shaped zone until the hero is wholly inside, then closes it with invisible walls
 * and one optional visual. Init turns the bounding box into triangles, Update tests the hero
 * against them through IsHeroInside, and Close runs once, on the first success. Objects, sizes and
 * scene nodes come from the shared host. Zone and walls know each other only by id and look each
 * other up when needed, so either may disappear first.
 */
#include "limit_zone.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "object_services.h"
#include "vertix/core/quaternion.h"

namespace {

// Borrowed and shared by zones and walls. Without it no zone closes, since IsHeroInside answers
// false.
ILimitZoneHost* sZoneHost = nullptr;

// v' = v + 2w(q × v) + 2 q × (q × v).
Vec3 Turn(const vertix::core::quaternion& q, const Vec3& v) {
    // Holds for a unit quaternion. With z and w both 0.7071, (1, 0, 0) gains (0, 1, 0) from the
    // first term and (-1, 0, 0) from the second, which gives (0, 1, 0).
    const Vec3 axis(q.x, q.y, q.z);
    const Vec3 t = axis.crossProduct(v);
    return v + 2.0f * q.w * t + 2.0f * axis.crossProduct(t);
}

// A flat box passes, as equal edges are allowed; an inverted one does not.
bool IsUsable(const vertix::core::aabbox3df& box) {
    return box.minEdge.x <= box.maxEdge.x && box.minEdge.y <= box.maxEdge.y &&
           box.minEdge.z <= box.maxEdge.z;
}

// The visual's scale on one axis; a base size of 0 leaves the axis
// unscaled instead of making it infinite.
float VisualScale(float zoneScale, float baseSize) {
    return baseSize != 0.0f ? zoneScale / baseSize : 1.0f;
}

}  // namespace

void SetLimitZoneHost(ILimitZoneHost* host) {
    sZoneHost = host;
}

ILimitZoneHost* GetLimitZoneHost() {
    return sZoneHost;
}

// Treats the line as endless both ways, so the caller must limit the hit to its own stretch. The
// hit is written before the edge tests and means something only when the answer is true.
bool IntersectLineTriangle(const Vec3& origin, const Vec3& direction, const Vec3& a,
                           const Vec3& b, const Vec3& c, Vec3& hit) {
    Vec3 n = (b - a).crossProduct(c - a);
    // Corners on one line or at one spot have no face normal to divide by.
    if (n.getLengthSQ() == 0.0f) {
        return false;
    }
    n.normalize();
    const float facing = n.dotProduct(direction);
    if (std::fabs(facing) <= 1e-6f) {
        return false;
    }
    // The share of the direction's length at which the plane is met: from z 0 with a direction of
    // z 10, a plane at z 5 gives 0.5.
    const float t = n.dotProduct(a - origin) / facing;
    hit = origin + t * direction;
    // On the inner side of every edge, or on one: the three edge normals
    // agree in sign with the face normal.
    const Vec3 corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const Vec3& from = corners[i];
        const Vec3& to = corners[(i + 1) % 3];
        if ((to - from).crossProduct(hit - from).dotProduct(n) < 0.0f) {
            return false;
        }
    }
    return true;
}

CLimitZone::CLimitZone(int32_t typeId) : CGameObject(typeId) {
    // Starts inverted, so IsUsable refuses the box until a real one is measured.
    worldBox.minEdge = Vec3(FLT_MAX, FLT_MAX, FLT_MAX);
    worldBox.maxEdge = Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

CLimitZone::~CLimitZone() {
    // The walls go with the zone: the object manager removes each at its
    // next pass, so none is deleted here while the manager may list it.
    if (sZoneHost != nullptr) {
        for (int32_t wallId : wallIds) {
            if (CGameObject* wall = sZoneHost->FindObject(wallId)) {
                wall->SetLifetime(0);
            }
        }
    }
    wallIds.clear();
    triangles.clear();
    if (visualNode != nullptr && visualNode->getParent() != nullptr) {
        visualNode->remove();
    }
    visualNode = nullptr;
}

void CLimitZone::Init() {
    CGameObject::Init();
    worldBox = GetWorldBoundingBox();
    // Cleared first, so that a second Init replaces the triangles instead of adding twelve more.
    triangles.clear();
    if (!IsUsable(worldBox)) {
        centre = Vec3();
        return;
    }
    // From here on the corners are relative to the zone's position, as are the centre and the
    // hero's point in IsHeroInside.
    Vec3 m = worldBox.minEdge - position;
    Vec3 M = worldBox.maxEdge - position;
    if (sceneNode != nullptr) {
        m = Vec3(m.x * scale.x, m.y * scale.y, m.z * scale.z);
        M = Vec3(M.x * scale.x, M.y * scale.y, M.z * scale.z);
    }
    centre = 0.5f * (m + M);
    const vertix::core::quaternion q = GetOrientationQuaternion();
    const Vec3 corners[8] = {
        Turn(q, Vec3(m.x, m.y, m.z)), Turn(q, Vec3(m.x, m.y, M.z)), Turn(q, Vec3(M.x, m.y, M.z)),
        Turn(q, Vec3(M.x, m.y, m.z)), Turn(q, Vec3(M.x, M.y, m.z)), Turn(q, Vec3(M.x, M.y, M.z)),
        Turn(q, Vec3(m.x, M.y, M.z)), Turn(q, Vec3(m.x, M.y, m.z))};
    // Two triangles for each of the six faces, as indices into the corners above: the first two
    // cover the low x side. Their winding may differ, because IntersectLineTriangle compares each
    // edge with that triangle's own normal.
    static constexpr int kFaces[12][3] = {{0, 1, 6}, {0, 6, 7}, {0, 1, 2}, {0, 2, 3},
                                          {0, 3, 4}, {0, 4, 7}, {2, 3, 4}, {2, 4, 5},
                                          {4, 5, 6}, {4, 6, 7}, {1, 2, 5}, {1, 5, 6}};
    for (const auto& face : kFaces) {
        triangles.push_back({corners[face[0]], corners[face[1]], corners[face[2]]});
    }
}

void CLimitZone::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    CGameObject::Update(dt);
    // Closing is final: a second Close would create another set of walls on top of the first.
    if (!closed) {
        closed = IsHeroInside();
        if (closed) {
            Close();
        }
    }
}

bool CLimitZone::IsHeroInside() {
    CGameObject* hero = Player();
    float size = 0.0f;
    if (hero == nullptr || sZoneHost == nullptr || !sZoneHost->MotionSize(*hero, size)) {
        return false;
    }
    Vec3 u = hero->position - position;
    u.normalize();
    // Pushes the hero's position outwards by its size, so that the body and not just its middle
    // has to be inside.
    const Vec3 far = hero->position + size * u - position;
    // An unusable box left no triangles, and the hero then counts as inside wherever it stands.
    if (triangles.empty()) {
        return true;
    }
    const Vec3 direction = far - centre;
    const float reach = direction.getLengthSQ();
    for (const Triangle& t : triangles) {
        Vec3 hit;
        // The two distances keep only hits between the centre and the far point. With a wall at x
        // 10 and the centre at 0, a far point at 9 is inside (100 exceeds 81), while one at 10.5
        // has crossed. The opposite wall at -10 passes the first test but fails the second (420.25
        // against 110.25).
        if (IntersectLineTriangle(centre, direction, t[0], t[1], t[2], hit) &&
            hit.getDistanceFromSQ(centre) <= reach && hit.getDistanceFromSQ(far) <= reach) {
            crossingPoint = hit;
            return false;
        }
    }
    return true;
}

void CLimitZone::Close() {
    if (sZoneHost == nullptr) {
        return;
    }
    for (int32_t j = 0; j < kWallCount; ++j) {
        CGameObject* object = sZoneHost->CreateObject(kWallTypeId);
        // A wall that cannot be created is skipped and the others still go up, so the list of ids
        // may be shorter than the wall count.
        if (object == nullptr) {
            continue;
        }
        if (auto* wall = dynamic_cast<CLimitZoneWall*>(object)) {
            wall->ownerId = id;
        }
        const vertix::core::aabbox3df box = GetWorldBoundingBox();
        const Vec3 half = 0.5f * (box.maxEdge - box.minEdge);
        const Vec3 h(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z));
        const Vec3& mn = box.minEdge;
        const Vec3& mx = box.maxEdge;
        Vec3 point;
        // Each point is the middle of a face: a box from (0, 0, 0) to (10, 20, 4) gives (0, 10, 2)
        // for wall 0 and (5, 10, 4) for the top. No wall is placed on the bottom face.
        switch (j) {
            case 0: point = Vec3(mn.x, mn.y + h.y, mn.z + h.z); break;
            case 1: point = Vec3(mn.x + h.x, mn.y, mn.z + h.z); break;
            case 2: point = Vec3(mx.x, mx.y - h.y, mx.z - h.z); break;
            case 3: point = Vec3(mx.x - h.x, mx.y, mx.z - h.z); break;
            default: point = Vec3(mn.x + h.x, mn.y + h.y, mx.z); break;
        }
        // The zones are laid out axis-aligned: the world box already holds
        // the zone's turn, so the point is used as it is.
        object->PlaceAt(point);
        Vec3 dir = position - point;
        Vec3 wallUp(0.0f, 0.0f, 1.0f);
        if (j < 4) {
            // Dropping the height keeps the side walls upright when the zone's position is not
            // level with the wall's middle.
            dir.z = 0.0f;
            dir.normalize();
        } else {
            dir.normalize();
            // The top wall faces down or nearly so, where the world's up axis would lie along its
            // direction; its up axis is built from the zone's right instead.
            wallUp = dir.crossProduct(right);
            wallUp.normalize();
        }
        object->SetAxes(dir, wallUp);
        // The first axis is the wall's width, so walls across x span the zone's y. A zone scale of
        // (10, 20, 4) gives (20, 1, 4) for wall 0, (10, 1, 4) for wall 1 and (10, 1, 20) for the
        // top.
        Vec3 wallScale(scale.y, 1.0f, scale.z);
        if (j == 1 || j == 3) {
            wallScale = Vec3(scale.x, 1.0f, scale.z);
        } else if (j == 4) {
            wallScale = Vec3(scale.x, 1.0f, scale.y);
        }
        object->SetScale(wallScale);
        sZoneHost->ScaleShapes(*object, wallScale);
        // The qualified call runs the base Init even if the wall's class overrides it, and comes
        // after the place, axes and scale are set.
        object->CGameObject::Init();
        if (object->sceneNode != nullptr) {
            object->sceneNode->setVisible(false);
        }
        wallIds.push_back(object->id);
    }
    // One visual for the zone: every wall would show the same one at the
    // same place and scale.
    if (!visualName.empty()) {
        ShowVisual(*sZoneHost);
    }
}

void CLimitZone::ShowVisual(ILimitZoneHost& host) {
    // The text may stand anywhere in the name. Such a name starts an effect under an empty node;
    // any other is loaded as a model.
    if (visualName.find("vfx_") != std::string::npos) {
        if (visualNode == nullptr) {
            char name[32];
            std::snprintf(name, sizeof(name), "limitzone_%d", id);
            visualNode = host.CreateEmptyNode(name);
        }
        if (visualNode == nullptr) {
            return;
        }
        if (IVisualEffectManager* effectManager = Services().effects) {
            const EffectHandle handle = effectManager->Spawn(
                EffectFamily::kModel, visualName, visualNode.get(), position, true);
            // A handle of -1 is not recorded, yet the node is still placed and attached below.
            if (handle != -1) {
                modelEffects[handle] = EffectEntry{visualNode->getName(), visualName};
            }
        }
    } else {
        visualNode = host.CreateModelNode(visualName);
        if (visualNode == nullptr) {
            return;
        }
    }
    visualNode->setPosition(position);
    visualNode->setScale(Vec3(VisualScale(scale.x, visualBaseSize.x),
                              VisualScale(scale.y, visualBaseSize.y),
                              VisualScale(scale.z, visualBaseSize.z)));
    // A node that already has a parent stays where it is.
    if (visualNode->getParent() == nullptr && Services().sceneRoot != nullptr) {
        Services().sceneRoot->addChild(visualNode.get());
    }
}

CLimitZoneWall::CLimitZoneWall(int32_t typeId) : CGameObject(typeId) {}

void CLimitZoneWall::Update(int32_t dt) {
    CGameObject* owner = sZoneHost != nullptr ? sZoneHost->FindObject(ownerId) : nullptr;
    // A wall pauses while its zone is inactive, but goes on updating once the zone can no longer
    // be found.
    if (active != 0 && (owner == nullptr || owner->active != 0)) {
        CGameObject::Update(dt);
    }
}

/*
 * Pairs anchor markers when a level is set up, puts a launch point beside each pair, and then
 * answers the point's graph. PlaceLaunchPoints creates the points and PlaceBetween positions them;
 * afterwards conditions 481 and 482 and action 679 reach the hero's state through the one host set
 * by SetLaunchPointHost. Without a host both conditions answer 0 and the action does nothing.
 */
#include "launch_point.h"

#include <cmath>
#include <cstdlib>

#include "graph_instance.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

// Borrowed and shared by all launch points: nothing here deletes it, so its owner sets null before
// destroying it.
ILaunchPointHost* gLaunchHost = nullptr;

constexpr float kReachHeight = 300.0f;
constexpr float kReachAcrossSq = 40000.0f;
constexpr float kSideDistance = 500.0f;
constexpr float kGroundDepth = 2000.0f;
constexpr float kNoGroundDrop = 65.0f;
constexpr int32_t kGroundFilter = 55;
constexpr int32_t kMaxAnchors = 999999;
// The single-precision cosine of 90 degrees, as the side turn has always
// used it.
constexpr float kCos90 = 6.123234e-17f;

}  // namespace

void SetLaunchPointHost(ILaunchPointHost* host) {
    gLaunchHost = host;
}

CLaunchPoint::CLaunchPoint(int32_t typeId) : CGameObject(typeId) {}

CLaunchPoint::~CLaunchPoint() = default;

bool CLaunchPoint::IsHeroInReach() const {
    const CGameObject* hero = Player();
    if (hero == nullptr || gLaunchHost == nullptr) {
        return false;
    }
    const int32_t type = gLaunchHost->HeroStateNodeType();
    // Only node types 13 to 16 pass, so the -1 of a hero without a state is refused here too.
    if (type < 13 || type > 16) {
        return false;
    }
    // Height and ground distance are tested apart, which makes the reach a cylinder: a hero 250
    // above and 190 across is in reach (36,100 against 40,000).
    if (std::fabs(hero->position.z - position.z) > kReachHeight) {
        return false;
    }
    const float dx = hero->position.x - position.x;
    const float dy = hero->position.y - position.y;
    return dx * dx + dy * dy <= kReachAcrossSq;
}

int32_t CLaunchPoint::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                        const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 481:
            return IsHeroInReach() ? 1 : 0;
        case 482:
            return gLaunchHost != nullptr && gLaunchHost->OwnsSkill(kLaunchSkill) ? 1 : 0;
        default:
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
}

void CLaunchPoint::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                 int32_t param2, int32_t param3, const std::string& text) {
    if (actionId == 679) {
        if (gLaunchHost != nullptr) {
            gLaunchHost->ReadyLaunch(id);
        }
        return;
    }
    CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
}

void CLaunchPoint::PlaceBetween(const Vec3& a, const Vec3& b) {
    anchorA = a;
    anchorB = b;
    midpoint = (a + b) * 0.5f;
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Anchors straight above each other have no direction on the ground. The side offset then
    // stays zero and the point keeps the midpoint's x and y.
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    }
    // A quarter turn of the line's direction. Anchors at x 400 and -400 give the direction (1, 0),
    // turned to (0, 1), so the point lands at y 500; with the anchors swapped it lands at y -500.
    const float sx = dx * kCos90 - dy;
    const float sy = dy * kCos90 + dx;
    Vec3 p(midpoint.x + kSideDistance * sx, midpoint.y + kSideDistance * sy, midpoint.z);
    const Vec3 below(p.x, p.y, midpoint.z - kGroundDepth);
    Vec3 hit;
    Vec3 normal;
    ICollisionWorld* collision = Services().collision;
    const CGameObject* hero = Player();
    // The hero's own collision object is handed to the ray test to be ignored, so that a hero
    // standing there is not taken for the ground.
    const void* heroHandle = hero != nullptr && hero->motion != nullptr
                                 ? hero->motion->GetCollisionObject()
                                 : nullptr;
    if (collision != nullptr && collision->RayTestIgnoring(p, below, kGroundFilter, kGroundFilter,
                                                           hit, normal, heroHandle, nullptr)) {
        p.z = hit.z;
    } else {
        p.z = midpoint.z - kNoGroundDrop;
    }
    SetPosition(p);
}

int32_t PlaceLaunchPoints(CGameObjectManager& manager) {
    std::vector<CGameObject*> anchors;
    const CQueryTypeId anchorType(CLaunchPoint::kAnchorTypeId);
    const CObjectQuery* predicates[] = {&anchorType};
    manager.FindObjects(anchors, predicates, 1, nullptr, kMaxAnchors);
    for (CGameObject* anchor : anchors) {
        anchor->SetSleepTime(0);
    }
    int32_t placed = 0;
    for (size_t i = 0; i < anchors.size(); ++i) {
        for (size_t j = i + 1; j < anchors.size(); ++j) {
            // Takes the first later anchor in list order that is near enough, not the nearest one.
            // Three anchors all close together give two points, first with second and second with
            // third; a pair exactly 1000 apart gives none.
            if ((anchors[j]->position - anchors[i]->position).getLengthSQ() <
                CLaunchPoint::kPairDistanceSq) {
                if (auto* point =
                        dynamic_cast<CLaunchPoint*>(manager.CreateObject(CLaunchPoint::kTypeId))) {
                    point->PlaceBetween(anchors[i]->position, anchors[j]->position);
                    ++placed;
                }
                // Leaves the inner loop even when no point could be created, so this anchor is not
                // tried with another partner.
                break;
            }
        }
    }
    return placed;
}

/*
 * Runs the vehicle traffic around the player and answers the city manager's geometric queries for
 * it. TrafficUpdate turns the shared TrafficView into height, tilt, density and blend, then
 * removes vehicles, then spawns. Both passes take their radii from RingRadii and scale them per
 * point with GetViewWeights, which reads the density and blend back from the registered traffic
 * manager. A vehicle has to be taken from the pool and added to the city's active list on
 * spawning, and leave both that list and this manager's own on removal.
 */
#include "traffic_manager.h"

#include <algorithm>
#include <cmath>

#include "city_manager.h"
#include "object_manager.h"
#include "object_services.h"
#include "road_graph.h"
#include "traffic_spawn_table.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The player's speed (squared, units per second) between which the density
// rises from 0.6 to 0.9.
constexpr float kSlowSquared = 10000.0f;
constexpr float kFastSquared = 1000000.0f;
// Heights between which the view takes over the density.
constexpr float kLowHeight = 200.0f;
// Must equal kHighHeight minus kLowHeight, or the height ramp would jump at its upper end.
constexpr float kHeightSpan = 9800.0f;
constexpr float kHighHeight = 10000.0f;
constexpr float kMinTilt = 0.7f;
// Above this speed vehicles spawn along the edge whatever side the player
// is on.
constexpr float kFastPlayer = 800.0f;

// Shared by the city queries and the traffic manager, so one update sees one consistent player and
// camera.
TrafficView gTrafficView;

float horizontalLength(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float squaredDistance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

Vec3 unitOr(const Vec3& v, const Vec3& fallback) {
    const double length =
        std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                  static_cast<double>(v.z) * v.z);
    // A zero vector has no direction; dividing by its length would give NaN.
    if (length <= 0.0) {
        return fallback;
    }
    return Vec3(static_cast<float>(v.x / length), static_cast<float>(v.y / length),
                static_cast<float>(v.z / length));
}

}  // namespace

TrafficView& CurrentTrafficView() {
    return gTrafficView;
}

vertix::scene::ICameraSceneNode* ActiveSceneCamera() {
    vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot;
    vertix::scene::CSceneManager* manager = root != nullptr ? root->getSceneManager() : nullptr;
    return manager != nullptr ? manager->getActiveCamera() : nullptr;
}

// --- City manager queries of the spawner ---

void CCityManager::GetViewWeights(const Vec3& point, float& a, float& b) const {
    // Yields factors for the ring radii at this point: a scales the outer radius, b the inner one.
    // Both depend on c, the cosine between the view direction and the direction to the point, so
    // the ring reaches further ahead than behind.
    const TrafficView& view = gTrafficView;
    Vec3 v;
    Vec3 q;
    if (view.hasCamera) {
        v = unitOr(view.cameraTarget - view.cameraPosition, Vec3());
        q = point - view.cameraPosition;
    } else {
        v = view.playerForward;
        q = point - view.playerPosition;
    }
    // A point at the eye itself counts as straight ahead (the direction to
    // it would be 0/0).
    float c = 1.0f;
    const double length =
        std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                  static_cast<double>(q.z) * q.z);
    if (length > 0.0) {
        c = static_cast<float>((q.x * v.x + q.y * v.y + q.z * v.z) / length);
        c = std::clamp(c, -1.0f, 1.0f);
    }
    float blend = 1.0f;
    float density = 1.0f;
    if (mTrafficManager != nullptr) {
        blend = mTrafficManager->viewBlend;
        density = mTrafficManager->density;
    }
    // Blend 0 gives 1 in every direction; blend 1 falls from 1 straight ahead to 0 directly
    // behind. With blend 0.6, a point at the side (c = 0) gets 0.5 * 0.6 + 0.4 = 0.7.
    a = (0.5f * c + 0.5f) * blend + (1.0f - blend);
    // b is also an input: a negative value on entry says the caller needs only a, as in
    // RemovalPass. Callers wanting both must therefore initialise it to zero or more.
    if (b < 0.0f) {
        return;
    }
    float u = 1.0f;
    if (density != 1.0f) {
        const float w = std::min(density, 1.0f);
        const float h = (std::max(density, 1.0f) - w) / 2.0f;
        // Maps c linearly between density and 1. For density 0.6, w is 0.6 and h is 0.2, so u is 1
        // straight ahead and 0.6 directly behind.
        u = (density < 1.0f ? c : -c) * h + h + w;
    }
    b = a * u;
}

void CCityManager::CollectSpawnCandidates(std::vector<RoadVertex*>& out, const Vec3& centre,
                                          int32_t mask, float inner, float outer) const {
    const float outerSquared = outer * outer;
    const float innerSquared = inner * inner;
    for (const auto& vertex : mVertices) {
        if (vertex->roadNode == nullptr || (vertex->kindMask & mask) == 0) {
            continue;
        }
        const float d2 = squaredDistance(vertex->position, centre);
        // A cheap rejection before the weights are computed. Because a does not exceed 1 for a
        // blend from 0 to 1, nothing this far out could pass the ring test below.
        if (d2 > 2.0f * outerSquared) {
            continue;
        }
        float a = 0.0f;
        float b = 0.0f;
        GetViewWeights(vertex->position, a, b);
        // Both bounds are strict, so zero radii, which RingRadii returns without a spawn table,
        // yield no candidates.
        if (innerSquared * b * b < d2 && d2 < outerSquared * a * a) {
            out.push_back(vertex.get());
        }
    }
}

// Splits the leg's vehicles by the sign of their offset along the direction from `from` to `to`
// and keeps the closest on each side. A vehicle exactly at the point has a product of 0 and counts
// as behind. A side without vehicles stays null.
void CCityManager::FindNearestVehiclesOnEdge(ITrafficVehicle*& ahead, ITrafficVehicle*& behind,
                                             const RoadVertex* from, const RoadVertex* to,
                                             const Vec3& point) const {
    ahead = nullptr;
    behind = nullptr;
    if (from == nullptr || to == nullptr) {
        return;
    }
    const Vec3 along = to->position - from->position;
    float aheadD2 = 0.0f;
    float behindD2 = 0.0f;
    for (ITrafficVehicle* vehicle : mActiveVehicles) {
        if (!vehicle->IsOnLeg(from, to)) {
            continue;
        }
        const Vec3 offset = vehicle->TrafficPosition() - point;
        const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        if (offset.x * along.x + offset.y * along.y + offset.z * along.z > 0.0f) {
            if (ahead == nullptr || d2 < aheadD2) {
                ahead = vehicle;
                aheadD2 = d2;
            }
        } else if (behind == nullptr || d2 < behindD2) {
            behind = vehicle;
            behindD2 = d2;
        }
    }
}

bool CCityManager::IsEdgeOccupiedNear(const RoadVertex* from, const RoadVertex* to,
                                      const Vec3& point, float radius) const {
    for (ITrafficVehicle* vehicle : mActiveVehicles) {
        if (vehicle->IsOnLeg(from, to) &&
            squaredDistance(vehicle->TrafficPosition(), point) < radius * radius) {
            return true;
        }
    }
    return false;
}

// --- Traffic manager ---

CTrafficManager::CTrafficManager(int32_t typeId) : CGameObject(typeId) {}

CTrafficManager::~CTrafficManager() {
    // Its cars go back to the pool: no traffic manager would ever remove
    // them from the streets otherwise.
    if (CCityManager::HasInstance()) {
        // Both calls need the city instance, hence the check; the vehicles go first, while this
        // manager is still registered.
        RemoveAllVehicles();
        CCityManager::GetInstance().ClearTrafficManager(this);
    }
}

void CTrafficManager::CopySettingsRecord(const std::array<int32_t, 4>& ids) {
    if (!settingsRecord.has_value()) {
        settingsRecord = ids;
    }
}

void CTrafficManager::Activate() {
    CGameObject::Activate();
    city = &CCityManager::GetInstance();
    vehiclesOn = 1;
    pedestriansOn = 1;
    // The base activation may leave the object inactive; then it is not registered with the city,
    // although its settings are still resolved.
    if (active != 0) {
        city->SetTrafficManager(this);
    }
    ResolveSettings();
}

// Rebuilds the key-to-object map from the stored ids, key 1 from index 0. An id that finds no
// object leaves its key absent, so lookups must allow for missing entries.
void CTrafficManager::ResolveSettings() {
    settingsObjects.clear();
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (!settingsRecord.has_value() || manager == nullptr) {
        return;
    }
    for (int32_t key = 1; key <= 4; ++key) {
        if (CGameObject* object =
                manager->GetObject((*settingsRecord)[static_cast<size_t>(key - 1)])) {
            settingsObjects[key] = object;
        }
    }
}

// Null when the key is absent or names an object of another type. The callers take null as no
// vehicle traffic: zero radii, zero budget, no vehicle passes.
CTrafficSpawnTable* CTrafficManager::SpawnTable() const {
    const auto it = settingsObjects.find(kSpawnTableKey);
    return it != settingsObjects.end() ? dynamic_cast<CTrafficSpawnTable*>(it->second) : nullptr;
}

// Zero means leave unchanged, not switch off; Disable follows the same convention.
void CTrafficManager::Enable(int32_t vehicles, int32_t pedestrians) {
    if (vehicles != 0) {
        vehiclesOn = 1;
    }
    if (pedestrians != 0) {
        pedestriansOn = 1;
    }
}

// Any nonzero value stops spawning, while 2 also clears what is already there. After a 1, existing
// vehicles stay until RemovalPass or another removal takes them.
void CTrafficManager::Disable(int32_t vehicles, int32_t pedestrians) {
    if (vehicles != 0) {
        vehiclesOn = 0;
        if (vehicles == 2) {
            RemoveAllVehicles();
        }
    }
    if (pedestrians != 0) {
        pedestriansOn = 0;
        if (pedestrians == 2) {
            CCityManager::GetInstance().Pedestrians().RemoveAll();
        }
    }
}

void CTrafficManager::ResetTraffic() {
    RemoveAllVehicles();
    CCityManager::GetInstance().Pedestrians().RemoveAll();
}

void CTrafficManager::RemoveAllVehicles() {
    CCityManager& manager = CCityManager::GetInstance();
    // Vehicles leave the city's active list before the pool receives them, so the active list does
    // not keep pointing at released vehicles.
    for (ITrafficVehicle* vehicle : vehicles) {
        manager.RemoveActiveVehicle(vehicle);
    }
    manager.Pool().ReleaseAll(vehicles);
}

// Erasing invalidates the iterator, so the vehicle pointer is read first, and loops calling this
// must fetch the next iterator beforehand.
void CTrafficManager::removeVehicle(std::list<ITrafficVehicle*>::iterator it) {
    CCityManager& manager = CCityManager::GetInstance();
    ITrafficVehicle* vehicle = *it;
    vehicles.erase(it);
    manager.RemoveActiveVehicle(vehicle);
    manager.Pool().Release(vehicle);
}

void CTrafficManager::RemoveBlockedVehicles() {
    for (auto it = vehicles.begin(); it != vehicles.end();) {
        auto next = std::next(it);
        if ((*it)->IsCurrentLegClosed()) {
            removeVehicle(it);
        }
        it = next;
    }
}

// The order matters: RingRadii needs this frame's height and tilt, GetViewWeights needs the
// density and blend from UpdateDensity, and removing before spawning frees budget for the new
// vehicle.
void CTrafficManager::TrafficUpdate() {
    const TrafficView& view = gTrafficView;
    height = std::fabs(view.playerPosition.z);
    cameraTilt = 1.0f;
    if (view.hasCamera) {
        const Vec3 dir = unitOr(view.cameraTarget - view.cameraPosition, Vec3(0.0f, 1.0f, 0.0f));
        // The horizontal part of a unit vector is 1 for a level view and 0 for one straight down.
        // A camera sitting on its target uses the level fallback and gets 1.
        cameraTilt = horizontalLength(dir);
    }
    // Takes the signed z, unlike height above: a player below zero widens the ring but gets no
    // height share in the density.
    UpdateDensity(view.playerSpeed, view.playerPosition.z);
    RemovalPass();
    SpawnPass();
}

void CTrafficManager::UpdateDensity(float speed, float z) {
    const float s2 = speed * speed;
    float d = 0.6f;
    if (s2 > kFastSquared) {
        d = 0.9f;
    } else if (s2 >= kSlowSquared) {
        // Linear in the squared speed, not the speed: at 500 units per second, 0.6 + 240000 * 0.3
        // / 990000 gives about 0.67.
        d = 0.6f + (s2 - kSlowSquared) * (0.9f - 0.6f) / (kFastSquared - kSlowSquared);
    }
    float a = 0.0f;
    float b = 0.0f;
    if (z > kHighHeight) {
        a = 1.0f;
        b = 0.9f;
    } else if (z >= kLowHeight) {
        a = (z - kLowHeight) / kHeightSpan;
        b = (z - kLowHeight) * 0.9f / kHeightSpan;
    }
    // Fades from the speed value to the height value. At z = 5100, a is 0.5 and b is 0.45, so a
    // slow player gets 0.6 * 0.5 + 0.5 * 0.45 = 0.525.
    const float f = std::min(d * (1.0f - a) + a * b, 1.0f);
    float r = 0.0f;
    if (f > 0.9f) {
        r = f;
    } else if (f != 0.0f) {
        // Bends lower values down yet meets the branch above at 0.9, where 0.225 + 0.675 is again
        // 0.9. An f of 0.6 becomes 0.15 + 0.3 = 0.45.
        r = 0.25f * f + (f / 0.9f) * (0.75f * f);
    }
    speedFactor = d;
    heightFactor = b;
    density = std::clamp(r, 0.1f, 1.0f);
    // The blend keeps the unbent value; only density takes the curve and the clamp.
    viewBlend = f;
}

void CTrafficManager::RingRadii(float& inner, float& outer) const {
    inner = 0.0f;
    outer = 0.0f;
    const CTrafficSpawnTable* table = SpawnTable();
    if (table == nullptr) {
        return;
    }
    // viewAngle is a full angle in degrees, so pi / 360 yields half of it in radians. At 90
    // degrees, height 1000 and tilt 1, e is 1000. It is added to both radii, so the ring moves
    // outward without changing its width. The tilt floor keeps a steep downward view from
    // shrinking e to nothing.
    const float e =
        static_cast<float>(std::tan(static_cast<double>(table->viewAngle) * kPi / 360.0)) * height *
        std::max(cameraTilt, kMinTilt);
    inner = table->nearRadius + e;
    outer = table->farRadius + e;
}

// Runs whether or not spawning is enabled, so vehicles left after Disable still get cleared with
// distance. Pedestrians have their pass even without a spawn table.
void CTrafficManager::RemovalPass() {
    if (SpawnTable() != nullptr) {
        float inner = 0.0f;
        float removal = 0.0f;
        RingRadii(inner, removal);
        const Vec3 player = gTrafficView.playerPosition;
        CCityManager& manager = CCityManager::GetInstance();
        for (auto it = vehicles.begin(); it != vehicles.end();) {
            auto next = std::next(it);
            const Vec3 at = (*it)->TrafficPosition();
            float a = 0.0f;
            float b = -1.0f;
            manager.GetViewWeights(at, a, b);
            // Distance is measured from the player, but a comes from the camera's direction when
            // there is one. With blend 0.6, a vehicle directly behind the view has a = 0.4 and
            // goes at 40 percent of the radius. Spawning uses the same outer bound, so a vehicle
            // is not created where this test would remove it under the same view.
            if (squaredDistance(at, player) > removal * removal * a * a ||
                (*it)->IsCurrentLegClosed()) {
                removeVehicle(it);
            }
            it = next;
        }
    }
    CCityManager::GetInstance().Pedestrians().RemovalPass();
}

int32_t CTrafficManager::CurrentBudget() const {
    const CTrafficSpawnTable* table = SpawnTable();
    if (table == nullptr) {
        return 0;
    }
    const int32_t budget = table->vehicleBudget;
    if (!CCityManager::GetInstance().DynamicCount()) {
        return budget;
    }
    // Faster or higher players see more road at once.
    const double bySpeed = std::fabs(static_cast<double>(gTrafficView.playerSpeed)) / 300.0;
    const double byHeight = static_cast<double>(height) * 0.001;
    // Truncates and clamps before the cast, so a huge speed or height cannot overflow the integer.
    // Each extra is at most the budget itself: a budget of 10 at speed 900 and height 2500 gives
    // 10 + 3 + 2 = 15, and never more than 30.
    const auto bounded = [budget](double value) {
        return static_cast<int32_t>(
            std::clamp(std::trunc(value), 0.0, static_cast<double>(std::max(budget, 0))));
    };
    return budget + bounded(bySpeed) + bounded(byHeight);
}

RoadVertex* CTrafficManager::PickSpawnVertex() {
    float inner = 0.0f;
    float outer = 0.0f;
    RingRadii(inner, outer);
    std::vector<RoadVertex*> candidates;
    CCityManager::GetInstance().CollectSpawnCandidates(candidates, gTrafficView.playerPosition,
                                                       kVehicleMask, inner, outer);
    // Also keeps RandomBelow from being asked for an index into an empty list.
    if (candidates.empty()) {
        return nullptr;
    }
    return candidates[static_cast<size_t>(RandomBelow(static_cast<int32_t>(candidates.size())))];
}

bool CTrafficManager::PickSpawnPoint(RoadVertex* from, float spacing, RoadVertex*& to,
                                     Vec3& point) {
    // A spacing of zero would never let the stepping loop below reach the edge's end; the negated
    // comparison rejects NaN too.
    if (from == nullptr || from->roadNode == nullptr || !(spacing > 0.0f)) {
        return false;
    }
    float inner = 0.0f;
    float outer = 0.0f;
    RingRadii(inner, outer);
    CCityManager& manager = CCityManager::GetInstance();
    const Vec3 player = gTrafficView.playerPosition;
    struct Edge {
        RoadVertex* to;
        std::vector<Vec3> points;
    };
    std::vector<Edge> edges;
    for (RoadVertex* next : from->neighbours) {
        if (next == nullptr || (next->kindMask & kVehicleMask) == 0 || next->roadNode == nullptr ||
            from->roadNode->blockedNeighbours.count(next->roadNode) != 0) {
            continue;
        }
        const Vec3 edge = next->position - from->position;
        const float length = static_cast<float>(edge.getLength());
        // Two vertices at the same place give no direction and would divide by zero.
        if (!(length > 0.0f)) {
            continue;
        }
        const Vec3 unit = edge * (1.0f / length);
        Edge kept{next, {}};
        // Starts at 1 and stops short of the length, so no point falls on a vertex. An edge of
        // 3000 with spacing 950 is tried at 950, 1900 and 2850.
        for (int32_t k = 1; static_cast<float>(k) * spacing < length; ++k) {
            const Vec3 at = from->position + unit * (static_cast<float>(k) * spacing);
            float a = 0.0f;
            float b = 0.0f;
            manager.GetViewWeights(at, a, b);
            const float d2 = squaredDistance(at, player);
            if (inner * inner * b * b < d2 && d2 < outer * outer * a * a &&
                !manager.IsEdgeOccupiedNear(from, next, at, spacing)) {
                kept.points.push_back(at);
            }
        }
        // Only edges with a usable point are kept, so the second draw below has something to
        // choose from.
        if (!kept.points.empty()) {
            edges.push_back(std::move(kept));
        }
    }
    if (edges.empty()) {
        return false;
    }
    // Draws the edge first and then a point on it, so a long edge gains no advantage from having
    // more points.
    const Edge& edge = edges[static_cast<size_t>(RandomBelow(static_cast<int32_t>(edges.size())))];
    to = edge.to;
    point = edge.points[static_cast<size_t>(RandomBelow(static_cast<int32_t>(edge.points.size())))];
    return true;
}

bool CTrafficManager::SpawnVehicle(RoadVertex* from, RoadVertex* to, const Vec3& point) {
    CCityManager& manager = CCityManager::GetInstance();
    // The pool is handed this manager's list; nothing here adds the vehicle to it separately.
    ITrafficVehicle* vehicle = manager.Pool().Acquire(CCityManager::kPooledVehicleType, &vehicles);
    if (vehicle == nullptr) {
        return false;
    }
    ITrafficVehicle* ahead = nullptr;
    ITrafficVehicle* behind = nullptr;
    manager.FindNearestVehiclesOnEdge(ahead, behind, from, to, point);
    float speed = 0.0f;
    if (ahead != nullptr && behind != nullptr) {
        // The new vehicle joins at the pace of its neighbours: 600 ahead and 400 behind give 500.
        // With one neighbour it copies that speed, and on an empty leg it starts at 0.
        speed = (ahead->TrafficSpeed() + behind->TrafficSpeed()) * 0.5f;
    } else if (ahead != nullptr) {
        speed = ahead->TrafficSpeed();
    } else if (behind != nullptr) {
        speed = behind->TrafficSpeed();
    }
    // A refused route does not cancel the spawn: the vehicle is put at the point, becomes active
    // and counts as spawned.
    if (!vehicle->AssignRoute(from, to, point, speed)) {
        vehicle->TrafficObject().SetPosition(point);
    }
    manager.AddActiveVehicle(vehicle);
    return true;
}

// Adds at most one vehicle per call, so a gap in the budget fills over several updates. A failed
// pick simply leaves the attempt to the next one.
void CTrafficManager::SpawnPass() {
    CCityManager& manager = CCityManager::GetInstance();
    if (vehiclesOn != 0 && SpawnTable() != nullptr &&
        static_cast<int64_t>(vehicles.size()) < CurrentBudget()) {
        RoadVertex* from = PickSpawnVertex();
        if (from != nullptr) {
            const float spacing = 1000.0f - static_cast<float>(RandomBelow(100));
            RoadVertex* to = nullptr;
            Vec3 point;
            if (PickSpawnPoint(from, spacing, to, point)) {
                Vec3 dir = to->position - from->position;
                dir.z = 0.0f;
                dir = unitOr(dir, Vec3());
                const Vec3 toPlayer = gTrafficView.playerPosition - point;
                // True when travel along the edge leads towards the player's side. Height is
                // ignored, and a vertical edge has a zero direction, which counts as ahead.
                const bool ahead = toPlayer.x * dir.x + toPlayer.y * dir.y >= 0.0f;
                if (gTrafficView.playerSpeed > kFastPlayer || ahead) {
                    SpawnVehicle(from, to, point);
                } else if (from->roadNode != nullptr && to->roadNode != nullptr &&
                           to->HasNeighbour(from) &&
                           to->roadNode->blockedNeighbours.count(from->roadNode) == 0 &&
                           !manager.IsEdgeOccupiedNear(to, from, point, spacing)) {
                    SpawnVehicle(to, from, point);
                }
            }
        }
    }
    if (pedestriansOn != 0) {
        manager.Pedestrians().SpawnPass();
    }
}

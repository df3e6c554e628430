/*
 * Drives a traffic car along a sliding window of four route steps. AssignRoute fills the window
 * and lays path points between lane points; AdvanceRoute later shifts the window by one step and
 * appends the next leg. The shift is triggered by WalkPath when the steering's look-ahead nears
 * the end of the path, so planning runs ahead of the car. UpdateDriving moves progress along the
 * path, then derives steering, stop code, road height and the brake or accelerate flag for the
 * motion part. Crossings are registered as step 3 is chosen and must be given back through
 * ReleaseJunctions.
 */
#include "vehicle_driving.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "city_manager.h"
#include "road_graph.h"
#include "vehicle_motion.h"
#include "vehicle_police.h"

namespace {

Vec3 Ground(const Vec3& v) {
    return Vec3(v.x, v.y, 0.0f);
}

// Unit vector, or the vector itself when it has no length.
Vec3 UnitOr(const Vec3& v) {
    Vec3 u = v;
    if (u.getLengthSQ() > 0.0f) {
        u.normalize();
    }
    return u;
}

int32_t LaneClamp(int32_t lane, int32_t lanes) {
    // Lane 2 on a road of two lanes becomes 1. With no lanes the result is -1, which
    // ComputeStepPoint reads as the last lane point.
    return lane >= lanes ? lanes - 1 : lane;
}

// Projection parameter of p on the ground segment a -> b; 0 for a segment of
// no length.
float ProjectGround(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab = Ground(b - a);
    const float len2 = ab.getLengthSQ();
    if (len2 <= 0.0f) {
        return 0.0f;
    }
    // The result is deliberately not clamped: below 0 lies before a, above 1 beyond b, and
    // UpdateProgress relies on the latter to see that a segment is finished.
    return Ground(p - a).dotProduct(ab) / len2;
}

// The light state the road node's crossing shows its arm, -1 when the arm
// has no light.
int32_t LightStateOf(const CRoadNode& node) {
    for (const CRoadCrossing* crossing : node.crossings) {
        // The order must match lightIds: entries 0 and 1 are the arms of axis A and share phaseA,
        // entries 2 and 3 those of axis B with phaseB.
        const std::array<const CRoadNode*, 4> arms = {crossing->axisA[0], crossing->axisA[1],
                                                      crossing->axisB[0], crossing->axisB[1]};
        for (size_t i = 0; i < arms.size(); ++i) {
            if (arms[i] == &node && crossing->lightIds[i] >= 0) {
                return i < 2 ? crossing->phaseA : crossing->phaseB;
            }
        }
    }
    return -1;
}

}  // namespace

int32_t VertexLaneCount(const RoadVertex* vertex) {
    return vertex != nullptr && vertex->roadNode != nullptr ? DirectionLanes(*vertex->roadNode) : 0;
}

// An index outside the window and an empty step both give null, so callers need just one test.
RoadVertex* CVehicleDriver::StepVertex(int32_t k) const {
    if (k < 0 || k >= 4) {
        return nullptr;
    }
    // Every route-graph node the driver is given is a vertex of the city's
    // road graph.
    return static_cast<RoadVertex*>(const_cast<CRouteNode*>(route[static_cast<size_t>(k)].node));
}

void CVehicleDriver::clearStep(RouteStep& step) {
    step = RouteStep();
    // A kind of -1 lies outside the turns 1 to 3 for which chooseStep3 registers the car at a
    // crossing.
    step.kind = -1;
}

void CVehicleDriver::Setup(const VehicleDriverSettings& record) {
    settings = record;
    // The record's own count is overridden because the path layout and the leg arithmetic are
    // built on kSegments.
    settings.segmentCount = kSegments;
}

void CVehicleDriver::OnActivate() {
    if (CVehiclePolicePart* policePart = vehicle->GetPolicePart()) {
        policePart->SetState(1);
    }
}

void CVehicleDriver::Reset() {
    const CVehicleMotion* motion = vehicle->GetMotionPart();
    heading = motion != nullptr ? motion->Forward() : Vec3(0.0f, 1.0f, 0.0f);
    steering = 0.0f;
    previousSteering = 0.0f;
    stopCode = 0;
    mode = kIdle;
    currentStep = -1;
    progress = -1;
    onFirstLeg = false;
    twoLegs = false;
    for (RouteStep& step : route) {
        // Clearing a step drops its junction link without unregistering the car. A car that may
        // still be registered must go through ReleaseJunctions(true) first, as Despawn does.
        clearStep(step);
    }
    // Fallback half sizes for a car without a scene node or with a flat box. Otherwise the box
    // supplies them, x as width and y as length.
    halfWidth = 100.0f;
    halfLength = 270.0f;
    if (vehicle->sceneNode != nullptr) {
        const Vec3 size = vehicle->sceneNode->getBoundingBox().getExtent();
        if (size.x > 0.0f && size.y > 0.0f) {
            halfWidth = size.x * 0.5f;
            halfLength = size.y * 0.5f;
        }
    }
    vehicleAhead = nullptr;
    gap = static_cast<float>(RandomBelow(50));
}

bool CVehicleDriver::IsOnLeg(const RoadVertex* a, const RoadVertex* b) const {
    return currentStep > 0 && PreviousVertex() == a && CurrentVertex() == b;
}

bool CVehicleDriver::IsCurrentLegClosed() const {
    const RoadVertex* previous = PreviousVertex();
    const RoadVertex* current = CurrentVertex();
    if (previous == nullptr || current == nullptr || previous->roadNode == nullptr ||
        current->roadNode == nullptr) {
        return false;
    }
    // The closure is looked up at the road node being left, so it holds for this direction of
    // travel; a leg with an unknown end counts as open.
    return previous->roadNode->blockedNeighbours.count(current->roadNode) != 0;
}

void CVehicleDriver::ReleaseJunctions(bool all) {
    // Without all, only steps up to the current one are released, so the car stays registered at
    // crossings still ahead. With currentStep at -1 nothing is released.
    const int32_t last = all ? 3 : currentStep;
    for (int32_t k = 0; k <= last && k < 4; ++k) {
        RouteStep& step = route[static_cast<size_t>(k)];
        if (step.junctionLink == nullptr) {
            continue;
        }
        const auto* link = static_cast<const RoadVertex*>(step.junctionLink);
        if (link->junction != nullptr) {
            link->junction->UnregisterVehicle(vehicle);
        }
        // Clearing the link keeps a later call from unregistering the same step twice.
        step.junctionLink = nullptr;
    }
}

// Picks the step after v for a car coming from u. When no road is found the step stays empty; the
// next AdvanceRoute moves that gap to step 2 and starts the car stopping.
void CVehicleDriver::chooseStep3(RoadVertex* v, RoadVertex* u, int32_t lane) {
    RouteStep& step = route[3];
    clearStep(step);
    if (v == nullptr) {
        return;
    }
    RouteChoice choice;
    RoadVertex* next = v->ChooseNext(u, 1, lane, &choice);
    if (next == nullptr) {
        // The first attempt may have written into the choice, so it is reset before the second.
        choice = RouteChoice();
        next = v->ChooseNext(u, 2, lane, &choice);
    }
    if (next == nullptr) {
        return;
    }
    step.node = next;
    // The turn and the junction are taken over only if the choice describes the vertex actually
    // returned; otherwise the step carries no turn and registers nowhere.
    step.kind = choice.vertex == next ? choice.turn : -1;
    step.junctionLink = choice.vertex == next ? choice.junction : nullptr;
    step.lane = LaneClamp(lane, VertexLaneCount(next));
    // Needs the step's node and lane, and step 2 as the vertex before it, so it comes after they
    // are set.
    ComputeStepPoint(3);
    if (step.kind >= 1 && step.kind <= 3 && step.junctionLink != nullptr) {
        const auto* link = static_cast<const RoadVertex*>(step.junctionLink);
        if (link->junction != nullptr) {
            link->junction->RegisterVehicle(vehicle, &step);
        }
    }
}

void CVehicleDriver::ComputeStepPoint(int32_t k) {
    if (k < 1 || k > 3) {
        return;
    }
    RouteStep& step = route[static_cast<size_t>(k)];
    RoadVertex* current = StepVertex(k);
    const RoadVertex* previous = StepVertex(k - 1);
    if (current == nullptr || current->roadNode == nullptr) {
        return;
    }
    Vec3 reference;
    // The reference point tells GetLanePoints from which side the car arrives. It is the previous
    // vertex when the two are direct neighbours, otherwise the junction vertex between them.
    if (previous != nullptr && previous->HasNeighbour(current)) {
        reference = previous->position;
    } else if (previous != nullptr) {
        const RoadVertex* via = nullptr;
        const size_t links =
            previous->roadNode != nullptr ? previous->roadNode->crossings.size() : 0;
        if (previous->IsJunction() || links == 1) {
            via = previous->FindJunctionNeighbour(nullptr);
        } else if (links >= 2) {
            // A road with crossings at both ends has more than one junction neighbour, so the one
            // that also touches the current vertex is searched for.
            for (const RoadVertex* n : previous->neighbours) {
                if (n != nullptr && n->IsJunction() && n->HasNeighbour(current)) {
                    via = n;
                    break;
                }
            }
        }
        if (via != nullptr) {
            reference = via->position;
        }
    }
    std::vector<Vec3> points;
    Vec3 direction;
    const CRoadNode& road = *current->roadNode;
    current->GetLanePoints(current->position, reference, road.laneCount, points, direction,
                           road.laneWidth);
    step.lateral = direction;
    const auto count = static_cast<int64_t>(points.size());
    // Negative lanes count from the end: lane -1 of three points is index 2. The clamp below then
    // brings lane 5 of three to 2 as well.
    int64_t index = step.lane < 0 ? count + step.lane : step.lane;
    // Has to come before the clamp, whose upper bound would be -1 for an empty list.
    if (count == 0) {
        step.lanePoint = current->position;
        return;
    }
    index = std::clamp<int64_t>(index, 0, count - 1);
    step.lanePoint = points[static_cast<size_t>(index)];
}

// Entry i is the length from point i to point i + 1, so the segment ending at point k is found at
// k - 1. WalkPath divides by these values, so they must be refreshed after each change to the
// path.
void CVehicleDriver::RecomputeSegmentLengths() {
    const int32_t n = SegmentTotal();
    for (int32_t i = 0; i < kMaxPoints; ++i) {
        segmentLengths[static_cast<size_t>(i)] =
            i < n ? (path[static_cast<size_t>(i + 1)] - path[static_cast<size_t>(i)]).getLength()
                  : 0.0f;
    }
}

// Places the car on the leg between two vertices. The leg occupies steps 1 and 2, leaving step 0
// empty and step 3 for the road beyond. Null vertices or a missing motion part leave everything as
// it was.
void CVehicleDriver::AssignRoute(RoadVertex* from, RoadVertex* to, const Vec3& at, float speed) {
    CVehicleMotion* motion = vehicle->GetMotionPart();
    if (from == nullptr || to == nullptr || motion == nullptr) {
        return;
    }
    const int32_t a = RandomBelow(VertexLaneCount(from));
    clearStep(route[0]);
    clearStep(route[1]);
    clearStep(route[2]);
    route[1].node = from;
    route[1].lane = a;
    route[1].kind = kTurnAlongRoad;
    route[2].node = to;
    route[2].lane = LaneClamp(a, VertexLaneCount(to));
    route[2].kind = kTurnAlongRoad;
    currentStep = 2;
    onFirstLeg = false;
    chooseStep3(to, from, route[2].lane);

    Vec3 reference;
    if (from->HasNeighbour(to)) {
        reference = to->position;
    } else if (const RoadVertex* via = from->FindJunctionNeighbour(nullptr)) {
        reference = via->position;
    }
    if (from->roadNode != nullptr) {
        std::vector<Vec3> points;
        Vec3 direction;
        // The point ahead goes first and the car's own vertex second, the reverse of
        // ComputeStepPoint, because step 1 has no vertex behind it to take the direction from.
        from->GetLanePoints(reference, from->position, from->roadNode->laneCount, points, direction,
                            from->roadNode->laneWidth);
        route[1].lateral = direction;
        route[1].lanePoint = points.empty() ? from->position
                                            : points[static_cast<size_t>(std::clamp<int64_t>(
                                                  a, 0, static_cast<int64_t>(points.size()) - 1))];
    } else {
        route[1].lanePoint = from->position;
    }
    ComputeStepPoint(2);
    if (StepVertex(3) != nullptr) {
        ComputeStepPoint(3);
    }

    const Vec3 p1 = route[1].lanePoint;
    const Vec3 p2 = route[2].lanePoint;
    for (int32_t i = 0; i < kSegments; ++i) {
        path[static_cast<size_t>(i)] = p1 + (p2 - p1) * (static_cast<float>(i) / kSegments);
    }
    path[kSegments] = p2;
    twoLegs = false;
    RecomputeSegmentLengths();

    // The offset from the vertex is carried over to the lane: with from at (100, 0, 0), at (100,
    // 30, 0) and a lane point of (105, 0, 0), the car starts at (105, 30, 0).
    const Vec3 start = p1 + (at - from->position);
    const int32_t old = progress;
    int32_t lower = 0;
    FindNearestPathPoint(start, lower, progress);
    // A start on the last segment leaves too little path to look ahead on, so the next leg is
    // appended at once.
    if (progress >= SegmentTotal() - 1) {
        AdvanceRoute(nullptr);
        twoLegs = true;
    }
    if (old >= 0 && progress > old && progress % kSegments == 1) {
        ReleaseJunctions(false);
    }

    Vec3 h;
    if (progress >= 1 && progress < kMaxPoints) {
        h = UnitOr(
            Ground(path[static_cast<size_t>(progress)] - path[static_cast<size_t>(progress - 1)]));
    }
    // Yaw 0 faces +y, hence the swapped arguments and the sign: a heading of (1, 0) gives -90
    // degrees.
    motion->SetPose(start, Vec3(0.0f, 0.0f, std::atan2(-h.x, h.y)), true);
    vehicle->SetPosition(start);
    motion->speed = speed;
    speedLimit = motion->settings.topSpeed;
    // An advance that ran out of road leaves step 2 empty while currentStep is still 2, so the car
    // begins stopping instead of driving.
    if (StepVertex(2) == nullptr && currentStep == 2) {
        mode = kStopping;
    } else {
        mode = kDriving;
        if (CVehiclePolicePart* policePart = vehicle->GetPolicePart()) {
            policePart->SetState(1);
        }
    }
    // A pass of zero length, run here because the height and tilt below read roadHeight and
    // heading, which UpdateDriving works out.
    Update(0);
    motion->position.z = roadHeight + 2.0f;
    const vertix::core::quaternion q = CVehicleMotion::EulerQuaternion(motion->angles);
    vehicle->SetOrientationFromQuaternion(q.x, q.y, q.z, q.w, 0);
    vehicle->SetPosition(motion->position);
    // Only slopes steeper than about 3.4 degrees tilt the body; the planar direction is kept and
    // just the climb is added.
    if (std::fabs(heading.z) > 0.06f) {
        Vec3 along = vehicle->GetPlanarHeading();
        along.z = heading.z;
        vehicle->SetOrientation(along, Vec3(0.0f, 0.0f, 1.0f), 0);
    }
}

// Shifts the window by one step and appends the leg from the new step 1 to the new step 2. The
// optional counter is a caller's own path index, which has to move together with the points.
void CVehicleDriver::AdvanceRoute(int32_t* counter) {
    route[0] = route[1];
    route[1] = route[2];
    route[2] = route[3];
    clearStep(route[3]);
    RoadVertex* v2 = StepVertex(2);
    // The route ends here: the path is left as it is, and UpdateDriving waits for the car to come
    // to rest.
    if (v2 == nullptr) {
        mode = kStopping;
        return;
    }
    chooseStep3(v2, StepVertex(1), route[2].lane);

    const Vec3 p1 = route[1].lanePoint;
    const Vec3 p2 = route[2].lanePoint;
    const float d = (p2 - p1).getLength();
    const RoadVertex* v0 = StepVertex(0);
    const RoadVertex* v1 = StepVertex(1);
    const RoadVertex* v3 = StepVertex(3);
    std::array<Vec3, kSegments + 1> leg;
    leg[kSegments] = p2;
    if (v1 != nullptr && v1->HasNeighbour(v2)) {
        for (int32_t i = 0; i < kSegments; ++i) {
            leg[static_cast<size_t>(i)] = p1 + (p2 - p1) * (static_cast<float>(i) / kSegments);
        }
    } else {
        // Through a crossing: a Catmull-Rom curve whose outer control points
        // lie 2.5 leg lengths back along the road coming in and ahead along
        // the road going out, so the car leaves and joins its lanes
        // tangentially.
        const Vec3 l1 = route[1].lateral;
        const Vec3 l2 = route[2].lateral;
        // The road direction is the lateral turned by a right angle: a lateral of (1, 0) gives (0,
        // -1) for back and (0, 1) for ahead. It stands in where the neighbouring leg is itself a
        // crossing and its chord would point the wrong way.
        const Vec3 d0 = v0 != nullptr && v1 != nullptr && v0->HasNeighbour(v1)
                            ? UnitOr(route[0].lanePoint - p1)
                            : UnitOr(Vec3(l1.y, -l1.x, 0.0f));
        const Vec3 p0 = p1 + d0 * (2.5f * d);
        Vec3 p3 = p2;
        if (v3 != nullptr) {
            const Vec3 d3 = v2->HasNeighbour(v3) ? UnitOr(route[3].lanePoint - p2)
                                                 : UnitOr(Vec3(-l2.y, l2.x, 0.0f));
            p3 = p2 + d3 * (2.5f * d);
        }
        for (int32_t i = 0; i < kSegments; ++i) {
            const float t = static_cast<float>(i) / kSegments;
            const float t2 = t * t;
            const float t3 = t2 * t;
            // At t = 0 the weights leave only p1 and at t = 1 only p2, so the curve meets the
            // adjoining legs exactly.
            leg[static_cast<size_t>(i)] =
                (p0 * (-t3 + 2.0f * t2 - t) + p1 * (3.0f * t3 - 5.0f * t2 + 2.0f) +
                 p2 * (-3.0f * t3 + 4.0f * t2 + t) + p3 * (t3 - t2)) *
                0.5f;
        }
    }
    // The leg already finished is dropped by sliding the second one to the front. Progress and the
    // counter go down by one leg so that they still name the same points.
    if (twoLegs) {
        for (int32_t i = 0; i <= kSegments; ++i) {
            path[static_cast<size_t>(i)] = path[static_cast<size_t>(i + kSegments)];
        }
        progress = std::max(progress - kSegments, 0);
        if (counter != nullptr) {
            *counter = std::max(*counter - kSegments, 0);
        }
    }
    // Starts at 1 because leg[0] equals p1, the point where the first leg already ends.
    for (int32_t i = 1; i <= kSegments; ++i) {
        path[static_cast<size_t>(kSegments + i)] = leg[static_cast<size_t>(i)];
    }
    twoLegs = true;
    onFirstLeg = true;
    // The first leg on the path runs from step 0 to step 1 and the second from step 1 to step 2,
    // so currentStep follows from which half progress is in.
    if (progress > kSegments) {
        currentStep = 2;
        onFirstLeg = false;
    } else {
        currentStep = 1;
    }
    RecomputeSegmentLengths();
}

// Finds the segment p lies on from the nearest point and its two neighbours. With points at 0, 10
// and 20, p = 12 is nearest to 10 and farther than a segment from 0, giving 1 and 2; p = 8 gives 0
// and 1. Beyond the last point both results are that point.
void CVehicleDriver::FindNearestPathPoint(const Vec3& p, int32_t& lower, int32_t& upper) const {
    const int32_t n = SegmentTotal();
    int32_t i = 0;
    float best = (path[0] - p).getLengthSQ();
    for (int32_t k = 1; k <= n; ++k) {
        const float d = (path[static_cast<size_t>(k)] - p).getLengthSQ();
        if (d < best) {
            best = d;
            i = k;
        }
    }
    const int32_t j = i < n ? i + 1 : i;
    const int32_t h = i > 0 ? i - 1 : i;
    const Vec3& pi = path[static_cast<size_t>(i)];
    const Vec3& pj = path[static_cast<size_t>(j)];
    const Vec3& ph = path[static_cast<size_t>(h)];
    if ((ph - pi).getLengthSQ() <= (p - ph).getLengthSQ() ||
        (p - pj).getLengthSQ() <= (pj - pi).getLengthSQ()) {
        lower = i;
        upper = j;
    } else {
        lower = h;
        upper = i;
    }
    if (lower == upper && upper < n) {
        ++upper;
    }
}

void CVehicleDriver::UpdateProgress() {
    const CVehicleMotion* motion = vehicle->GetMotionPart();
    const int32_t i = progress;
    const int32_t n = SegmentTotal();
    if (motion != nullptr && i >= 1 && i <= n) {
        const float t = ProjectGround(motion->position, path[static_cast<size_t>(i - 1)],
                                      path[static_cast<size_t>(i)]);
        // Moves on by at most one segment per call, and stays on the last one until AdvanceRoute
        // adds road.
        if (t > 1.0f && i < n) {
            progress = i + 1;
            // True on the first segment of a leg. The release comes before currentStep is raised
            // below, so passing into the second leg frees steps 0 and 1 but keeps the crossing of
            // step 2, which the car is now entering.
            if (progress % kSegments == 1) {
                ReleaseJunctions(false);
            }
        }
    }
    if (onFirstLeg) {
        if (progress > kSegments) {
            currentStep = 2;
            onFirstLeg = false;
        } else {
            currentStep = 1;
        }
    }
}

// Walks s units along the path from p, backwards when s is negative, and shifts the result
// sideways by o. It is more than a query: near the end of the path it calls AdvanceRoute, which
// changes the route, the points and progress.
Vec3 CVehicleDriver::WalkPath(int32_t& k, Vec3 p, float s, float o) {
    auto segment = [&](int32_t index) {
        return path[static_cast<size_t>(index)] - path[static_cast<size_t>(index - 1)];
    };
    k = std::clamp(k, 0, SegmentTotal());
    if (k >= 1) {
        const Vec3& a = path[static_cast<size_t>(k - 1)];
        const Vec3& b = path[static_cast<size_t>(k)];
        const float t = std::clamp(ProjectGround(p, a, b), 0.0f, 1.0f);
        // The start is snapped to the path in plan, but keeps its own height.
        const float z = p.z;
        p = a + (b - a) * t;
        p.z = z;
    }
    Vec3 result = p;
    if (std::fabs(s) > 0.001f) {
        // The path holds at most two legs and each step moves a whole
        // segment, so a walk never needs more steps than this.
        for (int guard = 0; guard < 4 * kMaxPoints; ++guard) {
            const float length = k > 0 ? segmentLengths[static_cast<size_t>(k - 1)] : 0.0f;
            float m = 0.0f;
            if (length > 0.0f) {
                const Vec3& farEnd =
                    s > 0.0f ? path[static_cast<size_t>(k)] : path[static_cast<size_t>(k - 1)];
                m = (farEnd - p).getLength() / length;
            }
            // Here m is the share of the segment still ahead. On level segments of 10, starting 4
            // in with s = 15, the first pass uses 6 and the second ends 9 into the next segment.
            // At the path's last point m is 0 and the walk runs straight on.
            if (m == 0.0f || std::fabs(s) < length * m) {
                result = length > 0.0f ? p + segment(k) * (s / length) : p;
                break;
            }
            if (k >= SegmentTotal() - 1) {
                // The walk's index is passed along because the points may slide down by a leg
                // under it.
                AdvanceRoute(&k);
            }
            const float used = length * m;
            if (s > 0.0f) {
                p = path[static_cast<size_t>(k)];
                k = std::min(k + 1, SegmentTotal());
                s -= used;
            } else {
                p = path[static_cast<size_t>(std::max(k - 1, 0))];
                k = std::max(k - 1, 0);
                s += used;
            }
            result = p;
        }
    }
    if (o != 0.0f && k >= 1) {
        const Vec3 dir = UnitOr(Ground(segment(k)));
        // A positive offset lies to the left of travel: direction (0, 1) gives (-1, 0).
        result += Vec3(-dir.y, dir.x, 0.0f) * o;
    }
    return result;
}

float CVehicleDriver::ComputeSteering() {
    const CVehicleMotion* motion = vehicle->GetMotionPart();
    if (motion == nullptr || city == nullptr) {
        return 0.0f;
    }
    // The floor of 70 keeps the target a useful distance ahead when the car is slow or standing.
    const float ahead = std::max(motion->speed, 70.0f) * city->AnticipationFactor();
    // A copy, so that looking ahead does not itself count as driving there.
    int32_t k = progress;
    const Vec3 target = WalkPath(k, motion->position, ahead, 0.0f);
    const Vec3 f = Ground(motion->Forward());
    const Vec3 d = Ground(target - motion->position);
    // The signed angle in radians from cross and dot product, positive to the left: facing (0, 1)
    // with the target at (-1, 0) gives a quarter turn.
    const float angle = std::atan2(f.x * d.y - f.y * d.x, f.x * d.x + f.y * d.y);
    return std::fabs(angle) < 0.00001f ? 0.0f : angle;
}

void CVehicleDriver::UpdateDriving() {
    CVehicleMotion* motion = vehicle->GetMotionPart();
    // A stopping car gets no new steering or flags here; it only waits for its speed to reach
    // zero, then sets the police part to state 0.
    if (mode == kStopping) {
        if (motion != nullptr && std::fabs(motion->speed) <= 0.000001f) {
            mode = kStopped;
            if (CVehiclePolicePart* policePart = vehicle->GetPolicePart()) {
                policePart->SetState(0);
            }
        }
        return;
    }
    if (mode != kDriving || motion == nullptr) {
        return;
    }
    UpdateProgress();
    previousSteering = steering;
    steering = ComputeSteering();

    const RoadVertex* v0 = PreviousVertex();
    const RoadVertex* v1 = CurrentVertex();
    const RouteStep* s0 = Step(currentStep - 1);
    const RouteStep* s1 = Step(currentStep);
    heading = motion->Forward();
    if (v0 != nullptr && v1 != nullptr) {
        // Rebuilt on each pass as a sum: 10 for a blocked crossing plus the light state, so a
        // blocked crossing with light state 2 gives 12.
        stopCode = 0;
        if (const RoadVertex* next = v1->FindJunctionNeighbour(v0)) {
            if (next->junction != nullptr && next->junction->blocked) {
                stopCode = 10;
            }
        }
        if (TrafficHasSemaphore() && v1->roadNode != nullptr) {
            const int32_t light = LightStateOf(*v1->roadNode);
            if (light >= 0) {
                stopCode += light;
            }
        }
        const Vec3 a = s0->lanePoint;
        const Vec3 b = s1->lanePoint;
        const float dz = b.z - a.z;
        // Only a rise or fall of more than 9 units tilts the heading along the leg; smaller ones
        // keep the motion part's forward direction.
        if (std::fabs(dz) > 9.0f) {
            heading = UnitOr(b - a);
        }
        if (a.z == b.z || a == b) {
            roadHeight = a.z;
        } else {
            const float length = Ground(b - a).getLength();
            const float d = Ground(motion->position - a).getLength();
            if (d > length || length <= 0.0f) {
                roadHeight = b.z;
            } else {
                const float zmin = std::min(a.z, b.z);
                const float zmax = std::max(a.z, b.z);
                // Small height differences follow a square curve, larger ones a straight slope. A
                // rise from 0 to 8 is at 2 halfway, a rise from 0 to 20 at 10.
                const bool squared = std::fabs(dz) <= 9.0f;
                // Measured from the lower end in either direction: going down from 20 to 0 over
                // 100 units, 25 units in gives 75 and a height of 15.
                const float along = b.z > a.z ? d : length - d;
                const float f = squared ? (along * along) / (length * length) : along / length;
                roadHeight = zmin + (zmax - zmin) * f;
            }
        }
    } else if (v1 != nullptr) {
        roadHeight = s1->lanePoint.z;
    } else if (v0 != nullptr) {
        roadHeight = s0->lanePoint.z;
    }
    UpdateTraffic();
    motion->speed = std::min(motion->speed, motion->settings.topSpeed);
    // The test for a zero limit is needed because a standing car does not exceed it and would
    // otherwise be told to accelerate.
    if (motion->speed > speedLimit || speedLimit == 0.0f) {
        motion->flags = CVehicleMotion::kBrake;
    } else {
        motion->flags = CVehicleMotion::kAccelerate;
    }
}

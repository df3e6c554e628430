/*
 * Decides on each update how fast a traffic car may go and how hard it brakes. UpdateTraffic
 * starts from the top speed and lets a fixed sequence of rules lower speedLimit and send brake
 * requests to the motion part. ScanTraffic supplies the two cars those rules react to, using
 * MustYieldAtJunction for the crossing partner, and IsBlockedBy then decides whether the car ahead
 * matters. Cars read each other's vehicleAhead to recognise mutual waits, so that field is state
 * shared between the updates of different cars.
 */
#include "vehicle_rules.h"

#include <algorithm>
#include <cmath>

#include "city_manager.h"
#include "road_graph.h"
#include "vehicle_driving.h"
#include "vehicle_motion.h"
#include "vehicle_police.h"

namespace traffic_rules {

// The outer tests clamp, so the result stays between a and b even when x0 lies above x1, as it can
// when x1 is half of a low top speed. With a = 5, x0 = 0, b = 15 and x1 = 10, an x of 4 gives 9.
float Lerp(float a, float x0, float b, float x1, float x) {
    if (x < x0 || a == b || x1 == x0) {
        return a;
    }
    if (x > x1) {
        return b;
    }
    return a + (b - a) * (x - x0) / (x1 - x0);
}

// A speed worth 1000 units and d = 500 ask for 1,000,000 / 1000 = 1000. A negative d passes
// through as a negative result, which callers rely on when the car is already too close.
float StopDeceleration(float v, float d) {
    const float units = v * CVehicleDriver::kKmhToUnits;
    float divisor = 2.0f * d;
    if (std::fabs(divisor) <= 0.000001f) {
        divisor = -0.1f;
    }
    return units * units / divisor;
}

}  // namespace traffic_rules

namespace {

using traffic_rules::Lerp;

// Returned by StepOr when the route has no such step, so callers can read kind without a null
// check. The kind -1 fails IsTurn and lies outside the 1 to 5 that IsBlockedBy switches on.
const RouteStep kNoStep = [] {
    RouteStep step;
    step.kind = -1;
    return step;
}();

const RouteStep& StepOr(const CVehicleDriver& driver, int32_t k) {
    const RouteStep* step = driver.Step(k);
    return step != nullptr ? *step : kNoStep;
}

// A missing vertex matches nothing, so two absent steps do not count as the same place.
bool SameVertex(const RouteStep& a, const RouteStep& b) {
    return a.node != nullptr && a.node == b.node;
}

bool IsTurn(int32_t code) {
    return code >= 1 && code <= 3;
}

// Rounding can push the dot product of two unit vectors just past 1, which would put a negative
// number under a square root.
float Clamp1(float c) {
    return std::clamp(c, -1.0f, 1.0f);
}

Vec3 UnitOf(const Vec3& v) {
    Vec3 u = v;
    // A zero vector is returned unchanged, so dot products with it come out as 0.
    if (u.getLengthSQ() > 0.0f) {
        u.normalize();
    }
    return u;
}

CVehicleDriver* DriverOf(CVehicle* vehicle) {
    return vehicle != nullptr ? vehicle->GetDrivingPart() : nullptr;
}

}  // namespace

// Half the length the other car's rectangle covers along this car's heading, c being the cosine
// between the headings. The sign is dropped because a car facing the other way covers as much.
// Half length 200, half width 80 and c = 0.6 give 200 * 0.6 + 80 * 0.8 = 184.
float CVehicleDriver::ExtentAlong(const CVehicleDriver& other, float c) {
    c = std::min(std::fabs(c), 1.0f);
    if (c == 1.0f) {
        return other.halfLength;
    }
    return other.halfLength * c + other.halfWidth * std::sqrt(std::min(1.0f - c * c, 1.0f));
}

// The same projection at right angles to the heading: 200, 80 and 0.6 now give 80 * 0.6 + 200 *
// 0.8 = 208.
float CVehicleDriver::ExtentAcross(const CVehicleDriver& other, float c) {
    c = std::min(std::fabs(c), 1.0f);
    if (c == 1.0f) {
        return other.halfWidth;
    }
    return other.halfWidth * c + other.halfLength * std::sqrt(std::min(1.0f - c * c, 1.0f));
}

// d is the distance left to stop in, not the distance to the obstacle. For a moving car, zero or
// less becomes a negative request, the same sign FullStop sends.
void CVehicleDriver::BrakeWithin(float d) {
    if (CVehicleMotion* motion = vehicle->GetMotionPart()) {
        motion->RequestBrake(traffic_rules::StopDeceleration(motion->speed, d), false);
    }
}

void CVehicleDriver::FullStop() {
    if (CVehicleMotion* motion = vehicle->GetMotionPart()) {
        motion->RequestBrake(-1.0f, false);
    }
}

// A false answer makes the partner rules use FullStop instead of a measured braking distance.
bool CVehicleDriver::IsNear() const {
    return VehicleFullAI() && (vehicle->GetLodLevel() < 2 || vehicle->inFront);
}

// The sum of the half widths, the other's taken at its angle, minus the sideways distance between
// the centres. Positive means the tracks overlap. The non-linear form is a difference of squares
// and agrees with the linear one in sign only. A missing part gives 0.
float CVehicleDriver::LateralOverlap(const CVehicle& other, bool linear) const {
    const CVehicleMotion* mine = vehicle->GetMotionPart();
    const CVehicleMotion* theirs = other.GetMotionPart();
    const CVehicleDriver* driver = other.GetDrivingPart();
    if (mine == nullptr || theirs == nullptr || driver == nullptr) {
        return 0.0f;
    }
    const Vec3 f = UnitOf(mine->Forward());
    const float w = halfWidth + ExtentAcross(*driver, f.dotProduct(UnitOf(theirs->Forward())));
    const Vec3 d = theirs->position - mine->position;
    const float c = Clamp1(f.dotProduct(UnitOf(d)));
    const float q = d.getLength() * std::sqrt(std::max(1.0f - c * c, 0.0f));
    return linear ? w - q : w * w - q * q;
}

// True needs both cars on turn steps, links into one junction and entries from different road
// nodes. otherTurn and relation are written before the priority is decided, even when the answer
// is then false, so callers should use them only on true.
bool CVehicleDriver::MustYieldAtJunction(const CVehicleDriver& other, int32_t& otherTurn,
                                         int32_t& relation) const {
    const RouteStep& mine = StepOr(*this, currentStep);
    const RouteStep& theirs = StepOr(other, other.currentStep);
    const int32_t a = mine.kind;
    const int32_t b = theirs.kind;
    if (!IsTurn(a) || !IsTurn(b) || mine.junctionLink == nullptr ||
        theirs.junctionLink == nullptr) {
        return false;
    }
    const auto* myLink = static_cast<const RoadVertex*>(mine.junctionLink);
    const auto* theirLink = static_cast<const RoadVertex*>(theirs.junctionLink);
    CRoadCrossing* junction = myLink->junction;
    if (junction == nullptr || junction != theirLink->junction) {
        return false;
    }
    const RoadVertex* myEntry = PreviousVertex();
    const RoadVertex* theirEntry = other.PreviousVertex();
    if (myEntry == nullptr || theirEntry == nullptr || myEntry->roadNode == nullptr ||
        theirEntry->roadNode == nullptr || myEntry->roadNode == theirEntry->roadNode) {
        return false;
    }
    int32_t exits = 0;
    const int32_t c = junction->GetTurnKind(myEntry->roadNode, theirEntry->roadNode, exits);
    if (!IsTurn(c)) {
        return false;
    }
    otherTurn = b;
    relation = c;
    // Lanes matter only when both cars leave by the same vertex. With my lane 0 and theirs 1,
    // laneAtLeast is then false and laneAtMost true; with different exits both are true.
    const bool sameExit = SameVertex(mine, theirs);
    const bool laneAtLeast = !sameExit || mine.lane >= theirs.lane;
    const bool laneAtMost = !sameExit || mine.lane <= theirs.lane;
    // In relation 2 a conflict needs at least one turn of kind 3. Kind 3 against 1 depends on the
    // exit lanes; 3 against 2 or 3 is a yield whichever car asks, and UpdateTraffic narrows it
    // down further.
    if (c == 2) {
        if (b != 3 && a != 3) {
            return false;
        }
        if (b == 3 && a == 1) {
            return laneAtLeast;
        }
        if (b == 1 && a == 3) {
            return laneAtMost;
        }
        return true;
    }
    // The arm next to mine (1) or before it (3).
    if (b == 3) {
        if (a == 1) {
            return false;
        }
        if (a == 3 || c == 1) {
            return true;
        }
        return laneAtLeast;
    }
    if (b == 2) {
        return a == 1 ? laneAtLeast : true;
    }
    // Against a turn of kind 1 only my kind 2 can conflict, and then only in relation 1, unless
    // both share an exit and my lane number is the higher.
    if (a != 2) {
        return false;
    }
    return c == 1 ? laneAtMost : false;
}

// Decides whether the car found by ScanTraffic really stands in the way, from the previous and
// current steps of both routes. Doubt counts as blocked: a missing part or a step kind outside 1
// to 5 gives true. It is not a pure query: to break a mutual wait it sets the throttle to full,
// and in one case it clears vehicleAhead.
bool CVehicleDriver::IsBlockedBy(CVehicle& other) {
    CVehicleDriver* them = other.GetDrivingPart();
    const CVehicleMotion* mine = vehicle->GetMotionPart();
    const CVehicleMotion* theirs = other.GetMotionPart();
    if (them == nullptr || mine == nullptr || theirs == nullptr) {
        return true;
    }
    const RouteStep& sp = StepOr(*this, currentStep - 1);
    const RouteStep& sc = StepOr(*this, currentStep);
    const RouteStep& bp = StepOr(*them, them->currentStep - 1);
    const RouteStep& bc = StepOr(*them, them->currentStep);
    const int32_t g = sc.kind;
    const int32_t t = bc.kind;
    const bool sameTarget = SameVertex(bc, sc);
    const bool parallel = sameTarget && sc.lateral.dotProduct(bc.lateral) > 0.8f;
    const bool sameLane = parallel && bc.lane == sc.lane;
    // The other car has already left the vertex this car is heading for.
    const bool passed = SameVertex(bp, sc);
    const bool bParallel = sc.lateral.dotProduct(bp.lateral) > 0.8f;
    const bool sameLeg = SameVertex(bp, sp) && sameTarget && sameLane;
    // Two stopped cars that each wait for the other: the one on the outer
    // lane gives way, so they do not wait for ever.
    auto release = [&] {
        // The other car must name this one as the car ahead, and this car must stand still;
        // otherwise an ordinary queue would be released too.
        if (them->vehicleAhead == vehicle && mine->speed == 0.0f) {
            vehicle->GetMotionPart()->throttle = 1.0f;
            return false;
        }
        return true;
    };
    auto alongRoad = [&] {
        if (sameTarget && !parallel) {
            return false;
        }
        if (passed && bParallel) {
            return bp.lane == sc.lane;
        }
        return true;
    };

    // Same leg and same lane is plain following, whatever the turn kinds are.
    if (SameVertex(sp, bp) && SameVertex(sc, bc) && sp.lane == bp.lane) {
        return true;
    }
    // Oncoming traffic: the other car is heading where this one came from and the reverse. This
    // must come before the switch, whose inner defaults answer true.
    if (SameVertex(bc, sp) && passed) {
        return false;
    }
    if (g < 1 || g > 5) {
        return true;
    }
    const Vec3 f = UnitOf(mine->Forward());
    switch (g) {
        case 1:
            switch (t) {
                case 1:
                    if ((parallel && !sameLane) || (passed && !bParallel)) {
                        return false;
                    }
                    // The strict lane comparison lets just one of the pair try release: with lanes
                    // 0 and 1, the car in lane 0 passes and the car in lane 1 does not.
                    return sameLeg && bp.lane > sp.lane ? release() : true;
                case 2:
                    if (parallel && sc.lane < bc.lane) {
                        return false;
                    }
                    return !(passed && !bParallel);
                case 3:
                    if (parallel && !sameLane) {
                        return false;
                    }
                    return !(passed && !bParallel);
                case 5:
                    return alongRoad();
                default:
                    return true;
            }
        case 2:
            switch (t) {
                case 2: {
                    if (SameVertex(bc, sp) && sp.lateral.dotProduct(bc.lateral) <= 0.8f) {
                        return false;
                    }
                    if (parallel && !sameLane) {
                        return false;
                    }
                    if (!(sameLeg && sp.lane != bp.lane)) {
                        return true;
                    }
                    // The car in the higher lane goes straight to release. The one in the lower
                    // lane stays blocked unless its heading leans further across its lane than the
                    // other's does.
                    const Vec3 bf = UnitOf(theirs->Forward());
                    if (sp.lane <= bp.lane && std::fabs(sc.lateral.dotProduct(f)) <=
                                                  std::fabs(bc.lateral.dotProduct(bf))) {
                        return true;
                    }
                    return release();
                }
                case 3: {
                    // Both cars are at rest and the other waits for this one. This car is let go
                    // only if the other's lane point lies behind its corner 3 and the tracks
                    // overlap by at most 10 units.
                    if (!(passed && mine->speed == 0.0f && theirs->speed == 0.0f &&
                          them->vehicleAhead == vehicle && bc.node != nullptr)) {
                        return true;
                    }
                    if ((bc.lanePoint - mine->GetCornerPoint(3)).dotProduct(f) >= 0.0f ||
                        LateralOverlap(other, true) > 10.0f) {
                        return true;
                    }
                    vehicle->GetMotionPart()->throttle = 1.0f;
                    // This also makes isAhead false in the partner rules of the same update, so
                    // the branches that need the partner to be the car ahead cannot stop this car
                    // again.
                    vehicleAhead = nullptr;
                    return false;
                }
                case 5:
                    return alongRoad();
                default:
                    return true;
            }
        case 3:
            switch (t) {
                case 5:
                    return true;
                case 1:
                case 2: {
                    if ((t == 1 && !sameTarget) || (t == 2 && !SameVertex(bc, sp))) {
                        return true;
                    }
                    if (them->vehicleAhead != vehicle || mine->speed >= 5.0f) {
                        return true;
                    }
                    // c * c times the squared length of e is the squared offset along the lateral
                    // direction. The way is free once the offset exceeds this car's half width
                    // plus the other's extent in that direction.
                    const Vec3 e = theirs->position - sc.lanePoint;
                    if (sc.lateral.dotProduct(e) < 0.0f) {
                        return true;
                    }
                    const float c = Clamp1(sc.lateral.dotProduct(UnitOf(e)));
                    const float reach =
                        halfWidth +
                        ExtentAlong(*them, sc.lateral.dotProduct(UnitOf(theirs->Forward())));
                    return !(c * c * e.getLengthSQ() > reach * reach);
                }
                case 3:
                    // The reverse of the kind 1 case: here the car in the higher lane may be
                    // released.
                    return sameLeg && sp.lane > bp.lane ? release() : true;
                default:
                    return true;
            }
        case 4:
            return true;
        default:  // 5
            if (t == 2 && passed && bParallel && bp.lane != sc.lane) {
                return false;
            }
            if (t == 2 || t == 3) {
                return !(sameTarget && !parallel);
            }
            return true;
    }
}

// One pass finds the nearest car whose body overlaps this car's straight track and, separately,
// the nearest one to yield to at a crossing; one car can be both. Of two equally near cars the
// strict comparisons keep the first.
void CVehicleDriver::ScanTraffic(TrafficScan& scan) {
    vehicleAhead = nullptr;
    const CVehicleMotion* motion = vehicle->GetMotionPart();
    if (motion == nullptr || city == nullptr || city->ActiveVehicles().empty()) {
        return;
    }
    const Vec3 f = UnitOf(motion->Forward());
    const Vec3 p = motion->position;
    float best = traffic_rules::kScanRangeSquared;
    float junctionBest = traffic_rules::kScanRangeSquared;
    const float range2 = settings.detectionRange * settings.detectionRange;
    for (const CCityManager::SActiveCar& entry : city->ActiveCars()) {
        CVehicle* b = entry.car;
        const CVehicleMotion* bm = entry.motion;
        if (bm == nullptr) {
            continue;
        }
        const Vec3 d = bm->position - p;
        const float r2 = d.getLengthSQ();
        // Distance rejects most cars of a city and needs no square root, so
        // it comes before the bearing and the driver; every test here only
        // skips a car, so the order changes nothing that is chosen.
        if (r2 > range2 || (r2 >= best && r2 >= junctionBest)) {
            continue;
        }
        CVehicleDriver* driver = DriverOf(b);
        if (driver == nullptr || driver == this) {
            continue;
        }
        const Vec3 u = r2 > 0.0f ? d / std::sqrt(r2) : d;
        const float c = f.dotProduct(u);
        if (c < 0.0f) {
            continue;
        }
        // The bearing of b's heading, taken only when a choice needs it (it
        // is a pure function of the two headings).
        const auto bearing = [&] { return Clamp1(f.dotProduct(UnitOf(bm->Forward()))); };
        if (r2 < best) {
            const float cb = bearing();
            const float reach = ExtentAcross(*driver, cb) + halfWidth;
            const float cc = Clamp1(c);
            // r2 - cc * cc * r2 is the squared sideways distance. At 1000 units and cc = 0.8 it is
            // 1,000,000 - 640,000 = 360,000, so the car counts as ahead if the half widths add up
            // to 600 or more.
            if (reach * reach >= r2 - cc * cc * r2) {
                vehicleAhead = b;
                best = r2;
                scan.aheadCos = cb;
            }
        }
        int32_t turn = 0;
        int32_t rel = 0;
        if (r2 < junctionBest && MustYieldAtJunction(*driver, turn, rel)) {
            scan.partner = b;
            scan.partnerTurn = turn;
            scan.relation = rel;
            junctionBest = r2;
            scan.partnerCos = bearing();
        }
    }
}

// speedLimit is rebuilt from the top speed, so no cap survives from the update before, and the
// rules after that only lower it.
void CVehicleDriver::UpdateTraffic() {
    CVehicleMotion* motion = vehicle->GetMotionPart();
    if (motion == nullptr) {
        return;
    }
    const float v = motion->speed;
    const float vu = v * kKmhToUnits;
    const float top = motion->settings.topSpeed;
    const Vec3 f = UnitOf(motion->Forward());
    const Vec3 p = motion->position;

    speedLimit = top;
    vehicleAhead = nullptr;

    // 1. Turns: two thirds of the top speed through a crossing.
    const RouteStep& current = StepOr(*this, currentStep);
    const RouteStep& next = StepOr(*this, currentStep + 1);
    // The next step counts too once progress completes a group of segments, so the car slows
    // before the turn. Progress 0 also divides evenly and is kept out by the lower bound. With a
    // top speed of 60 the cap is 39.96: a car at 50 brakes, one at 30 keeps its limit.
    if (IsTurn(current.kind) ||
        (progress >= 4 && progress % settings.segmentCount == 0 && IsTurn(next.kind))) {
        const auto w = static_cast<float>(static_cast<double>(top) * 0.666);
        if (w < v && w < speedLimit) {
            speedLimit = w;
            motion->RequestBrake((v - w) * (v - w) * 0.771605f, false);
        }
    }

    // 2. The vehicle ahead and the crossing partner.
    TrafficScan scan;
    ScanTraffic(scan);
    CVehicle* partner = scan.partner;
    const int32_t partnerTurn = scan.partnerTurn;
    const int32_t relation = scan.relation;
    const float aheadCos = scan.aheadCos;
    const float partnerCos = scan.partnerCos;

    // 3. Following the vehicle ahead.
    if (vehicleAhead != nullptr && IsBlockedBy(*vehicleAhead)) {
        CVehicle* ahead = vehicleAhead;
        const CVehicleMotion* am = ahead->GetMotionPart();
        const CVehicleDriver* ad = ahead->GetDrivingPart();
        const Vec3 a = UnitOf(am->Forward()) * am->speed;
        const float w = f.dotProduct(a);
        // All these are distances between centres. With contact 400, gap 100 and the lead at 5
        // km/h or less, k is 50, so standstill is 600 and following 650. With the lead at top
        // speed k is 500 and following 1100.
        const float contact = halfLength + ExtentAlong(*ad, aheadCos);
        const float g = gap;
        const float k = Lerp(g / 2.0f, 5.0f, contact + g, top, std::max(w, 0.0f));
        const float standstill = contact + g + 100.0f;
        const float following = standstill + k;
        const float range2 = settings.detectionRange * settings.detectionRange;
        // The zone grows with this car's speed, from 100 units past following when nearly at rest
        // to the detection range at half the top speed. Both ends are squared, hence the test on x
        // * x.
        const float zone2 = v < 1.0f ? (following + 100.0f) * (following + 100.0f)
                                     : Lerp((following + 100.0f) * (following + 100.0f), 1.0f,
                                            range2, top / 2.0f, v);
        const Vec3 toAhead = am->position - p;
        const float x = std::fabs(Clamp1(f.dotProduct(UnitOf(toAhead)))) * toAhead.getLength();
        if (x * x < zone2) {
            const Vec3 relative = f * v - a;
            float closing = relative.dotProduct(f) > 0.0f ? relative.getLength() : 0.0f;
            float d = 0.0f;
            bool stop = false;
            // Beyond following the car matches the lead's speed; nearer than that it drops to half
            // of it, so a lead at 40 km/h caps it at 20. A lead moving towards this car has w
            // below 0, and the cap becomes 0.
            if (x >= following) {
                speedLimit = std::max(std::min(speedLimit, w), 0.0f);
                d = x - following;
            } else if (x <= standstill) {
                speedLimit = 0.0f;
                closing = 1.0f;
                stop = true;
            } else {
                const float y = w >= 0.0f ? w / 2.0f : w;
                if (relative.dotProduct(f) >= 0.0f || v > y) {
                    closing = std::max(std::fabs(v - y), closing);
                }
                speedLimit = std::max(std::min(speedLimit, y), 0.0f);
                d = x - standstill;
            }
            if (stop) {
                FullStop();
            } else if (!(closing == 0.0f && motion->settings.brake < 0.0f)) {
                motion->RequestBrake(traffic_rules::StopDeceleration(closing, d), false);
            }
        }
    }

    // 4. The crossing partner.
    if (partner != nullptr) {
        const CVehicleDriver* jd = partner->GetDrivingPart();
        const CVehicleMotion* jm = partner->GetMotionPart();
        const int32_t m = current.kind;
        const int32_t b = partnerTurn;
        const bool isAhead = partner == vehicleAhead;
        // The partner's last scan chose this car as the one ahead of it. Branches that test this
        // do not yield then, or both cars would wait for each other.
        const bool follows = jd->vehicleAhead == vehicle;
        const bool near = IsNear();
        const Vec3 toJ = jm->position - p;
        const Vec3 jLeft = jm->axisX * -1.0f;
        auto gapTo = [&](float k) {
            // The -1 makes stopWithin choose a full stop. For a near car, a forward distance of
            // 700 less a half length of 200 and a partner extent of 200 leaves 300, and k = 0.8
            // makes it 240.
            if (!near) {
                return -1.0f;
            }
            return k * (std::fabs(Clamp1(f.dotProduct(UnitOf(toJ)))) * toJ.getLength() -
                        halfLength - ExtentAlong(*jd, partnerCos));
        };
        auto cap = [&](float lo, float hi) { return Lerp(lo, 5.0f, hi, top / 2.0f, v); };
        auto stopWithin = [&](float g, float limit) {
            if (g > 0.0f) {
                BrakeWithin(std::min(g, limit));
            } else {
                FullStop();
            }
        };
        auto ramp = [&](float lo, float hi) {
            const float half = top / 2.0f;
            if (v < 5.0f || half == 5.0f) {
                return lo;
            }
            if (v > half) {
                return hi;
            }
            return lo + (hi - lo) * (v - 5.0f) / (half - 5.0f);
        };
        // At most one branch acts. A combination not listed leaves the limit to the other rules,
        // even though a partner was found.
        bool acted = true;
        if (relation == 2 && (b == 1 || b == 2) && m == 3 && !follows &&
            (b != 2 || (p - jm->position).dotProduct(jLeft) > 0.0f)) {
            FullStop();
            motion->ClearDrivePush();
        } else if (relation == 2 && b == 3 && m == 1 && isAhead) {
            if (near) {
                BrakeWithin(ramp(5.0f, 30.000002f));
            } else {
                FullStop();
            }
        } else if (relation == 2 && b == 3 && m == 2 && isAhead) {
            FullStop();
        } else if (relation == 2 && b == 3 && m == 3 && GoesSecond(*jd)) {
            // Both cars have turn kind 3, so the kinds cannot decide. GoesSecond gives the two
            // cars opposite answers.
            FullStop();
        } else if (relation == 1 && b == 3 && m == 2 && isAhead) {
            if (near) {
                BrakeWithin(ramp(10.0f, 50.0f));
            } else {
                FullStop();
            }
        } else if (relation == 1 && ((b == 2 && (m == 2 || m == 3)) || (b == 1 && m == 2)) &&
                   !isAhead && !follows) {
            stopWithin(gapTo(0.8f), cap(100.0f, 200.0f));
        } else if (relation == 3 && (b == 2 || b == 3) && m == 2 && isAhead) {
            stopWithin(gapTo(0.8f), cap(10.0f, 50.0f));
        } else if (relation == 3 && b == 2 && m == 3 && !follows &&
                   (p - jm->position).dotProduct(jLeft) <= 0.0f) {
            stopWithin(gapTo(0.5f), cap(100.0f, 200.0f));
        } else {
            acted = false;
        }
        if (acted) {
            speedLimit = 0.0f;
        }
    }

    // 5. The stop line of a light or a closed crossing ahead.
    const RoadVertex* previousVertex = PreviousVertex();
    const RoadVertex* currentVertex = CurrentVertex();
    if (stopCode != 0 && previousVertex != nullptr && currentVertex != nullptr &&
        previousVertex->HasNeighbour(currentVertex)) {
        const float o =
            currentVertex->roadNode != nullptr ? currentVertex->roadNode->fourthValue : 0.0f;
        const float d = (current.lanePoint - p).getLength();
        // A car within o of the lane point is left alone by this rule unless the stop code is 10
        // or more. Others react within attention - o: 900 and 150 make 750.
        const bool pastLine = d * d <= o * o && stopCode < 10;
        const float attention =
            Lerp(settings.stopLookAheadSlow, 5.0f, settings.stopLookAheadFast, top, v);
        if (!pastLine && d * d <= (attention - o) * (attention - o)) {
            speedLimit = 0.0f;
            const float e = halfLength + 50.0f;
            const float r = d + o;
            BrakeWithin(r - e);
            if (e > r) {
                FullStop();
            }
        }
    }

    // 6. The hero in front.
    if (const CGameObject* hero = CGameObject::Player()) {
        const Vec3 h = hero->position - p;
        const float r2 = h.getLengthSQ();
        const float c = f.dotProduct(UnitOf(h));
        const float slow2 = settings.heroRadiusSlow * settings.heroRadiusSlow;
        const float radius2 =
            v < 20.0f
                ? slow2
                : Lerp(slow2, 20.0f, settings.heroRadiusFast * settings.heroRadiusFast, top, v);
        if (r2 <= radius2 && c >= settings.heroCone && std::fabs(h.z) < settings.heroHeightBand) {
            if (CVehiclePolicePart* policePart = vehicle->GetPolicePart()) {
                policePart->Honk();
            }
            speedLimit = 0.0f;
            // The car aims to stop at the slow radius, not at the hero. With a slow radius of 400,
            // a hero at 700 leaves 300 units; at 350 the result is -50, which asks for an
            // immediate stop.
            BrakeWithin(std::sqrt(r2) - std::fabs(settings.heroRadiusSlow));
        }
    }

    // 7. A car about to stop brakes firmly enough to come to rest.
    if (motion->settings.brake > 0.0f && motion->settings.brake < 1.0f && vu < 10.0f &&
        speedLimit == 0.0f) {
        motion->settings.brake = 1.0f;
    }
    // Set after the firm brake step, so stopping mode alone does not trigger that step in this
    // update.
    if (mode == kStopping) {
        speedLimit = 0.0f;
    }
}

// Less progress on the leg goes second, then the smaller fraction of the path segment, then the
// lower id. With distinct ids, swapping the cars flips the answer.
bool CVehicleDriver::GoesSecond(const CVehicleDriver& other) const {
    auto legProgress = [](const CVehicleDriver& d) {
        return d.progress > kSegments ? d.progress - kSegments : d.progress;
    };
    auto parameter = [](const CVehicleDriver& d) {
        const CVehicleMotion* m = d.vehicle->GetMotionPart();
        // The points at progress - 1 and progress are read below, so an index outside the path
        // must leave here.
        if (m == nullptr || d.progress < 1 || d.progress > d.SegmentTotal()) {
            return 0.0f;
        }
        const Vec3 a = d.path[static_cast<size_t>(d.progress - 1)];
        const Vec3 b = d.path[static_cast<size_t>(d.progress)];
        const Vec3 ab(b.x - a.x, b.y - a.y, 0.0f);
        const float len2 = ab.getLengthSQ();
        // Projects the car onto the segment in the ground plane: from (0, 0) to (100, 0), a car at
        // (25, 10) gives 2500 / 10000 = 0.25. Two coinciding points give 0.
        return len2 > 0.0f
                   ? Vec3(m->position.x - a.x, m->position.y - a.y, 0.0f).dotProduct(ab) / len2
                   : 0.0f;
    };
    const int32_t mine = legProgress(*this);
    const int32_t theirs = legProgress(other);
    if (mine != theirs) {
        return mine < theirs;
    }
    const float pm = parameter(*this);
    const float pt = parameter(other);
    if (pm != pt) {
        return pm < pt;
    }
    return vehicle->id < other.vehicle->id;
}

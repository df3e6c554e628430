/*
 * Moves the rings of a course, grades the hero's flight through them and wakes the rings that come
 * next. The script graph drives this: one condition tests for a pass, another for an elapsed
 * activation delay, and the pass actions then mark the ring as passed and activate rings further
 * along the path. Update counts down the delay and moves a ring until it is passed. Tuning numbers
 * come from the object manager by key, and some of them are cached for all rings together.
 * Markers, grades and the hero's bone go through a host pointer that may be null.
 */
#include "waypoint_ring.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "camera_service.h"
#include "chase_rings.h"
#include "graph_instance.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

// Borrowed, not owned. Without a host, passes are still graded, from the hero's position instead
// of a bone, but no marker or grade is shown.
IRingHost* gRingHost = nullptr;

constexpr float kPi = 3.14159265358979f;
constexpr const char* kSuccessSound = "ev_sfx_waypoint_success";
constexpr const char* kMissSound = "ev_sfx_waypoint_miss";

CGameObjectManager* Manager() {
    return CGameObjectManager::GetInstance();
}

// An id of -1 means no object and is never looked up, so the ends of a path can be passed in
// directly.
CGameObject* ObjectById(int32_t id) {
    CGameObjectManager* manager = Manager();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

// A missing manager and an unknown key both read as 0, so callers must cope with 0: a radius of 0
// lets no pass count, and an arm count of 0 arms no ring.
int32_t Number(int32_t key) {
    CGameObjectManager* manager = Manager();
    const ObjectNumber* number = manager != nullptr ? manager->FindByKey(key) : nullptr;
    return number != nullptr ? number->value : 0;
}

// The pass test's radius unit and the view check's numbers are read once
// and kept for the rest of the run; the motion reads its default range
// afresh.
struct RingTuning {
    bool radiusRead = false;
    float radiusUnit = 0.0f;
    bool viewRead = false;
    int32_t framingMs = 0;
    float coneCosine = 1.0f;
};
RingTuning gTuning;

float RadiusUnit() {
    // The flag, not the value, marks the number as read, so a 0 is cached too and stays until
    // ResetRingTuning.
    if (!gTuning.radiusRead) {
        gTuning.radiusUnit = static_cast<float>(Number(CWaypointRing::kRadiusKey));
        gTuning.radiusRead = true;
    }
    return gTuning.radiusUnit;
}

void ReadViewNumbers() {
    if (!gTuning.viewRead) {
        gTuning.framingMs = Number(CWaypointRing::kFramingTimeKey);
        // Stores the cosine of the angle in degrees, so the view check can compare it with a dot
        // product: 60 degrees becomes 0.5.
        gTuning.coneCosine =
            std::cos(static_cast<float>(Number(CWaypointRing::kViewConeKey)) * kPi / 180.0f);
        gTuning.viewRead = true;
    }
}

// A zero vector is left as it is.
Vec3 UnitOrZero(const Vec3& v) {
    const float length = v.getLength();
    return length > 0.0f ? v / length : v;
}

}  // namespace

void SetRingHost(IRingHost* host) {
    gRingHost = host;
}

void ResetRingTuning() {
    gTuning = RingTuning{};
}

// Accepts null and returns null for anything that is not a ring, so lookups can be passed in
// unchecked. The virtual test comes first and spares other objects the dynamic_cast.
CWaypointRing* AsRing(CGameObject* object) {
    return object != nullptr && object->IsRingChallenge() ? dynamic_cast<CWaypointRing*>(object)
                                                          : nullptr;
}

CWaypointRing::CWaypointRing(int32_t typeId) : CWaypoint(typeId) {}

CWaypointRing::~CWaypointRing() = default;

bool CWaypointRing::ApplyWaypointRecord(const CAttributeRecord& record) {
    if (record.TypeId() == CAttributeRecord1071800164::kTypeId) {
        // Copies the record, so MoveOnCourse can write a default into it without touching the
        // source.
        motionRecord = static_cast<const CAttributeRecord1071800164&>(record);
        return true;
    }
    return CWaypoint::ApplyWaypointRecord(record);
}

void CWaypointRing::Init() {
    CGameObject::Init();
    // The graph's file name alone decides whether this is a pursuit ring; only such a ring
    // registers itself with the chase, by id.
    pursuitRing = graph != nullptr && graph->FileName() == kPursuitGraph;
    if (pursuitRing && RingChase().registerRing != nullptr) {
        RingChase().registerRing(id);
    }
}

void CWaypointRing::Update(int32_t dt) {
    CGameObject::Update(dt);
    if (!active) {
        return;
    }
    // Runs down only while the ring is active and stops at 0: 20 ms left and a step of 33 give 0,
    // not -13. Condition 217 waits for that 0.
    activationDelay = std::max(0, activationDelay - dt);
    if (!motionRecord || passed) {
        return;
    }
    MoveOnCourse(dt);
}

// Mode 1 flies the ring back and forth through its home position; mode 2 circles it around that
// position. The axis picks the line of flight or the axis of rotation, and other modes leave the
// ring still.
void CWaypointRing::MoveOnCourse(int32_t dt) {
    CAttributeRecord1071800164& m = *motionRecord;
    const int32_t mode = m.firstValue;
    const int32_t axis = m.secondValue;
    const float speed = m.firstFloat;
    const Vec3 a = axis == 1 ? right : axis == 2 ? up : forward;
    // A negative range asks for the default, which is written back so that later frames skip the
    // lookup.
    if (m.secondFloat < 0.0f) {
        m.secondFloat = static_cast<float>(Number(kRadiusKey));
    }
    const float range = m.secondFloat;
    const Vec3 spawn = homePosition;
    if (mode == 1) {
        if (!motion) {
            return;
        }
        // A ring at rest gets its first push along the axis here; after that its own velocity
        // carries it.
        if (motion->GetVelocity().getLengthSQ() <= 1e-6f) {
            motion->SetMaxSpeed(false, 2.0f * speed);
            motion->SetVelocity(a * speed);
        }
        PlaceAt(position + motion->GetVelocity() * (static_cast<float>(dt) * 0.001f));
        // Tested after the move, so the ring may overshoot the range by one step before it heads
        // home. It then flies through home and out the other side.
        if ((position - spawn).getLengthSQ() > range * range) {
            motion->SetDirection(spawn - position);
            motion->SetSpeed(speed);
        }
    } else if (mode == 2) {
        const Vec3 offset = position - spawn;
        if (std::fabs(offset.x) > 1e-6f || std::fabs(offset.y) > 1e-6f ||
            std::fabs(offset.z) > 1e-6f) {
            // Half the turn in radians, with speed in degrees per second and dt in milliseconds:
            // 90 over 1000 ms gives pi / 4, a turn of 90 degrees. The sine and cosine of it form
            // the quaternion that rotates the offset.
            const float half = static_cast<float>(dt) * speed * kPi / 360000.0f;
            const Vec3 q = a * std::sin(half);
            const float w = std::cos(half);
            const Vec3 qv = q.crossProduct(offset);
            const Vec3 turned = offset + qv * (2.0f * w) + q.crossProduct(qv) * 2.0f;
            PlaceAt(spawn + turned);
        } else {
            // Turning a zero offset would leave the ring at home, so it is first set out at the
            // full range. For axes 0, 1 and 2 the direction chosen differs from the rotation axis,
            // so the next turns have an arm to swing.
            const Vec3 b = axis == 0 ? right : axis == 1 ? up : forward;
            PlaceAt(spawn + b * range);
        }
    }
}

// Tests whether the hero's last step crossed the ring's plane, from either side, and grades the
// crossing by its distance from the centre. An empty result means no crossing this frame, which is
// not the same as a miss.
std::optional<CWaypointRing::Grade> CWaypointRing::GradePass() {
    CGameObjectManager* manager = Manager();
    CGameObject* hero = manager != nullptr ? manager->GetPlayer() : nullptr;
    if (hero == nullptr) {
        return std::nullopt;
    }
    const Vec3 p = hero->position;
    const Vec3 q = hero->previousPosition;
    if (!heroBone && gRingHost != nullptr) {
        heroBone = gRingHost->FindHeroBone(*hero);
    }
    Vec3 u = p;
    Vec3 v = q;
    if (heroBone && gRingHost != nullptr) {
        u = gRingHost->NodeWorldPosition(heroBone);
        // Only the bone's current place is known, so its offset from the hero is assumed unchanged
        // since the previous frame.
        v = q + (u - p);
    }
    const Vec3 o = position;
    const Vec3 n = forward;
    const float r = RadiusUnit() * scale.z;
    // Cheap rejection beyond twice the radius, compared in squares. It also bounds what can count
    // as a miss.
    if ((u - o).getLengthSQ() > 4.0f * r * r) {
        return std::nullopt;
    }
    // The two ends must lie on opposite sides of the plane. Signed distances of 1 and -3 multiply
    // to -3, a crossing; an end exactly on the plane gives 0 and is no pass.
    if (n.dotProduct(u - o) * n.dotProduct(v - o) >= 0.0f) {
        return std::nullopt;
    }
    const Vec3 step = v - u;
    const float along = n.dotProduct(step);
    if (along == 0.0f) {
        return std::nullopt;
    }
    // Fraction of the step at which the plane is met: from 1 to -3 it is (0 - 1) / -4 = 0.25.
    const float t = (n.dotProduct(o) - n.dotProduct(u)) / along;
    const Vec3 x = u + step * t;
    const float stepSq = step.getLengthSQ();
    if ((step * t).getLengthSQ() > stepSq || (x - v).getLengthSQ() > stepSq) {
        return std::nullopt;
    }
    const float d2 = (x - o).getLengthSQ();
    // With a radius of 3, a crossing closer than 2 is perfect, from 2 up to 3 good, and 3 or more
    // a miss.
    const float perfect = r * 2.0f / 3.0f;
    if (d2 < perfect * perfect) {
        return kPerfect;
    }
    return d2 < r * r ? kGood : kMiss;
}

int32_t CWaypointRing::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                         const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 215:
            return gRingHost != nullptr && gRingHost->IsCurrentRouteObject(*this) ? 1 : 0;
        // Asking this condition has effects: each detected crossing shows its grade and plays a
        // sound. A miss does both as well, yet answers 0, so the graph does not treat the ring as
        // passed.
        case 216: {
            const std::optional<Grade> grade = GradePass();
            if (!grade) {
                return 0;
            }
            if (gRingHost != nullptr) {
                gRingHost->ShowPassGrade(*grade);
            }
            if (IObjectSoundManager* sound = Services().sound) {
                sound->PlaySound(*grade == kMiss ? kMissSound : kSuccessSound, Vec3(), "", 1, 1);
            }
            return *grade == kMiss ? 0 : 1;
        }
        case 217:
            return activationDelay < 1 ? 1 : 0;
        default:
            return CWaypoint::EvaluateCondition(state, conditionId, arguments);
    }
}

void CWaypointRing::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                  int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case 163:
            if (gRingHost != nullptr) {
                gRingHost->SetMiniMapTarget(id, markerKind);
            }
            return;
        case 164:
            // A marker removed mid-flash would leave its animation clip
            // running on the next marker given that slot.
            if (gRingHost != nullptr) {
                gRingHost->StopMiniMapTargetAnimation(id, markerKind);
                gRingHost->RemoveMiniMapTarget(id, markerKind);
            }
            return;
        case 387:
            PassAndContinue();
            return;
        case 388:
            PassAndArm();
            return;
        // Consumed without effect, so the base class never receives this action.
        case 389:
            return;
        default:
            CWaypoint::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

// Wakes the ring two places ahead: passing the first of three rings activates the third, and if no
// ring follows that one it gets the last-ring marker. Setting passed also stops this ring's own
// motion.
void CWaypointRing::PassAndContinue() {
    passed = true;
    CGameObject* next = ObjectById(GetNextWaypointId());
    if (next == nullptr) {
        return;
    }
    if (gRingHost != nullptr) {
        gRingHost->PlayMiniMapTargetAnimation(next->id, kMarkerKind);
    }
    // Only the object right after the next one is looked at: a ring that
    // a plain way-point follows counts as the course's last.
    CWaypointRing* after = AsRing(ObjectById(next->GetNextPathNodeId()));
    if (after == nullptr) {
        return;
    }
    after->active = 1;
    if (AsRing(ObjectById(after->GetNextWaypointId())) == nullptr) {
        after->markerKind = kLastMarkerKind;
    }
}

// Activates up to a set number of rings ahead, each due one step later than the one before: with a
// count of 3 and a step of 200 the delays are 0, 200 and 400.
void CWaypointRing::PassAndArm() {
    passed = true;
    if (RingChase().addChaseTime != nullptr) {
        RingChase().addChaseTime(Number(kRingTimeKey));
    }
    const int32_t count = Number(kArmCountKey);
    const int32_t step = Number(kDelayStepKey);
    if (count < 1) {
        return;
    }
    int64_t delay = 0;
    int32_t handled = 0;
    // A course that loops back on itself without enough rings ends where it
    // meets a node it has already walked.
    std::unordered_set<const CGameObject*> visited{this};
    CGameObject* node = this;
    while (handled < count) {
        node = ObjectById(node->GetNextPathNodeId());
        if (node == nullptr || !visited.insert(node).second) {
            return;
        }
        CWaypointRing* ring = AsRing(node);
        // Plain way-points are walked over without using up the count or adding delay.
        if (ring == nullptr) {
            continue;
        }
        // A ring that is already active keeps its running delay, but still takes its place in the
        // count and in the delay sequence.
        if (!ring->active) {
            ring->active = 1;
            ring->activationDelay =
                static_cast<int32_t>(std::clamp<int64_t>(delay, INT32_MIN, INT32_MAX));
        }
        if (handled == 0) {
            FrameIfOutOfView(*ring);
        }
        delay += step;
        ++handled;
    }
}

void CWaypointRing::FrameIfOutOfView(const CGameObject& ring) {
    IGameCamera* camera = Services().gameCamera;
    Vec3 eye;
    Vec3 target;
    if (camera == nullptr || gRingHost == nullptr || !gRingHost->CameraView(eye, target)) {
        return;
    }
    ReadViewNumbers();
    const Vec3 f = UnitOrZero(target - eye);
    const Vec3 g = UnitOrZero(ring.position - eye);
    const float cosine = f.dotProduct(g);
    // Frames a ring that is ahead of the eye but outside the cone. With a cone of 30 degrees
    // (0.866), a ring at 45 degrees (0.707) is framed; one at 10 degrees is already in view, and
    // one at 90 degrees or more is left alone.
    if (cosine > 0.0f && cosine < gTuning.coneCosine) {
        CameraFocusRequest request;
        request.targetId = ring.id;
        request.timeMs = gTuning.framingMs + 1;
        request.keepPlayer = true;
        request.distance = static_cast<float>(gTuning.framingMs);
        request.angle = 180.0f;
        request.blend = 0.5f;
        camera->FocusOnTarget(request);
    }
}

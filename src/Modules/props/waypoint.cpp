/*
 * Links waypoints and route points by id and turns a waypoint chain into lists of positions. Level
 * records first fill in the links; the path builders then walk the chain through
 * GetNextPathNodeId, gather its positions, and pass consecutive pairs with a look-ahead point to
 * SampleSegment. The results are appended to the caller's lists, which are not cleared. Ids are
 * resolved again on every walk, and a branch may answer differently each time, so two walks from
 * the same start can give different paths.
 */
#include "waypoint.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "attribute_record.h"
#include "game_random.h"
#include "motion_component.h"

namespace {

CGameObject* LiveObject(int32_t id) {
    return CGameObject::FindById(id);
}

template <class T>
const T* RecordAs(const CAttributeRecord& record) {
    // The cast is unchecked and relies on each record class having a type id of its own.
    return record.TypeId() == T::kTypeId ? static_cast<const T*>(&record) : nullptr;
}

// The chain's positions from `start`: each node's next id is asked once (a
// branch draws anew on every question), and the walk ends at a missing
// object or at any node it has already met, so a lasso A, B, C, B ends too.
void AppendChainPositions(const CGameObject& start, std::vector<Vec3>& positions,
                          std::vector<int32_t>* nodes) {
    std::unordered_set<const CGameObject*> visited;
    const CGameObject* current = &start;
    // The insert does two jobs: it records the node and reports whether it was new, so a repeated
    // node ends the loop before its position is added.
    while (current != nullptr && visited.insert(current).second) {
        positions.push_back(current->position);
        if (nodes != nullptr) {
            nodes->push_back(current->id);
        }
        current = LiveObject(current->GetNextPathNodeId());
    }
}

void SamplePairs(const CWaypoint& start, std::vector<Vec3>& points, const std::vector<Vec3>& q) {
    for (size_t i = 0; i + 1 < q.size(); ++i) {
        // The last pair has no point after it, so its own end stands in. For three points the
        // calls use (q0, q1, q2) and then (q1, q2, q2); fewer than two points give no samples.
        const Vec3& e = i + 2 < q.size() ? q[i + 2] : q[i + 1];
        CWaypoint::SampleSegment(start, points, q[i], q[i + 1], e, false);
    }
}

// The number of steps of a segment of length `len`; -1 when the segment
// yields nothing (a length that is no number).
int64_t SegmentCount(float len, bool thin) {
    if (!std::isfinite(len)) {
        return -1;
    }
    // A length of 250.7 gives 251 steps, or 2 when thinned; length 0 gives 1, so the count can be
    // divided by.
    const double steps = std::floor(static_cast<double>(len) + 1.0);
    // The limit is applied while the value is still a double, because a huge length would not fit
    // the integer. It is a hundred times the final limit so that thinning can still divide by 100
    // and reach the full number of points.
    int64_t count = static_cast<int64_t>(
        std::min(steps, static_cast<double>(CWaypoint::kMaxSegmentPoints) * 100.0));
    if (thin && count > 100) {
        count /= 100;
    }
    return std::min<int64_t>(count, CWaypoint::kMaxSegmentPoints);
}

}  // namespace

CWaypoint::CWaypoint(int32_t typeId) : CGameObject(typeId) {}
CWaypoint::~CWaypoint() = default;

void CWaypoint::Activate() {
    if (motion != nullptr) {
        motion->SetEnabled(false);
    }
    CGameObject::Activate();
}

bool CWaypoint::ApplyWaypointRecord(const CAttributeRecord& record) {
    if (const auto* info = RecordAs<CAttributeRecord169392910>(record)) {
        name = info->text;
        infoValue1 = info->firstValue;
        // Names accumulate over repeated records, while the other fields take the latest values.
        names.insert(names.end(), info->texts.begin(), info->texts.end());
        infoValue2 = info->secondValue;
    } else if (const auto* link = RecordAs<CAttributeRecord1693384758>(record)) {
        // The second flag and the four bytes are not consulted.
        nextId = link->firstValue;
        linkFlag = link->firstFlag;
        curved = link->secondValue;
        speedValue = link->thirdValue;
    } else if (const auto* shortLink = RecordAs<CAttributeRecord297555802>(record)) {
        // The short link leaves the speed alone.
        nextId = shortLink->firstValue;
        linkFlag = shortLink->flag;
        curved = shortLink->secondValue;
    } else {
        return false;
    }
    return true;
}

void CWaypoint::CollectChainPoints(const CGameObject& start, std::vector<Vec3>& points,
                                   int32_t stopId) {
    std::unordered_set<const CGameObject*> visited{&start};
    const CGameObject* current = &start;
    points.push_back(current->position);
    for (;;) {
        const CGameObject* next = LiveObject(current->GetNextPathNodeId());
        if (next == nullptr) {
            return;
        }
        // The stop id is tested before the visited set, so a closed route can return to its start:
        // for A, B, C, A with A as the stop, the result is A, B, C, A. The start itself is never
        // compared, or that walk would end at once.
        if (next->id == stopId) {
            points.push_back(next->position);
            return;
        }
        if (!visited.insert(next).second) {
            return;
        }
        current = next;
        points.push_back(current->position);
    }
}

void CWaypoint::BuildSmoothPath(const CWaypoint& start, std::vector<Vec3>& points,
                                const Vec3& startPoint, std::vector<int32_t>* nodes) {
    // The start point is not a node and gets no id, so the ids line up with the positions from the
    // second one on.
    std::vector<Vec3> q{startPoint};
    AppendChainPositions(start, q, nodes);
    SamplePairs(start, points, q);
}

void CWaypoint::BuildPathWithEnds(const CWaypoint& start, std::vector<Vec3>& points,
                                  const std::vector<Vec3>& leading, const Vec3& end) {
    std::vector<Vec3> q = leading;
    AppendChainPositions(start, q, nullptr);
    // The zero vector means no end point, so an end exactly at the world origin cannot be asked
    // for.
    if (end.getLength() > 0.0f) {
        q.push_back(end);
    }
    SamplePairs(start, points, q);
}

void CWaypoint::SampleSegment(const CWaypoint& node, std::vector<Vec3>& points, const Vec3& a,
                              const Vec3& b, const Vec3& e, bool thin) {
    const Vec3 d = b - a;
    const float len = d.getLength();
    const int64_t count = SegmentCount(len, thin);
    if (count < 0) {
        return;
    }
    // The curved flag of the node passed in decides, which for a whole path is the start node's
    // flag and not that of each node along it.
    if (node.curved != 0) {
        // The cubic Hermite curve from A to B with start tangent d/2 and
        // end tangent (E - A)/2.
        const Vec3 f = (e - a) * 0.5f;
        const Vec3 c1 = d * 0.5f;
        // The coefficients add up to d, so the curve ends on B. Along one axis with A 0, B 4 and E
        // 8, they are 2, 4 and -2, whose sum is 4.
        const Vec3 c2 = d * 2.0f - f;
        const Vec3 c3 = f - d * 1.5f;
        for (int64_t i = 0; i <= count; ++i) {
            const float r = static_cast<float>(static_cast<double>(i) / static_cast<double>(count));
            points.push_back(a + c1 * r + c2 * (r * r) + c3 * (r * r * r));
        }
        return;
    }
    // Dividing by count + 1 stops the points one step before B, so a following segment can add B
    // without repeating it. Length 3 gives count 4 and step 0.6, hence points at 0, 0.6, 1.2, 1.8
    // and 2.4.
    const float step = len / static_cast<float>(count + 1);
    Vec3 u = d;
    // With A equal to B there is no direction to normalise; the step is 0 and A is added twice.
    if (len > 0.0f) {
        u.normalize();
    }
    for (int64_t i = 0; i <= count; ++i) {
        points.push_back(a + u * (step * static_cast<float>(i)));
    }
}

void CWaypoint::SampleSegmentWithSpeeds(const CWaypoint& node, std::vector<int32_t>& speeds,
                                        std::vector<Vec3>& points, const Vec3& a, const Vec3& b,
                                        const Vec3& e, bool thin) {
    const size_t first = points.size();
    SampleSegment(node, points, a, b, e, thin);
    // One speed is added per new point, so the two lists stay matched by index only if they had
    // equal lengths on entry.
    speeds.insert(speeds.end(), points.size() - first, node.SpeedOrDefault());
}

int32_t CWaypointBranch::GetNextWaypointId() const {
    if (candidates.empty()) {
        return -1;
    }
    // Converting to an unsigned type first keeps the index in range whatever the sign of the draw.
    // An id listed twice is twice as likely: in 5, 5, 7 it holds two of the three places.
    return candidates[static_cast<size_t>(GameRand()) % candidates.size()];
}

bool CWaypointBranch::ApplyWaypointRecord(const CAttributeRecord& record) {
    if (const auto* list = RecordAs<CAttributeRecord1913126020>(record)) {
        // The flags and values after the ids are not consulted.
        for (int32_t id : list->values) {
            if (id > 0) {
                candidates.push_back(id);
            }
        }
        return true;
    }
    // A link record still sets nextId here, but the branch takes its next id from the candidates
    // alone.
    return CWaypoint::ApplyWaypointRecord(record);
}

CRoutePoint::CRoutePoint(int32_t typeId) : CGameObject(typeId) {}
CRoutePoint::~CRoutePoint() = default;

void CRoutePoint::Update(int32_t dt) {
    if (timeBeforeSleep != -1) {
        // The floor at 0 matters because -1 means that no countdown runs: 1 left with dt 2 would
        // otherwise give -1 and switch the timer off.
        timeBeforeSleep = std::max(0, timeBeforeSleep - dt);
    }
}

bool CRoutePoint::ApplyRoutePointRecord(const CAttributeRecord& record) {
    if (const auto* link = RecordAs<CAttributeRecord1304457712>(record)) {
        // Stored as next id, value 2, value 5, value 6, value 3, value 4.
        nextId = link->values[0];
        values[0] = link->values[1];
        values[3] = link->values[2];
        values[4] = link->values[3];
        values[1] = link->values[4];
        values[2] = link->values[5];
        // GetNextPoint tries the cached id before nextId, so code that changes nextId has to reset
        // the cache as well.
        mCachedNextId = -1;
    } else if (const auto* rows = RecordAs<CAttributeRecord679715598>(record)) {
        // The record is copied, so the point does not depend on the caller's record afterwards; a
        // later one of the same type replaces it.
        entries = *rows;
    } else if (const auto* names = RecordAs<CAttributeRecord1659154800>(record)) {
        animations = *names;
    } else if (const auto* stopRecord = RecordAs<CAttributeRecord1293114948>(record)) {
        stop = *stopRecord;
    } else {
        return false;
    }
    return true;
}

CGameObject* CRoutePoint::GetNextPoint() {
    if (mCachedNextId != -1) {
        // A cached id whose object has gone falls through to a new lookup of nextId.
        if (CGameObject* cached = LiveObject(mCachedNextId)) {
            return cached;
        }
    }
    if (nextId < 1) {
        return nullptr;
    }
    CGameObject* next = LiveObject(nextId);
    mCachedNextId = next != nullptr ? nextId : -1;
    return next;
}

const std::string* CRoutePoint::GetAnimationName(int32_t index) const {
    // The negative test must come before the conversion to an unsigned type. The returned pointer
    // leads into the stored record and holds only until another names record replaces it.
    if (!animations || index < 0 || static_cast<size_t>(index) >= animations->texts.size()) {
        return nullptr;
    }
    return &animations->texts[static_cast<size_t>(index)];
}

std::string CRoutePoint::AnimationOr(int32_t index, const char* fallback) const {
    const std::string* found = GetAnimationName(index);
    return found != nullptr ? *found : std::string(fallback);
}

CPassiveMarker::CPassiveMarker(int32_t typeId) : CGameObject(typeId) {}
CPassiveMarker::~CPassiveMarker() = default;

void CPassiveMarker::Update(int32_t dt) {
    // Follows the same rule as CRoutePoint: -1 is left alone, and a running timer stops at 0.
    if (timeBeforeSleep != -1) {
        timeBeforeSleep = std::max(0, timeBeforeSleep - dt);
    }
}

// Way-points and route points: the small invisible level objects routes are
// laid out of. A way-point names the id of the next one, so a route is a
// chain that scripted movers follow (quest characters walking or flying,
// escorts, spawned enemies); the path operations turn a chain into sampled
// points. Route points carry the stop and animation records of movers that
// halt along their way; the passive marker only counts its life down. The
// object manager owns them like any object; the chain is read by id on every
// walk, so a way-point removed by a graph is simply the chain's end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attribute_records_quest.h"
#include "game_object.h"

class CAttributeRecord;

class CWaypoint : public CGameObject {
public:
    // A segment sampled into more points than this comes only from a broken
    // level (a way-point placed absurdly far away); the segment is cut there
    // rather than allocating without bound.
    static constexpr int64_t kMaxSegmentPoints = 1 << 20;
    // The speed handed out for a way-point without one.
    static constexpr int32_t kDefaultSpeed = 100;

    explicit CWaypoint(int32_t typeId);
    ~CWaypoint() override;

    // Way-points take no part in the neighbour queries: the motion
    // component is switched off before the object activates.
    void Activate() override;
    int32_t GetNextPathNodeId() const override { return GetNextWaypointId(); }
    // The id of the way-point after this one, -1 at the route's end.
    virtual int32_t GetNextWaypointId() const { return nextId; }
    // Keeps the fields of one of the way-point's class records; false for a
    // record of another type.
    virtual bool ApplyWaypointRecord(const CAttributeRecord& record);

    // The speed value as movers read it (0 stands for the default).
    int32_t SpeedOrDefault() const { return speedValue != 0 ? speedValue : kDefaultSpeed; }

    // --- Path operations: they read the chain through the object manager
    // and append points to the caller's list. Every walk ends at an object
    // it has already visited, so a loop or a lasso yields each node once.

    // The positions of the chain from `start`, up to and including the node
    // whose id is `stopId`.
    static void CollectChainPoints(const CGameObject& start, std::vector<Vec3>& points,
                                   int32_t stopId);
    // `startPoint`, then the chain's positions, sampled pair by pair with
    // the start node's curved flag; `nodes` (when given) receives the ids of
    // the chain's nodes, the start's first.
    static void BuildSmoothPath(const CWaypoint& start, std::vector<Vec3>& points,
                                const Vec3& startPoint, std::vector<int32_t>* nodes);
    // The leading points, the chain's positions and the end point (left out
    // when it is the zero vector), sampled pair by pair.
    static void BuildPathWithEnds(const CWaypoint& start, std::vector<Vec3>& points,
                                  const std::vector<Vec3>& leading, const Vec3& end);
    // The segment A to B (E the point after B): a Hermite curve including
    // both ends when `node` is curved, else straight steps that stop short
    // of B. `thin` samples a long segment a hundred times less densely.
    static void SampleSegment(const CWaypoint& node, std::vector<Vec3>& points, const Vec3& a,
                              const Vec3& b, const Vec3& e, bool thin);
    // The same points, each followed by the node's speed in `speeds`.
    static void SampleSegmentWithSpeeds(const CWaypoint& node, std::vector<int32_t>& speeds,
                                        std::vector<Vec3>& points, const Vec3& a, const Vec3& b,
                                        const Vec3& e, bool thin);

    std::string name;
    std::vector<std::string> names;
    int32_t infoValue1 = 0;
    int32_t infoValue2 = 0;
    int32_t nextId = -1;
    int32_t curved = 0;
    // 0 stands for kDefaultSpeed where a speed is handed out.
    int32_t speedValue = 0;
    bool linkFlag = false;
};

// A way-point that other objects look for as a route's start.
class CEntryWaypoint : public CWaypoint {
public:
    explicit CEntryWaypoint(int32_t typeId) : CWaypoint(typeId) {}
};

// A way-point whose next way-point is drawn at random from its candidates
// each time it is asked.
class CWaypointBranch : public CWaypoint {
public:
    explicit CWaypointBranch(int32_t typeId) : CWaypoint(typeId) {}
    int32_t GetNextWaypointId() const override;
    bool ApplyWaypointRecord(const CAttributeRecord& record) override;

    // Only ids above 0 enter.
    std::vector<int32_t> candidates;
};

// A point of a scripted mover's route with what the mover does there: its
// entries, its move and idle animations and its stop record.
class CRoutePoint : public CGameObject {
public:
    static constexpr const char* kDefaultMoveAnimation = "combat_forwardmove_loop";
    static constexpr const char* kDefaultIdleAnimation = "combat_idle_loop";

    explicit CRoutePoint(int32_t typeId);
    ~CRoutePoint() override;

    // Only the life timer counts down: no components, no graph.
    void Update(int32_t dt) override;
    bool ApplyRoutePointRecord(const CAttributeRecord& record);

    // The route point after this one; none when the next id is below 1 or
    // names no live object.
    CGameObject* GetNextPoint();
    // The index-th animation name, null without the record or out of range.
    const std::string* GetAnimationName(int32_t index) const;
    // The animation at `index`, else `fallback`.
    std::string AnimationOr(int32_t index, const char* fallback) const;

    int32_t nextId = -1;
    // Values 2 to 6 of the link record, at indexes 0 to 4.
    int32_t values[5] = {0, 0, 0, 0, 0};
    std::optional<CAttributeRecord679715598> entries;
    std::optional<CAttributeRecord1659154800> animations;
    std::optional<CAttributeRecord1293114948> stop;

private:
    // The next point is cached by id, never by address: the object manager
    // may delete it, and the lookup then answers none.
    int32_t mCachedNextId = -1;
};

// A marker with no behaviour of its own: it only counts its life down.
class CPassiveMarker : public CGameObject {
public:
    explicit CPassiveMarker(int32_t typeId);
    ~CPassiveMarker() override;
    void Update(int32_t dt) override;
};

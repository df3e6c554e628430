// Tracers: small counted objects a ribbon trail asks, once a frame, where the
// point it follows is now. The trail and whoever drives the tracer (a touch,
// a gun, a game object) share it; the driver ends it by setting a stop time,
// and the trail manager removes the trail once the tracer is inactive.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>
#include <utility>

#include "fixed_string128.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

// The keys a trail asks its tracer for, built once.
const FixedString128& TracerKeyPos();                 // "TR_BC_Pos"
const FixedString128& TracerKeyNumSubTracers();       // "TR_BC_NumSubTracers"
const FixedString128& TracerKeyMinDistanceWithDir();  // "TR_BC_MinDistanceWithDir"

class CTracer : public vertix::IRefCounted {
public:
    CTracer() = default;

    // Each getter answers whether the key is provided; an unknown key leaves
    // the output untouched so that the caller's default stands.
    virtual bool GetVector(const FixedString128& key, vertix::core::vector3df& out);
    virtual bool GetVector2(const FixedString128& key, float* out);
    virtual bool GetFloat(const FixedString128& key, float& out);
    virtual bool GetInt(const FixedString128& key, int32_t& out);
    virtual bool GetBool(const FixedString128& key, bool& out);
    virtual bool GetString(const FixedString128& key, std::string& out);
    virtual void Update(float frameTimeMs);

    // Ends the tracer: it stops being sampled and fades over `durationMs`.
    // Nothing for a tracer that is no longer active.
    void Stop(float durationMs);

    // Set by a trail around each query: 0 for a single point, the point's
    // index for a multi-point trace, -1 outside a query.
    int32_t subTracerIndex = -1;
    float remainingStopTimeMs = FLT_MAX;
    float stopDurationMs = FLT_MAX;
    bool active = true;
    bool stopping = false;

protected:
    ~CTracer() override = default;
};

// A touch point in screen pixels; answers (x, y, 0).
class CScreenPointTracer : public CTracer {
public:
    bool GetVector(const FixedString128& key, vertix::core::vector3df& out) override;
    void SetPoint(float px, float py) {
        x = px;
        y = py;
    }

    float x = 0.0f;
    float y = 0.0f;
};

// Two world points, for a line from a gun's muzzle to its target: sub-tracer
// 0 is the first, 1 the second.
class CTwoPointTracer : public CTracer {
public:
    bool GetVector(const FixedString128& key, vertix::core::vector3df& out) override;
    bool GetInt(const FixedString128& key, int32_t& out) override;

    vertix::core::vector3df points[2];
};

// Where a game object (or one of its nodes) is in the world; the object
// manager's side of the object tracer.
class IObjectPositionSource {
public:
    virtual ~IObjectPositionSource() = default;
    // False when the object (or the named node) no longer exists.
    virtual bool GetObjectPosition(int32_t objectId, const std::string& nodeName,
                                   vertix::core::vector3df& out) = 0;
};

// Follows a game object by id, optionally one of its nodes by name. Becomes
// inactive at once when the object is gone, so its trail goes on the next
// update instead of drawing toward a stale point.
class CObjectTracer : public CTracer {
public:
    // The source is not owned and must outlive the tracer or be cleared.
    CObjectTracer(IObjectPositionSource* source, int32_t objectId, std::string nodeName)
        : mSource(source), mObjectId(objectId), mNodeName(std::move(nodeName)) {}

    bool GetVector(const FixedString128& key, vertix::core::vector3df& out) override;
    void Update(float frameTimeMs) override;
    void ClearSource() { mSource = nullptr; }

private:
    void Lose();

    IObjectPositionSource* mSource;
    int32_t mObjectId;
    std::string mNodeName;
};

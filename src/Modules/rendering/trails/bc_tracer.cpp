/*
 * Answers a trail's keyed queries for the point it follows. The base class refuses every key, and
 * derived tracers override just the getters they can serve, leaving the output untouched on
 * refusal. Stop records the fade time and leaves the tracer active, while an object tracer turns
 * itself inactive once its position lookup fails.
 */
#include "bc_tracer.h"

const FixedString128& TracerKeyPos() {
    static const FixedString128 key("TR_BC_Pos");
    return key;
}

const FixedString128& TracerKeyNumSubTracers() {
    static const FixedString128 key("TR_BC_NumSubTracers");
    return key;
}

const FixedString128& TracerKeyMinDistanceWithDir() {
    static const FixedString128 key("TR_BC_MinDistanceWithDir");
    return key;
}

bool CTracer::GetVector(const FixedString128&, vertix::core::vector3df&) {
    return false;
}
bool CTracer::GetVector2(const FixedString128&, float*) {
    return false;
}
bool CTracer::GetFloat(const FixedString128&, float&) {
    return false;
}
bool CTracer::GetInt(const FixedString128&, int32_t&) {
    return false;
}
bool CTracer::GetBool(const FixedString128&, bool&) {
    return false;
}
bool CTracer::GetString(const FixedString128&, std::string&) {
    return false;
}
void CTracer::Update(float) {}

void CTracer::Stop(float durationMs) {
    if (!active) {
        return;
    }
    // Both start equal, so their ratio gives the fade: 25 ms into a 100 ms stop it is 0.75, and
    // alpha 255 becomes 191. A second call while stopping restarts the time.
    remainingStopTimeMs = durationMs;
    stopDurationMs = durationMs;
    stopping = true;
}

bool CScreenPointTracer::GetVector(const FixedString128& key, vertix::core::vector3df& out) {
    if (key != TracerKeyPos()) {
        return false;
    }
    out = vertix::core::vector3df(x, y, 0.0f);
    return true;
}

bool CTwoPointTracer::GetVector(const FixedString128& key, vertix::core::vector3df& out) {
    if (key != TracerKeyPos()) {
        return false;
    }
    // Outside a query (index -1) the first point is the answer.
    out = points[subTracerIndex == 1 ? 1 : 0];
    return true;
}

bool CTwoPointTracer::GetInt(const FixedString128& key, int32_t& out) {
    if (key != TracerKeyNumSubTracers()) {
        return false;
    }
    out = 2;
    return true;
}

void CObjectTracer::Lose() {
    // Also cancels a fade already running.
    active = false;
    stopping = false;
    remainingStopTimeMs = 0.0f;
}

bool CObjectTracer::GetVector(const FixedString128& key, vertix::core::vector3df& out) {
    if (key != TracerKeyPos() || !active) {
        return false;
    }
    // A local, so a lookup that fails halfway cannot alter the caller's default.
    vertix::core::vector3df position;
    if (mSource == nullptr || !mSource->GetObjectPosition(mObjectId, mNodeName, position)) {
        Lose();
        return false;
    }
    out = position;
    return true;
}

// Looks the object up even when no position is asked for, as while the trail is stopping.
void CObjectTracer::Update(float) {
    vertix::core::vector3df position;
    if (active &&
        (mSource == nullptr || !mSource->GetObjectPosition(mObjectId, mNodeName, position))) {
        Lose();
    }
}

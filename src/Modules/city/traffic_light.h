// The traffic-light prop at the corner of a crossing arm. It does not time
// itself: its crossing sets its state as the phases change, and drivers read
// the state of the light ahead. Hidden and inactive when the device runs
// without traffic lights. The object manager owns it.
#pragma once

#include <cstdint>

#include "game_object.h"

namespace vertix::scene {
struct SCameraFrustum;
}

class CTrafficLight : public CGameObject {
public:
    static constexpr int32_t kTypeId = 120000;
    static constexpr int32_t kRecordType = 832096197;
    enum State : int32_t { kGreen = 0, kYellow = 1, kRed = 2 };
    // Beyond these the light is not drawn.
    static constexpr float kMaxHeightDifference = 10000.0f;
    static constexpr float kMaxDistanceSquared = 36000000.0f;

    explicit CTrafficLight(int32_t typeId = kTypeId);

    void Activate() override;
    void Update(int32_t dt) override;
    void ApplyModelRecord(const ModelRecord& record) override;
    bool IsVisible() const override;
    // The distance and frustum tests of IsVisible for a light at `where`
    // whose model box (local) is `box`, seen from `eye`.
    static bool VisibleFrom(const Vec3& where, const vertix::core::aabbox3df& box, const Vec3& eye,
                            const vertix::scene::SCameraFrustum& frustum);
    virtual int32_t GetRecordType() const { return kRecordType; }

    // The record's initial state, stored without an animation.
    void ApplyStateRecord(int32_t value) { state = value; }
    // Stores the state; 0, 1 and 2 play their clip.
    void SetState(int32_t value);
    // Named apart from the object's own GetState (its activation state).
    int32_t GetLightState() const { return state; }

    int32_t state = kGreen;
};

// The hero's swing (node type 19): hanging on a line fired at the hold point
// and swinging under it like a pendulum. The state owns the swing's physics
// (the line's length and stretch, gravity along the arc, the start push, pad
// steering, slow-down and the speed limit), its clip sequence, the decision
// when the swing may end and how the hero leaves the line. It never finishes
// by itself: the graph leaves it on the hero's condition values 107 (abort),
// 109 (how the swing ended) and 110 (release allowed, answered here).
#pragma once

#include <string>

#include "hero_conditions.h"
#include "hero_state.h"

class CMotionComponent;
class CWebLine;

// The "Swing" keys the swing reads every frame; the table holds them all.
struct SwingTuning {
    float silkPredLen = 0.0f;
    float gravitySpeedRate = 0.0f;
    float padFrontRate = 0.0f;
    float padStrafeRate = 0.0f;
    float slowDownRate = 0.0f;
    float speedRateBase = 0.0f;
    float forceSwingOutMinSpeedRate = 0.0f;
    float silkLenChangeRate = 0.0f;
    float holdPointDownRate = 0.0f;
    int32_t swingFrontDir = 0;
    bool isAutoSwingOut = false;
    bool isSwingOutRightAfterRelease = false;
    bool isKeepDir = false;
    float swingStartAccRate = 0.0f;
    float headupToSwingoutCheckSpeed = 0.0f;

    static SwingTuning Read();
};

// The longest the line may be with the hero `drop` below the anchor: the
// entry length stretched by drop / L × rate, between once and twice L.
float SwingLineMaxLength(float lineLength, float drop, float stretchRate);
// How far the line may pull the hero toward the anchor in one frame.
float SwingPullLimit(int32_t dt, float silkPredLen);
// The pad push's vertical damping: a push that climbs steeply loses most of
// its climb, one that dives loses in proportion. A zero push stays zero.
Vec3 DampSwingPush(Vec3 push, bool stuck);
// The swing's speed factor for its unit direction: a swing going downward
// is slowed in proportion to its slope, weighted by `rateBase`.
float SwingSlopeFactor(const Vec3& direction, float rateBase);

// The move pad as the swing states read it: x right and y down the screen,
// each in [-1, 1]; off without the in-game HUD's pad or below level 2.
struct SwingPad {
    bool on = false;
    float x = 0.0f;
    float y = 0.0f;
    static SwingPad Read(const CMainCharacter& hero);
};

// The contact the character controller reported this frame: the wall
// beside the body first, else the ground under it; the normal normalised.
struct SwingContact {
    bool hit = false;
    Vec3 normal;
    int32_t kind = 0;
    static SwingContact Read(const CMotionComponent& motion);
};

// The carried character's clip while the hero swings with it, and back.
struct CarriedClip {
    std::string animation;
    bool loop = false;
    // Saves the carried character's clip and plays the hanging loop; nothing
    // without a carried character that lives.
    void Take();
    void Restore() const;
};

class CStateSwing : public CHeroState, public IHeroStateValues {
public:
    // The hold point is moved ahead of the hero when the direction to it
    // has a cosine below this with the heading.
    static constexpr float kAheadMinCos = 0.05f;
    static constexpr float kAheadExtra = 200.0f;
    // 89.9 degrees: the hero slides along near-vertical walls.
    static constexpr float kSwingMaxSlope = 1.569051f;
    static constexpr int32_t kStuckAbortMs = 800;
    static constexpr float kAboveAnchorAbort = 2000.0f;
    static constexpr int32_t kLineBlockedAbortMs = 200;
    static constexpr int32_t kHeadupReleaseMs = 801;
    static constexpr int32_t kPhaseChangeMs = 299;
    // The in-game HUD's swing control.
    static constexpr int32_t kSwingControl = 11;

    using CHeroState::CHeroState;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool stop) override;
    // 110: whether the swing may end now.
    int32_t HeroStateValue(int32_t conditionId) const override {
        return conditionId == 110 ? (releaseAllowed ? 1 : 0) : 0;
    }

    bool wallRunAnimStarted = false;
    bool wallFollow = false;
    bool releaseAllowed = false;
    bool rising = false;
    bool invertPad = false;
    Vec3 followedWallNormal;
    float lineLength = 0.0f;
    int32_t startAccTimeMs = 0;
    Vec3 startDirection;
    Vec3 lastPosition;
    int32_t stuckTimeMs = 0;
    int32_t lineBlockedTimeMs = 0;
    int32_t headupTimeMs = 0;
    Vec3 anchor;
    int32_t swingTimeMs = 0;
    int32_t phaseTimeMs = 0;
    Vec3 releaseVelocity;
    float savedMaxSlope = 0.0f;
    float speed = 0.0f;
    float entryFallSpeed = 0.0f;
    float slideFactor = 0.0f;
    std::string savedAnimation;
    CarriedClip carried;

private:
    // One frame's velocity V from the line's geometry, gravity, the pad and
    // the pushes; `u` is the unit line toward the anchor (zero at distance
    // 0), `ffwd`/`fside` the pad's world directions and deflections.
    Vec3 SwingVelocity(int32_t dt, CMotionComponent& motion, const SwingTuning& t, const Vec3& u,
                       const Vec3& ffwd, const Vec3& fside, float padX, float padY);
    // Wall following and contacts; may place the hero and end the swing on
    // a wall.
    void FollowWall(CMainCharacter& hero, const Vec3& u, Vec3& velocity);
    // Returns whether `releaseVelocity` was left unchanged.
    bool TrackPhase(const Vec3& previousDirection, const Vec3& toAnchor, const Vec3& velocity,
                    const Vec3& before);
    void DecideRelease(CMainCharacter& hero, const SwingTuning& t, const Vec3& velocity,
                       const Vec3& before);
    void ChooseAnimation(CMainCharacter& hero, const SwingTuning& t, const Vec3& velocity,
                         const Vec3& before, bool near);
    void LeaveLine(CMainCharacter& hero);
};

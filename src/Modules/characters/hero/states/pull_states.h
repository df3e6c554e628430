// The two web pulls: the mission pull (node type 34), which holds the hero
// in place with a line from each hand to a mission object while the player
// plays the tapping mini-game, and the timed pull (35), which tugs at the
// object the hero touched for two seconds. The graph instance owns them.
#pragma once

#include <cstdint>

#include "hero_state.h"

class CStateWebPull : public CHeroState {
public:
    using CHeroState::CHeroState;
    // The pulled object of this type takes lines on its hold points in any
    // quest.
    static constexpr int32_t kPullTargetType = 65014;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
    // While the target is set the graph decides the end; a target id that
    // names no object ends the state at once instead of waiting on nothing.
    bool IsFinished(IScriptHost& host) override;

    bool targetMissing = false;
};

class CStateWebPullLoop : public CHeroState {
public:
    using CHeroState::CHeroState;
    static constexpr int32_t kDurationMs = 2000;
    void Enter(IScriptHost& host, bool isNew) override;
    void Update(int32_t dt, IScriptHost& host) override;
    void Exit(IScriptHost& host, bool clearTimes) override;
    // Just over two seconds, or at once when there was nothing to pull.
    bool IsFinished(IScriptHost&) override { return pickupMissing || elapsedMs > kDurationMs; }

    int32_t elapsedMs = 0;
    bool pickupMissing = false;
};

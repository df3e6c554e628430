// The flying boss's ring chase as its rings see it. The rings are mission
// props and the boss an enemy, and neither library knows the other: the
// boss asks a ring through IChaseRing, and a ring reaches the boss through
// the hooks the game installs with the boss's own functions.
#pragma once

#include <cstdint>

// A ring of the ring challenge as the flying boss's graph asks it (condition
// 334): whether the hero has passed it.
class IChaseRing {
public:
    virtual ~IChaseRing() = default;
    virtual bool IsPassed() const = 0;
};

// What a ring tells the pursuit boss. Unset hooks do nothing: a level
// without the boss has no chase to feed.
struct RingChaseHooks {
    // The ring is one of the chase's rings (each id counts once).
    void (*registerRing)(int32_t objectId) = nullptr;
    // A pass adds this many ms to the chase time the bosses share.
    void (*addChaseTime)(int32_t ms) = nullptr;
};

inline RingChaseHooks& RingChase() {
    static RingChaseHooks hooks;
    return hooks;
}

inline void SetRingChaseHooks(const RingChaseHooks& hooks) {
    RingChase() = hooks;
}

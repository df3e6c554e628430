// Small roles an object may take that code below its class asks about by a
// cast: the objects, the city and the projectiles know these, not the hero's
// or the traffic's classes.
#pragma once

#include <cstdint>

// An object whose motion carries drive objects (the traffic's vehicles).
class IDriveObjectsHolder {
public:
    virtual bool HasDriveObjects() const = 0;

protected:
    ~IDriveObjectsHolder() = default;
};

// An object driven along its heading at a speed of its own (the traffic's
// cars), which a missile leads.
class IDrivenTarget {
public:
    virtual float DrivenSpeed() const = 0;

protected:
    ~IDrivenTarget() = default;
};

// The hero perching on a dock point: the point's index and its owner.
class IPerchingHero {
public:
    // The dock point perched on, -1 when none; `ownerId` gets its owner's id.
    virtual int32_t GetPerchDock(int32_t* ownerId) const = 0;

protected:
    ~IPerchingHero() = default;
};

// An NPC gun and its flag record; the level load stops after a gun of the
// stop type whose flag is clear.
class INpcGunFlag {
public:
    virtual bool NpcGunFlag() const = 0;

protected:
    ~INpcGunFlag() = default;
};

// The game as the mission props see it: the object manager makes and finds
// the limit zones' walls and the wrecks, the motion components give the
// hero's size and scale the walls' shapes, the scene builds the zones'
// visuals, and the minimap shows the props' markers and the rings'; the
// givers' offers go by the HUD's mail, and the guns' shots draw trails.
#pragma once

#include "bc_tracer.h"

class CGameObject;
class ILimitZoneHost;
class IMissionPropHost;
class IRingHost;
class IRandomQuestGiverHost;
class ILaunchPointHost;
class CRandomQuestGiverRegistry;

ILimitZoneHost& GameLimitZoneHost();
IMissionPropHost& GameMissionPropHost();
IRingHost& GameRingHost();
IRandomQuestGiverHost& GameRandomQuestGiverHost();
ILaunchPointHost& GameLaunchPointHost();

// A gun's shot: the line from the bullet to the gun's muzzle ("HeliBullet" of
// "BulletTrailLine") and the streak behind the bullet ("HeliBullet02" of
// "BulletTrail02"), both following the objects; the line's tracer is the
// bullet's to end. Null without a visual manager.
vertix::Ref<CTracer> AddGunShotTrails(const CGameObject& bullet, const CGameObject& gun);

// The givers' registry: the live one, else one made now (its constructor
// makes the first giver when an object manager exists).
CRandomQuestGiverRegistry& GameGiverRegistry();

// Hands the limit zones and the mission props the game's hosts, the guns
// their trails, and the quest manager the givers' first giver as the random
// quests' director.
void InstallPropHosts();

// How the hero's fights hear of the enemies around it. The object base
// knows nothing of the hero; the hero's library installs the hook when the
// first hero is made, and the base update of every enemy calls it once per
// frame so that the enemy joins or leaves the hero's fight by range.
#pragma once

class CGameObject;

// Null until a hero was made.
extern void (*gEnemyEngagementHook)(CGameObject& enemy);

// The game's host of the level-loading screen, installed at start-up, and
// the level hooks every game level starts from.
#pragma once

#include <cstdint>

#include "world.h"

class ILevelLoadingHost;

ILevelLoadingHost& GameLevelLoadingHost();

// The fog of war makes its own target over the device's texture manager
// from here on (CFogOfWar::SetTargetMaker); GameLevelLoadingHost installs it.
void InstallFogTargets();

// What a level's load steps tell the game whoever else hooks into them: the
// loading percentage goes to the level-loading screen that is up. A game's
// hooks derive from it; a game without its own uses it as it is.
class CGameLevelHooks : public IWorldLevelHooks {
public:
    void SetLoadingProgress(int32_t percent) override;
    // The end of loading darkens the HUD at once (a duration of 1 ms) and
    // the first frame after fades it in: through the graphs' HUD
    // (CGameActionHud), onto the published screen fade.
    void HudFadeOut(float duration) override;
    void HudFadeIn(int32_t ms) override;
    // The arena event mode reads its tables again for every level.
    void PrepareLevelManagers() override;
    // The arena's requested start begins on the world step, and a running
    // match takes its frame there.
    void UpdateBeforeObjects(int32_t frameTimeMs) override;
    // The world collections take the collectible objects as candidates.
    void OfferCollectionCandidate(int32_t objectId) override;
    // The link the level makes between two neighbouring launch anchors is a
    // launch point: it goes to the side of the pair, onto the ground.
    void SetLinkEnds(CGameObject& link, const vertix::core::vector3df& first,
                     const vertix::core::vector3df& second, CGameObject& firstMarker) override;
};

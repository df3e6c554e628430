// What a demonstration adds to the game. The program makes one and hands it
// to the application with its launch options; the game calls it at fixed
// points of its start-up, its world step, its drawing and its shutdown, and
// knows nothing of what it shows. The program owns it, and it outlives the
// game. Every hook does nothing unless a demonstration needs it.
#pragma once

#include <cstdint>

#include "material_params_manager.h"

class CWorld;
class IWorldLevelHooks;
namespace vertix {
class CKqfDevice;
}
namespace vertix::io {
class CFileSystem;
}
namespace vertix::scene {
class ICameraSceneNode;
}
namespace vertix::video {
class IVideoDriver;
}

class IGameDemo {
public:
    // The level the loading screen's world loads through its load steps, and
    // the hooks those steps call; no name for a world without a level.
    struct SWorldLevel {
        const char* name = nullptr;
        IWorldLevelHooks* hooks = nullptr;
    };

    virtual ~IGameDemo() = default;

    // --- Start-up ---
    // After the game's own overlays (start-up step 17). Either may be null.
    virtual void StartOverlays(vertix::io::CFileSystem* /*files*/,
                               vertix::video::IVideoDriver* /*driver*/) {}
    // The owner of the demonstration's named material setters, registered
    // before the game's own; null for none.
    virtual CMaterialParamsManager::ISetterOwner* MaterialSetters() { return nullptr; }

    // --- The loading screen's world ---
    // What lives in the world goes, before the world does: when the
    // loading screen brings a new scene and when the game returns to its
    // menus.
    virtual void LeaveWorld() {}
    virtual SWorldLevel WorldLevel() const { return {}; }
    // Once the loading screen's scene is in and its new world exists.
    virtual void EnterWorld(vertix::CKqfDevice* /*device*/, CWorld& /*world*/) {}

    // --- The level-loading screen's level ---
    // The level's world is made (named and hooked as WorldLevel says) and
    // none of its load steps has run: what its objects live with is made.
    // False when the level cannot load at all (its archive unreadable, said
    // already): its steps are not run.
    virtual bool BeginLevel(vertix::CKqfDevice* /*device*/, CWorld& /*world*/) { return true; }
    // Once its last load step is done, before the in-game state takes over.
    virtual void FinishLevel(vertix::CKqfDevice* /*device*/, CWorld& /*world*/) {}

    // --- The frame ---
    // In the world step, after the time of day, before the world's physics.
    virtual void BeforeWorldStep(int32_t /*deltaMs*/) {}
    // In the world step, after the physics and the deferred road-link
    // changes, before the screen effects and the scene's animation.
    virtual void AfterWorldStep(int32_t /*deltaMs*/) {}
    // In the update, after the HUD effects.
    virtual void UpdateOverlays(int32_t /*deltaMs*/) {}
    // Once the scene is drawn, before the top screen draws over it; the
    // camera is the scene's active one.
    virtual void AfterSceneDrawn(vertix::video::IVideoDriver* /*driver*/,
                                 vertix::scene::ICameraSceneNode* /*camera*/) {}
    // Over the popups, under the engine's GUI.
    virtual void DrawOverlays() {}

    // --- Shutdown ---
    // Before the managers go (shutdown step 2).
    virtual void StopOverlays() {}
    // With the managers: after the current level, before the world.
    virtual void DestroyWorld() {}
};

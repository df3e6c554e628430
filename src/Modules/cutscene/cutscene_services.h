// What a cut-scene asks of the game around it: the sound manager's groups,
// the hero's cut-scene mode, the city, the HUD's fades and dialogue panel,
// the camera view stack and game camera, the video driver and the scene
// file factory. The game fills one object with what exists; the base does
// nothing, so a missing service skips its step. Tests record the calls.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/ref_counted.h"

namespace vertix::scene {
class CSceneManager;
class ICameraSceneNode;
class ISceneNode;
}  // namespace vertix::scene

class CGameObject;
class CNodeCameraView;

class ICutsceneServices {
public:
    virtual ~ICutsceneServices() = default;

    // --- Sound manager ---
    // Sets a group's volume at once, without saving it in the options.
    virtual void SetGroupVolume(const std::string& /*group*/, float /*volume*/) {}
    // Stops a group's emitters; a negative fade lets each use its own.
    virtual void StopGroup(const std::string& /*group*/, float /*fadeSeconds*/) {}
    virtual void SetAmbience(bool /*on*/) {}
    virtual void SetWindLayer(bool /*on*/) {}

    // --- Hero and city ---
    // Whether the hero object exists (animation events are ignored without).
    virtual bool HeroExists() const { return false; }
    // Hidden with its motion stopped / shown again with its graph reset and
    // its music stopped.
    virtual void EnterCutscene() {}
    virtual void LeaveCutscene() {}
    // The city simulation hears when a cut-scene starts and stops.
    virtual void OnCityCutscene(const std::string& /*name*/, bool /*started*/) {}

    // --- HUD ---
    virtual void HudFadeIn(int32_t /*ms*/) {}
    virtual void HudFadeOut(int32_t /*ms*/) {}
    virtual void ClearDialoguePanel() {}

    // --- Camera ---
    // Drops the running camera animations before a cut-scene takes the view.
    virtual void CancelCameraAnimations() {}
    // The view stack: the cut-scene's view goes on top while it plays.
    virtual void PushView(CNodeCameraView& /*view*/) {}
    virtual void PopView() {}
    // The game camera takes its pose from a scene camera (the camera
    // hand-over) / its timed effect ends.
    virtual void TakeOverFromCamera(vertix::scene::ICameraSceneNode* /*camera*/) {}
    virtual void ClearCameraTimedEffect() {}

    // --- Video and scene ---
    // The driver forgets its current material and cached render state.
    virtual void ReleaseVideoMemory() {}
    // Builds a scene file with its animators attached (null when it cannot
    // be built); the owner's material update runs for its materials.
    virtual vertix::Ref<vertix::scene::ISceneNode> ConstructScene(const std::string& /*file*/,
                                                                  CGameObject& /*owner*/) {
        return {};
    }
    // The scene manager the cut-scene is shown in (its root and active
    // camera); null when there is none.
    virtual vertix::scene::CSceneManager* GetSceneManager() { return nullptr; }
};

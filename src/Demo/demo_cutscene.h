// The demo's cut-scene and quest arrow. It owns the cut-scene manager (with
// "CutsceneInfo.bin" of gamedata.pak), hands it the class library's
// cut-scene object "DemoCutscene", starts the cut-scene "demo_crate" at
// frame 30 and updates it every world step; and it makes the quest arrow,
// pinned on the demo's crate. It is the game's side of both: the services
// a cut-scene and the arrow call, each printed as a "[game]" line, over the
// engine's scene manager and the demo's objects (the character stands in
// for the hero). The loading screen makes it after the objects; the game
// deletes it before them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cutscene_manager.h"
#include "cutscene_services.h"
#include "later_managers.h"
#include "quest_guide_arrow.h"

class CDemoObjects;

namespace vertix {
class CKqfDevice;
}

class CDemoCutscene : public TGameGlobal<CDemoCutscene>,
                      public ICutsceneServices,
                      public IQuestArrowServices {
public:
    static constexpr const char* kCutscene = "demo_crate";
    static constexpr const char* kClass = "DemoCutscene";
    static constexpr uint32_t kStartFrame = 30;

    CDemoCutscene(CDemoObjects& objects, vertix::CKqfDevice* device);
    ~CDemoCutscene() override;

    // One world step: starts the cut-scene at its frame, then updates it.
    void Update(int32_t deltaMs);
    CCutsceneManager& Manager() { return mManager; }

    // --- ICutsceneServices ---
    void SetGroupVolume(const std::string& group, float volume) override;
    void StopGroup(const std::string& group, float fadeSeconds) override;
    void SetAmbience(bool on) override;
    void SetWindLayer(bool on) override;
    bool HeroExists() const override;
    void EnterCutscene() override;
    void LeaveCutscene() override;
    void HudFadeIn(int32_t ms) override;
    void HudFadeOut(int32_t ms) override;
    // A cut-scene's start empties the quests' speech bubble.
    void ClearDialoguePanel() override;
    void PushView(CNodeCameraView& view) override;
    void PopView() override;
    void ReleaseVideoMemory() override;
    vertix::Ref<vertix::scene::ISceneNode> ConstructScene(const std::string& file,
                                                          CGameObject& owner) override;
    vertix::scene::CSceneManager* GetSceneManager() override;

    // --- IQuestArrowServices ---
    void GetViewportSize(int32_t& width, int32_t& height) const override;
    bool IsInGameScreenOnTop() const override;
    void ShowLabel(const std::string& text, int32_t x, int32_t y) override;
    void HideLabel() override;
    vertix::scene::ICameraSceneNode* GetActiveCamera() const override;
    bool GetCameraPosition(Vec3& where) const override;
    bool IsInView(const Vec3& point) const override;
    bool ScreenToRay(int32_t x, int32_t y, Vec3& start, Vec3& end) const override;
    std::string GetText(const std::string& section, const std::string& identifier) const override;

private:
    CGameObject* FindObjectNamed(const char* name) const;

    CDemoObjects& mObjects;
    vertix::CKqfDevice* mDevice;
    CCutsceneManager mManager;
    CQuestGuideArrow* mArrow = nullptr;
    bool mStarted = false;
    bool mWasPlaying = false;
    std::string mLabel;
};

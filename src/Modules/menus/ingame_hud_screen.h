// The in-game HUD state's screen: it loads the HUD movie, has the HUD
// manager make the 74 widgets on it, and owns what drives the hero: the 20
// touch controls, the minimap and the scratch touch point. Every frame it
// rules which controls are active from the play's state, places the
// turning arrows, updates the controls, the minimap and the widgets, and it
// routes touches: scratch point, hero, widgets, then the enabled controls.
//
// What the rules read of the hero, the tutorial, the cut-scenes, the
// quests and the popups reaches the screen as one set of facts a frame
// (SHudRuleFacts) through the world the game installs (IIngameHudWorld), so
// the rules are one function over those facts. The state owns the screen;
// main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "control_btn.h"
#include "hud_minimap.h"
#include "swf_screen.h"
#include "ui/script/character_handle.h"

class CSwfMovie;
class CHudManager;

namespace vertix::video {
class ITexture;
}

// The hero's status flags and ability bits the rules compare.
enum EHudHeroBits : uint32_t {
    kHudStatusInCombat = 1,
    kHudStatusInteraction = 8,
    kHudStatus128 = 128,
    kHudStatus256 = 256,
    kHudAbilityCameraDrag = 1,
    kHudAbilityMove = 2,
    kHudAbilityJump = 8,
    kHudAbilityAttack = 1024,
};

// What the control rules read, gathered once a frame.
struct SHudRuleFacts {
    bool cutscene = false;
    // Only read while a cut-scene plays.
    bool cutsceneSkippable = true;
    bool tips = false;
    bool photo = false;
    bool tutorial = false;
    int32_t tutorialStep = 0;
    bool tutorialFlag4 = false;
    bool fadeRunning = false;
    // The fade's alpha is at its maximum.
    bool fadeDark = false;
    bool dialogOpen = false;
    bool playerCameraActive = true;

    bool hero = false;
    float health = 0.0f;
    uint32_t status = 0;
    uint32_t abilities = 0;
    int32_t manualTarget = -1;
    bool farAttackBlocked = false;
    int32_t encounterMode = 0;
    bool engagedEnemies = false;
    // The hero's counter-window test.
    bool counterWindow = false;

    bool target = false;
    int32_t targetType = 0;
    float targetHeight = 0.0f;
    bool targetCombatant = false;
    bool targetInAir = false;
    // The stage flags of the boss of type 40013 when it is the target.
    bool bossStageA = false;
    bool bossStageB = false;

    bool questHasChapter = false;
    bool firstMissionCondition = false;
    int32_t savedScheme = 0;
};

// The game the screen plays in; the game installs one, tests their own.
class IIngameHudWorld {
public:
    virtual ~IIngameHudWorld() = default;
    virtual void Gather(SHudRuleFacts& facts) = 0;
    virtual void PlaySound(const char* name) { (void)name; }
    // The hero's own touch handling; its answer is not used.
    virtual void OfferTouchToHero(const kqf::CoreEvent& event) { (void)event; }
    virtual int32_t SavedControlScheme() const { return 0; }
    // The saved button layout: entries by control type, the recording and
    // applying flags of the save game.
    virtual bool IsLayoutRecording() const { return false; }
    virtual bool IsLayoutApplyPending() const { return false; }
    virtual bool FindLayoutEntry(int32_t type, TouchPoint& centre) const {
        (void)type;
        (void)centre;
        return false;
    }
    // Both the position and the default pair of the entry.
    virtual void StoreLayoutEntry(int32_t type, TouchPoint centre) {
        (void)type;
        (void)centre;
    }
    // Clears the recording flag and saves the layout.
    virtual void FinishLayoutRecording() {}
    virtual void FinishLayoutApply() {}
    // The hero's launch point exists and is in its launch state 1.
    virtual bool IsLaunchPointReady() const { return false; }
    // "NA_FineWords.png" from the engine's textures, or none.
    virtual vertix::video::ITexture* FineWordsTexture() { return nullptr; }
    // The scratch trails of the visual effects.
    virtual void BeginScratch(int32_t x, int32_t y, uint32_t key) {
        (void)x;
        (void)y;
        (void)key;
    }
    virtual void MoveScratch(int32_t x, int32_t y, uint32_t key) {
        (void)x;
        (void)y;
        (void)key;
    }
    virtual void EndScratch(int32_t x, int32_t y, uint32_t key) {
        (void)x;
        (void)y;
        (void)key;
    }
    // The application's last frame time, which the widgets run on.
    virtual int32_t LastFrameTimeMs() const { return 33; }
    // The time the HUD movie advances by: the movie holder's frame time
    // unless the game says otherwise.
    virtual int32_t MovieFrameTimeMs() const;
    virtual void GetScreenSize(int32_t& width, int32_t& height) const {
        width = 1136;
        height = 640;
    }
};

// A finger in the lower right part of the screen scratches it while the
// hero fights; the clip "Point" marks where the last scratch began.
class CScratchTouchPoint {
public:
    explicit CScratchTouchPoint(CSwfMovie* movie) : mMovie(movie) {}
    void Layout(const IIngameHudWorld& world);
    void Update() {}
    bool OnTouch(const kqf::CoreEvent& event, IIngameHudWorld& world, bool heroInCombat);
    const CControlBtn& Area() const { return mArea; }

private:
    CSwfMovie* mMovie;
    swf::CharacterHandle mPoint;
    CControlBtn mArea;
};

class CIngameHudScreen : public CSwfScreen {
public:
    static constexpr int32_t kControlCount = 20;
    static constexpr int32_t kTapArea = 4;
    static constexpr int32_t kPad = 8;
    static constexpr int32_t kMiniMapButton = 15;
    static constexpr int32_t kCounter = 16;
    static constexpr int32_t kTimer = 17;
    static constexpr int32_t kCameraDrag = 19;

    static void SetWorld(IIngameHudWorld* world);
    static IIngameHudWorld* GetWorld();

    explicit CIngameHudScreen(CMenuBase* owner);
    ~CIngameHudScreen() override;

    void Load() override;
    // Loads on a movie already made and loaded (tests, and the load above).
    void LoadOn(CSwfMovie* movie);
    void Update(int32_t ms) override;
    void Unload() override;
    bool OnEvent(kqf::CoreEvent& event) override;
    void OnResume() override;

    void BuildControls();
    void HideAllControls();
    void SetNoteVisible(int32_t kind, bool visible);
    void EnableTurningArrows() { mArrowsEnabled = true; }
    void DisableTurningArrows() { mArrowsEnabled = false; }
    void SetTurningArrowMode(int32_t mode) { mArrowMode = mode; }
    void SetControlsReady() { mControlsReady = true; }
    bool AreControlsReady() const { return mControlsReady; }

    // None outside 0..19.
    CControlBtn* GetControl(int32_t index) const;
    void SetActiveControl(int32_t index) { mActiveControl = index; }
    int32_t GetActiveControl() const { return mActiveControl; }
    CHudMiniMap* GetMiniMap() const { return mMiniMap.get(); }
    CScratchTouchPoint* GetScratchPoint() const { return mScratch.get(); }
    int32_t GetControlScheme() const { return mControlScheme; }
    int32_t GetTurningArrowMode() const { return mArrowMode; }

    // Written by the tutorial, the quests and the graphs; not read here.
    bool tutorialHint[3] = {false, false, false};
    bool questFlag = false;
    char hintText[256] = {};
    // The running quest's target (-1 none) and the guide arrow's icon for
    // it, written by the game each frame; the guide arrow follows them
    // while nothing pins it.
    int32_t questTargetId = -1;
    int32_t questIcon = 0;

private:
    CSwfMovie* Movie() const;
    void DestroyControls();
    void PlaceTurningArrows();
    void ApplyRules(const SHudRuleFacts& facts);

    std::array<std::unique_ptr<CControlBtn>, kControlCount> mControls;
    std::unique_ptr<CHudMiniMap> mMiniMap;
    int32_t mActiveControl = 0;
    bool mArrowsEnabled = false;
    int32_t mArrowMode = 0;
    int32_t mScreenWidth = 0;
    int32_t mScreenHeight = 0;
    std::unique_ptr<CScratchTouchPoint> mScratch;
    swf::CharacterHandle mArrowRoot;
    swf::CharacterHandle mArrowLeft;
    swf::CharacterHandle mArrowRight;
    int32_t mControlScheme = 0;
    bool mControlsReady = false;
    // A movie handed to LoadOn belongs to the caller.
    CSwfMovie* mForeignMovie = nullptr;
};

// The rules of the controls over one frame's facts: which controls are
// active, which widgets the cut-scene, the fade and the tips hide, and the
// minimap's state. Sounds go to the world. The controls may be null.
struct SHudRuleTargets {
    std::array<CControlBtn*, CIngameHudScreen::kControlCount> controls{};
    int32_t activeControl = 0;
    CHudManager* widgets = nullptr;
    CHudMiniMap* miniMap = nullptr;
    CSwfMovie* movie = nullptr;
};
void ApplyHudControlRules(const SHudRuleFacts& facts, SHudRuleTargets& targets,
                          IIngameHudWorld* world);

// False only when "CutSceneConfig"/"CutSceneSkipState" holds "true" for the
// cut-scene's name.
bool IsCutSceneSkippable(const char* cutsceneName);

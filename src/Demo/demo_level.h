// The demo's level: with the --level option the loading screen mounts the
// level archive "level_01.zip" and loads "level_01" through the world's
// sixteen load steps (static collision from the archive's collision files,
// the placed objects from its ".lvc"), printing each step. The game's frame
// then runs the level's world; after 600 frames the placed objects' states
// are printed, the lines a golden log holds. The fog-of-war texture is
// written as a PNG when a file is named. The in-game HUD's
// controls take the touches (a macro's fingers on the move pad and the
// buttons), and every tenth frame the hero's state, position and speed are
// printed ("[hero]"), the trace a golden text holds. The level keeps the
// dock points it places; the hero aims at them through the scene's camera,
// and a finger on the HUD's sight (widget 17) over the dock point the hero
// aims at picks it. The game deletes it with its managers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "later_managers.h"
#include "visual_services.h"

namespace vertix {
class CKqfDevice;
}
namespace vertix::video {
class IVideoDriver;
}
namespace vertix::scene {
class ICameraSceneNode;
}
class CFogOfWar;
class CGameObjectManager;
class CFogImageCanvas;
class CWorld;
class IWorldLevelHooks;
class CScreenCompose;
class CDemoHudInput;
class CDemoEnemyFight;
class CDemoBossFight;
class CDemoHudPanels;
class CDemoTraffic;
class CDemoRingProps;
class CDemoRingQuest;
class IObjectCamera;
class CDockManager;
class IDockView;
class IDockHero;
class IObjectHud;
class IActionHero;
class CQuestService;

class CDemoLevel : public TGameGlobal<CDemoLevel> {
public:
    static constexpr const char* kLevelName = "level_01";
    // The frame whose end prints the objects' states.
    static constexpr uint32_t kReportFrame = 600;
    // The frame on which the plain level run starts its spawn group and
    // asks its cone trigger.
    static constexpr uint32_t kPropsFrame = 300;
    // Every load step is given this frame time, so that the printed progress
    // is the same on every machine.
    static constexpr int32_t kLoadFrameMs = 33;
    // The user event of the photo button ("LABEL 1301 none 0"): once the
    // frame's scene is drawn the hero enters photo mode, takes the picture,
    // saves it (the cache folder and the album) and leaves.
    static constexpr int32_t kPhotoEvent = 1301;

    explicit CDemoLevel(std::string fogPng);
    ~CDemoLevel();

    // The world the level loads into; it must outlive the world.
    static IWorldLevelHooks& Hooks();

    // Mounts the archive and runs the load steps to the end; false (with a
    // console line) when the archive cannot be mounted or a step never ends.
    bool Load(vertix::CKqfDevice* device, CWorld& world);
    // The two ends of Load, for a level whose steps another runs (the
    // level-loading screen, a step a frame): Begin mounts the archive (once)
    // and makes what the objects live with; false, with a console line, when
    // it cannot be mounted. Finish comes after the last step: the navigation
    // mesh unless one is loaded, the fog, the HUD's controls and the runs.
    bool Begin(vertix::CKqfDevice* device, CWorld& world);
    void Finish(CWorld& world);
    // Counts the frame; at the report frame prints the objects' states and
    // writes the fog picture.
    void Update(int32_t deltaMs);
    // With physics debug drawing on in the level settings, draws the static
    // collision's lines near the camera in world space over the drawn scene.
    void DrawDebugLines(vertix::video::IVideoDriver* driver,
                        vertix::scene::ICameraSceneNode* camera);
    // Where the fog clears: under the flying camera.
    void SetCameraPosition(float x, float y);
    // Before Load and the fights: touches draw screen trails
    // ("DefaultScratch") and the enemy fight's shots bullet trails.
    void PlayTrails() { mTrails = true; }
    bool PlaysTrails() const { return mTrails; }
    // Before Load: at kPropsFrame the level starts its spawn group and asks
    // its cone trigger once.
    void PlayLevelProps() { mLevelProps = true; }
    // Shows the level's ring course and wakes its first ring once loaded;
    // the rings' states are traced as they change.
    void PlayRings(bool quest) {
        mRings = true;
        mRingQuestRun = quest;
    }
    // Once a street mission runs, the hero is worn down to one hit point,
    // so that the thugs' first blow fells him there.
    void PlayStreetMissionLost() { mStreetMissionLost = true; }
    void ShowRingCourse();
    void WearDownHeroInStreetFight();
    void TraceRings();
    // Before Load: the level plays the enemy fight (CDemoEnemyFight); its
    // picture goes to `ringPng` when one is named.
    void PlayEnemyFight(std::string ringPng);
    // Before Load: the level plays the boss fight in its arena
    // (CDemoBossFight).
    void PlayBossFight();
    // Brings up the HUD's panels in turn (CDemoHudPanels).
    void PlayHudPanels();
    // Starts the mystery-item collection, gives the hero a sense amplifier
    // and takes the day's goal (the collections run's board).
    void PlayCollections();
    // Before Load: the hero starts among the crossings' traffic, or where
    // the NPC cars' chase passes (CDemoTraffic).
    void PlayTraffic(bool chase);
    // Before Load: once the hero stands in the level, looping smoke plays on
    // its right and the scene-file shock ring (with its bound sparks) on its
    // left.
    void PlayDemoEffects() { mDemoEffects = 1; }
    // The photo button is pressed: the photo waits for the drawn scene, and
    // the frame it reads back is said ahead to be read, so that a run which
    // leaves unread frames undrawn draws that one.
    void RequestPhoto();
    // Called once the frame's scene is drawn: takes a requested photo.
    void TakeRequestedPhoto();

private:
    void ReportObjects() const;
    void WriteFogPicture();
    void TraceHero() const;
    void TraceCamera() const;
    // A "[chase]" line whenever the hero's chase node, chase mode or lane
    // changes, so that a run shows each lane change and the quick-time dash.
    void TraceChase();

    std::string mFogPng;
    // The demo's story, as the level's objects and the HUD read it; it outlives them.
    std::unique_ptr<CQuestService> mQuests;
    // The level's objects; the world's load steps fill it.
    std::unique_ptr<CGameObjectManager> mObjects;
    std::unique_ptr<CFogImageCanvas> mFogCanvas;
    // The fog drawn into the canvas: the game's (made with its managers),
    // or the level's own when no game made one.
    std::unique_ptr<CFogOfWar> mOwnFog;
    CFogOfWar* mFog = nullptr;
    // The screen's compose state the hero's dive blur switches, the effect
    // service's radial blur and the graphs' screen actions: the visual
    // manager's.
    std::unique_ptr<CScreenCompose> mCompose;
    std::unique_ptr<CVisualEffectServices> mEffects;
    std::unique_ptr<CVisualActionScreen> mActionScreen;
    std::unique_ptr<ActionServices> mActions;
    // The graphs' group mutes, played through the game's sound manager.
    std::unique_ptr<IActionMedia> mActionMedia;
    // The hero's controller the graphs' base actions call.
    std::unique_ptr<IActionHero> mActionHero;
    // The scene's active camera as the objects see it.
    std::unique_ptr<IObjectCamera> mCamera;
    // Hands the framework's touches to the in-game HUD.
    std::unique_ptr<CDemoHudInput> mHudInput;
    // The enemy-fight run; null unless asked for.
    void StartDemoEffects();
    // 1: the demo effects wait for the hero; 2: they play.
    int32_t mDemoEffects = 0;
    std::unique_ptr<CDemoEnemyFight> mEnemyFight;
    // The boss-fight run; null unless asked for.
    std::unique_ptr<CDemoBossFight> mBossFight;
    std::unique_ptr<CDemoHudPanels> mHudPanels;
    // The traffic run; null unless asked for.
    std::unique_ptr<CDemoTraffic> mTraffic;
    // The level's dock points, the camera they are aimed through, the hero
    // as they ask it, and the HUD's sight over the aimed point.
    std::unique_ptr<CDockManager> mDocks;
    std::unique_ptr<IDockView> mDockView;
    std::unique_ptr<IDockHero> mDockHero;
    std::unique_ptr<IObjectHud> mHud;
    uint32_t mFrames = 0;
    // The debug view prints its first batch once.
    bool mDebugViewReported = false;
    float mCameraX = 0.0f;
    float mCameraY = 0.0f;
    bool mCameraKnown = false;
    bool mPhotoRequested = false;
    bool mTrails = false;
    bool mLevelProps = false;
    bool mRings = false;
    bool mRingQuestRun = false;
    bool mStreetMissionLost = false;
    // The props the rings run wakes after the course.
    std::unique_ptr<CDemoRingProps> mRingProps;
    std::unique_ptr<CDemoRingQuest> mRingQuest;
    // Each ring's last traced state: 0 asleep, 1 awake, 2 passed.
    std::map<int32_t, int32_t> mRingStates;
    // What the last "[chase]" line showed: the chase node (-1 none), the
    // chase mode and the lane.
    int32_t mChaseNode = -1;
    int32_t mChaseMode = 0;
    int32_t mChaseLane = 0;
};

// The demo's runs as the game meets them: the program makes one with the
// runs its command line asks for and hands it to the game, which calls it
// at its fixed points (game_demo.h). Without a level it puts the demo's
// objects, cut-scene, physics walkers and, with the city flight, the
// streamed city into the loading screen's world; with a level it loads
// "level_01" through the world's load steps under the game camera's follow
// mode, with the fights, the traffic and the effects asked for. With the
// boot, the preload streams the city in and the level-loading screen runs
// the level's load steps, a step a frame. It also
// runs the overlay movie and offers the demo's material setters. The
// program owns it; what it makes lives in the game's globals.
#pragma once

#include <string>
#include <utility>

#include "game_demo.h"

struct SDemoRunOptions {
    // The camera flies over the streamed city.
    bool cityFlight = false;
    // The level loads through the world's load steps (CDemoLevel); its
    // fog-of-war texture goes to `fogPng` when one is named.
    bool level = false;
    std::string fogPng;
    // The level plays the enemy fight (CDemoEnemyFight); its ring picture
    // goes to `ringPng` when one is named.
    bool enemyFight = false;
    std::string ringPng;
    // The level plays the boss fight in its arena (CDemoBossFight).
    bool bossFight = false;
    // The level brings up the HUD's panels in turn (CDemoHudPanels).
    bool hudPanels = false;
    // The level plays the collections run's board (collections.macro).
    bool collections = false;
    // The level shows and wakes its ring course (rings.macro).
    bool rings = false;
    // The course is held by a quest (ring_quest.macro, CDemoRingQuest).
    bool ringQuest = false;
    // The hero starts among the crossings' traffic (CDemoTraffic), or where
    // the NPC cars' chase passes.
    bool traffic = false;
    bool chase = false;
    // The level plays the demo's effects beside the hero.
    bool effects = false;
    // Touches draw screen trails ("DefaultScratch") and the enemy fight's
    // shots bullet trails ("BulletTrailLine").
    bool trails = false;
    // The level starts its spawn group and asks its cone trigger once: only
    // the plain level run, since the spawn draws on the seeded random
    // numbers the other level runs repeat on.
    bool levelProps = false;
    // The system popups over the scene: the rate-the-game box and two
    // trophy tips (demo_popups.h), in place of the overlay movie.
    bool popups = false;
    // A window of the engine GUI's widgets over the scene (demo_gui.h), in
    // place of the overlay movie.
    bool gui = false;
    // The promotion push, tracking request and welcome page against the
    // promotion fake (demo_promotion.h).
    bool promotion = false;
    // The player's boot and main menu: nothing over their screens.
    bool boot = false;
    // With the level: the chapter result pushed over the play once the HUD
    // is on, as the story flow pushes it, with Facebook logged in.
    bool results = false;
    // With the level: an arena match requested once the level is in, as the
    // arena screen requests it.
    bool arena = false;
    // With the server session: the social screen pushed over the loading
    // screen once the session is online, its movie's calls printed.
    bool social = false;
    // With the server session: the leaderboard and arena screen once the
    // session is online (demo_leaderboard.h), in place of the overlay movie.
    bool leaderboard = false;
    // Every tutorial tip counts as seen, so that none freezes the run.
    bool tipsSeen = false;
    // The quests' chapter once the level is in (-1 leaves the manager's).
    int32_t chapter = -1;
    // The street missions' run: the save of a player past the prologue with
    // 100 experience, so that the generator offers random quests.
    bool randomQuests = false;
    // The street missions' lost run (random_quest_fail.macro): the hero
    // goes into the street fight worn down and falls there.
    bool streetMissionLost = false;
};

class CDemoRuns final : public IGameDemo {
public:
    // The movie the overlay plays when the archives hold it.
    static constexpr const char* kOverlayMovie = "overlay.swf";

    explicit CDemoRuns(SDemoRunOptions options) : mOptions(std::move(options)) {}

    void StartOverlays(vertix::io::CFileSystem* files,
                       vertix::video::IVideoDriver* driver) override;
    CMaterialParamsManager::ISetterOwner* MaterialSetters() override;
    void LeaveWorld() override;
    SWorldLevel WorldLevel() const override;
    void EnterWorld(vertix::CKqfDevice* device, CWorld& world) override;
    bool BeginLevel(vertix::CKqfDevice* device, CWorld& world) override;
    void FinishLevel(vertix::CKqfDevice* device, CWorld& world) override;
    void BeforeWorldStep(int32_t deltaMs) override;
    void AfterWorldStep(int32_t deltaMs) override;
    void UpdateOverlays(int32_t deltaMs) override;
    void AfterSceneDrawn(vertix::video::IVideoDriver* driver,
                         vertix::scene::ICameraSceneNode* camera) override;
    void DrawOverlays() override;
    void StopOverlays() override;
    void DestroyWorld() override;

    // True once a run that ends on what it shows rather than on its frames
    // (the leaderboard screen's, the social screen's) has shown it all.
    bool Finished() const;

private:
    void BuildLevel(vertix::CKqfDevice* device, CWorld& world);
    void BuildObjects(vertix::CKqfDevice* device);

    SDemoRunOptions mOptions;
    bool mPopupsStarted = false;
    bool mGuiStarted = false;
    bool mPromotionStarted = false;
    bool mResultsPushed = false;
    bool mSocialPushed = false;
    bool mArenaRequested = false;
    bool mLeaderboardPushed = false;
    bool mTipsMarked = false;
};

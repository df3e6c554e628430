// The game's start-up, frame, pause, resume, overlays, server clock and
// shutdown, driven step by step without an engine device: the managers of
// later subsystems record what the game asks of them in the game trace.
#include "game_test_fixture.h"
#include "platform/audio_unit.h"
#include "sonmo/sonmo.h"
#include "sonmo/sonmo_internal.h"
#include "store_products.h"

namespace {

TEST_F(GameTest, StartUpAndShutdownFollowTheirOrders) {
    EXPECT_EQ(Lines("init "), ReadGolden("game_init.txt"));
    EXPECT_EQ(Lines("create "), ReadGolden("game_create_managers.txt"));
    EXPECT_EQ(Lines("render "), ReadGolden("game_configure_rendering.txt"));
    EXPECT_TRUE(mGame->IsInitialised());
    // The managers exist, the English text came before the save game's
    // language, the loading screen waits on the machine, the client was
    // initialised and the store, pop-ups and CRM manager were made.
    EXPECT_NE(CHudManager::GetInstance(), nullptr);
    EXPECT_NE(CSaveManager::GetInstance(), nullptr);
    EXPECT_NE(CDayTimeLut::GetInstance(), nullptr);
    EXPECT_NE(CEffectPackFile::GetInstance(), nullptr);
    EXPECT_EQ(CBCManager::GetInstance()->Capacity(), 128);
    ASSERT_NE(COnlineBootstrap::GetInstance(), nullptr);
    EXPECT_NE(COnlineFacade::GetInstance(), nullptr);
    ASSERT_NE(CMaterialParamsManager::GetInstance(), nullptr);
    EXPECT_TRUE(CMaterialParamsManager::GetInstance()->IsInitialised());
    EXPECT_TRUE(CMaterialParamsManager::GetInstance()->IsSetupFinished());
    EXPECT_EQ(mOnline->threadStarts, 0);  // the offline one was started
    EXPECT_NE(iap::Store::GetInstance(), nullptr);
    EXPECT_NE(CrmManager::GetInstance(), nullptr);
    // The pop-up library was made with the device's screen, landscape, and
    // its work folder.
    platform::View base(platform::Rect{0, 0, 1136, 640});
    if (const std::shared_ptr<PopUpsLib> popups = PopUpsLib::GetInstance()) {
        EXPECT_GE(popups->ScreenWidth(), popups->ScreenHeight());
        EXPECT_GT(popups->ScreenHeight(), 0);
        EXPECT_TRUE(fs::is_directory(popups->WorkDirectory()));
        // A CRM pop-up action on an asset at hand shows it on the main view.
        const std::string folder = popups->WorkDirectory() + "game_test_offer";
        fs::create_directories(folder);
        std::ofstream(folder + "/index.html") << "<html></html>";
        Json::Value action;
        action["popup_id"] = "game_test_offer";
        action["campaign_id"] = "c1";
        action["pointcut_id"] = "p1";
        action["pointcut_arguments"] = "";
        action["priority"] = 1;
        action["crm_action_type"] = 5;
        ASSERT_NE(popups::PopUpsManager::getPopUpsViewCoreInstance(), nullptr);
        // This game has no main view: without a base view nothing shows.
        EXPECT_EQ(CrmManager::GetInstance()->LaunchPopup(action), -1);
        popups::PopUpsView_SetBaseView(&base);
        EXPECT_EQ(CrmManager::GetInstance()->LaunchPopup(action), 0);
        EXPECT_TRUE(popups->IsShowingAsset("game_test_offer"));
        EXPECT_EQ(CrmManager::GetInstance()->LaunchPopup(action), -1);  // already showing
        // Left on screen: the game's shutdown takes the view core down under it.
    } else {
        ADD_FAILURE() << "no pop-up library";
    }
    ASSERT_NE(mGame->GetOnlineClient(), nullptr);
    EXPECT_EQ(Nimbra::GetInstance().lock(), mGame->GetOnlineClient());
    EXPECT_EQ(mGame->GetOnlineClient()->GetClientId(), "0069:96154:5.0.8b:arr:hkaroxdp");
    // The locator refuses: the client stays offline.
    EXPECT_FALSE(Nimbra::IsInitialized());
    EXPECT_EQ(PhysicsAllocHooks().alloc, &kqf::BulletAllocDefault);
    // No compositor file: the compositor is loaded without chains and
    // enabled, and start-up goes on.
    ASSERT_NE(CCompositor::GetInstance(), nullptr);
    EXPECT_TRUE(CCompositor::GetInstance()->IsLoaded());
    EXPECT_TRUE(CCompositor::GetInstance()->IsEnabled());
    EXPECT_FALSE(CCompositor::GetInstance()->HasChain(FixedString128("Compose_Normal")));
    ASSERT_NE(CVisualManager::GetInstance(), nullptr);
    EXPECT_TRUE(CVisualManager::GetInstance()->IsComposeNormal());
    EXPECT_FLOAT_EQ(CWorldStreamer::GetInstance()->lod1Distance, 30.0f);

    gLines.clear();
    std::weak_ptr<Nimbra> client = mGame->GetOnlineClient();
    CGame::Destroy();
    EXPECT_EQ(Lines("destroy "), ReadGolden("game_destroy_managers.txt"));
    EXPECT_EQ(Lines("shutdown "), ReadGolden("game_shutdown.txt"));
    // Shut down and released: a worker still finishing its cancelled
    // initialisation lets it go soon after.
    for (int i = 0; i < 5000 && !client.expired(); ++i)
        kqwebtools::Sleep(1);
    EXPECT_TRUE(client.expired());
    EXPECT_EQ(PopUpsLib::GetInstance(), nullptr);
    EXPECT_EQ(popups::PopUpsManager::getPopUpsViewCoreInstance(), nullptr);
    for (bool gone :
         {CHudManager::GetInstance() == nullptr, CSaveManager::GetInstance() == nullptr,
          CSettingsManager::GetInstance() == nullptr, CTextManager::GetInstance() == nullptr,
          CDayTimeLut::GetInstance() == nullptr, COnlineManager::GetInstance() == nullptr,
          CWorldStreamer::GetInstance() == nullptr, CNavMesh::PeekInstance() == nullptr,
          CMissingTextureReporter::GetInstance() == nullptr, CIAPManager::GetInstance() == nullptr,
          SonmoSoundManager::GetInstance() == nullptr}) {
        EXPECT_TRUE(gone);
    }
}

TEST_F(GameTest, LaunchesReachTheSessionsRecordsAndNoServerMeansOffline) {
    TrackLaunch(true, false);
    TrackLaunch(false, true);
    ASSERT_EQ(mOnline->LaunchTracks().size(), 2u);
    EXPECT_TRUE(mOnline->LaunchTracks()[0].firstTime);
    EXPECT_TRUE(mOnline->LaunchTracks()[1].resumed);
}

// A game started on settings tables of its own folder.
class GameProfileTest : public GameTest {
protected:
    void BeforeInit() override {
        fs::create_directories(mRoot / "tables");
        std::ofstream(mRoot / "tables" / "DeviceProfile.xml")
            << "<attributes><group name=\"ios_high\">"
               "<int name=\"Streaming_LOD1_Range\" value=\"1000\"/>"
               "</group></attributes>\n";
        mTables = vertix::io::createFileSystem(nullptr);
        mTables->addFolderArchive((mRoot / "tables").string().c_str(), false, false);
        new CSettingsManager(mTables.get());
    }
    vertix::Ref<vertix::io::CFileSystem> mTables;
};

TEST_F(GameProfileTest, TheStreamedCitysFirstDistanceComesFromTheProfile) {
    EXPECT_FLOAT_EQ(CWorldStreamer::GetInstance()->lod1Distance, 40.0f);
}

TEST_F(GameTest, TheSaveGamesLanguageWinsOverTheDevices) {
    auto& profile =
        static_cast<CProfileSaveSection&>(CSaveManager::GetInstance()->Section(SAVE_PROFILE));
    CTextManager* text = CTextManager::GetInstance();
    // A save that holds German keeps it whatever the device says.
    platform::SetSetting("locale.language", "fr");
    profile.languageIndex = 2;
    mGame->ApplySavedLanguage();
    EXPECT_EQ(text->GetLanguage(), 2);
    EXPECT_EQ(profile.languageIndex, 2);
    // A save without one takes the device's and stores it.
    profile.languageIndex = -1;
    CSaveManager::GetInstance()->Slot(SAVE_PROFILE).dirty = false;
    mGame->ApplySavedLanguage();
    EXPECT_EQ(profile.languageIndex, 1);
    EXPECT_EQ(text->GetLanguage(), 1);
    EXPECT_TRUE(CSaveManager::GetInstance()->Slot(SAVE_PROFILE).dirty);
    platform::ClearSetting("locale.language");
}

TEST_F(GameTest, TheWelcomeScreenFollowsTheGamesLanguage) {
    CTextManager* text = CTextManager::GetInstance();
    // Game indexes in the promotion order: "it" 4 is 3, "sp" 3 is 4, "tc" 14 is 15.
    struct Case {
        int32_t game;
        const char* code;
    } cases[] = {{4, "IT"}, {3, "SP"}, {14, "ZT"}, {9, "RU"}};
    for (const Case& c : cases) {
        text->SetLanguage(c.game);
        const std::string query = promo::WelcomeScreen::Shared().BuildQuery("", "token");
        EXPECT_NE(query.find(std::string("&lg=") + c.code + "&"), std::string::npos) << query;
    }
    text->SetLanguage(0);
}

TEST_F(GameTest, ASecondStoreIsRefusedWhileTheGamesLives) {
    const std::shared_ptr<iap::Store> first = iap::Store::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(iap::Store::CreateSingleInstance(std::weak_ptr<void>()), nullptr);
    EXPECT_EQ(iap::Store::GetInstance(), first);
}

TEST(GameArchives, FoldersAndArchivesInOrder) {
    class Recorder final : public vertix::io::CFileSystem {
    public:
        Recorder() : CFileSystem(nullptr) {}
        bool addFolderArchive(const char* name, bool ignoreCase, bool ignorePaths) override {
            added.push_back(std::string("folder ") + name +
                            (ignoreCase && ignorePaths ? "" : " !"));
            return true;
        }
        bool addPakArchive(const char* name, bool ignoreCase, bool ignorePaths) override {
            added.push_back(std::string("pak ") + name + (ignoreCase && ignorePaths ? "" : " !"));
            return true;
        }
        // Every archive but `absent` is there, each a whole PAK archive
        // without entries.
        bool fileExists(const char* name) const override { return absent != name; }
        vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
            static const char kEmptyPak[12] = {'P', 'A', 'C', 'K', 12, 0, 0, 0, 0, 0, 0, 0};
            return createMemoryReadFile(const_cast<char*>(kEmptyPak), sizeof kEmptyPak, name,
                                        false);
        }
        std::vector<std::string> added;
        std::string absent;
    };
    const std::vector<std::string> paks = {"pak NApng.pak",
                                           "pak textures_level_atlas.pak",
                                           "pak textures_level_lm.pak",
                                           "pak textures_level_far_lm.pak",
                                           "pak textures.pak",
                                           "pak textures_vehicle.pak",
                                           "pak meshes.pak",
                                           "pak effects.pak",
                                           "pak automat.pak",
                                           "pak gamedata.pak",
                                           "pak levels.pak",
                                           "pak text.pak",
                                           "pak subtext.pak"};
    struct Case {
        const char* documents;
        const char* cache;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"/d", "/c", {"folder ./", "folder /d", "folder /c"}},
        {"./", "/c", {"folder ./", "folder /c"}},
        {"/d", "/d", {"folder ./", "folder /d"}},
        {"./", "./", {"folder ./"}},
    };
    for (const Case& c : cases) {
        vertix::Ref<Recorder> recorder(new Recorder());
        CGame::MountArchiveList(recorder.get(), c.documents, c.cache, "Ipad");
        std::vector<std::string> expected = c.folders;
        expected.insert(expected.end(), paks.begin(), paks.end());
        expected.push_back("pak gfxIpad.pak");
        EXPECT_EQ(recorder->added, expected) << c.documents << " " << c.cache;
    }
    // An archive the bundle lacks is skipped, the others are mounted in order.
    {
        vertix::Ref<Recorder> recorder(new Recorder());
        recorder->absent = "effects.pak";
        CGame::MountArchiveList(recorder.get(), "./", "./", "Ipad");
        std::vector<std::string> expected = {"folder ./"};
        for (const std::string& pak : paks) {
            if (pak != "pak effects.pak") {
                expected.push_back(pak);
            }
        }
        expected.push_back("pak gfxIpad.pak");
        EXPECT_EQ(recorder->added, expected);
        EXPECT_FALSE(veld2::ContentFailed());
    }
    // A class name longer than the buffer is cut, never overrun.
    vertix::Ref<Recorder> recorder(new Recorder());
    CGame::MountArchiveList(recorder.get(), "./", "./", std::string(300, 'x'));
    EXPECT_EQ(recorder->added.back().size(), std::string("pak ").size() + 127);
}

TEST(GameArchives, DeviceClassFromTheScreen) {
    struct Case {
        const char* width;
        const char* height;
        const char* name;
    };
    for (const Case& c : {Case{"320", "568", "Iphone5"}, Case{"320", "480", "Iphone4"},
                          Case{"768", "1024", "Ipad"}}) {
        platform::SetSetting("screen.width", c.width);
        platform::SetSetting("screen.height", c.height);
        EXPECT_EQ(GetDeviceClassName(), c.name);
    }
    platform::ClearSetting("screen.width");
    platform::ClearSetting("screen.height");
}

TEST_F(GameTest, FreeSpaceWarningShowsBelow400AndHidesAgain) {
    // The warning's text, with "400" twice: only the first is the threshold.
    const fs::path texts = mRoot / "texts";
    fs::create_directories(texts);
    const std::vector<uint8_t> file =
        kqtools::buildLanguageFile({{"UI", {{"UI_MemoryNotEnough", "Free 400 MB (400 needed)"}}}});
    std::ofstream(texts / "text.en.lang", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    vertix::Ref<vertix::io::CFileSystem> files = vertix::io::createFileSystem(nullptr);
    files->addFolderArchive(texts.string().c_str(), false, false);
    CTextManager::GetInstance()->SetFileSystem(files.get());
    // English is loaded already (from nowhere): another language first.
    CTextManager::GetInstance()->SetLanguage(2);
    CTextManager::GetInstance()->SetLanguage(0);
    CSystemPopupManager popups;

    const int32_t pooled = kqf::MMapAlloc::GetInstance()->GetMappedMegabytes();
    struct Step {
        int32_t free;
        bool shown;
    };
    for (const Step& step :
         {Step{350, true}, Step{399, true}, Step{400, false}, Step{399, true}, Step{450, false}}) {
        gFreeMB = step.free - pooled;
        mGame->CheckFreeSpace();
        EXPECT_EQ(mGame->notEnoughSpaceShown, step.shown) << step.free;
        EXPECT_EQ(popups.IsPopTextShown(), step.shown) << step.free;
    }
    EXPECT_TRUE(Traced("Popup.ShowPopText(Free 400 MB (400 needed))"));

    // A text without the threshold is shown as it is.
    const std::vector<uint8_t> plain =
        kqtools::buildLanguageFile({{"UI", {{"UI_MemoryNotEnough", "Disk full"}}}});
    std::ofstream(texts / "text.fr.lang", std::ios::binary)
        .write(reinterpret_cast<const char*>(plain.data()),
               static_cast<std::streamsize>(plain.size()));
    CTextManager::GetInstance()->SetLanguage(1);
    gFreeMB = 10;
    mGame->CheckFreeSpace();
    EXPECT_TRUE(Traced("Popup.ShowPopText(Disk full)"));

    // Every pool file counts as 64 MB of room.
    gFreeMB = 450;
    mGame->CheckFreeSpace();
    void* block = kqf::MMapAlloc::GetInstance()->Alloc(64);
    ASSERT_NE(block, nullptr);
    const int32_t mapped = kqf::MMapAlloc::GetInstance()->GetMappedMegabytes();
    EXPECT_EQ(mapped - pooled, 64);
    gFreeMB = 399 - mapped + 1;
    mGame->CheckFreeSpace();
    EXPECT_FALSE(mGame->notEnoughSpaceShown);
    kqf::MMapAlloc::GetInstance()->Free(block);
}

TEST_F(GameTest, WorldStepDecisionTable) {
    struct Case {
        bool hud;
        bool inactive;
        bool first;
        bool second;
        bool fourth;
        bool popup;
        bool levelPaused;
        int32_t top;
        bool world;
        bool cameraOnly;
    };
    const Case cases[] = {
        {false, false, false, false, false, false, false, kStateLoadingScreen, true, false},
        {false, false, false, false, false, false, false, kStateMapScreen, true, false},
        {false, false, false, false, false, false, false, kStateMainMenu, false, false},
        {true, true, false, false, false, false, false, kStateHud, false, false},
        {true, false, true, false, false, false, false, kStateHud, false, true},
        {true, false, true, true, false, false, false, kStateHud, false, false},
        {true, false, false, false, true, false, false, kStateHud, false, false},
        {true, false, false, false, false, true, false, kStateHud, false, false},
        {true, false, false, false, false, false, true, kStateHud, false, false},
        {true, false, false, false, false, false, false, kStateHud, true, false},
    };
    class PausedLevel final : public CLevel {
    public:
        void OnBackground() override {}
        void OnForeground() override {}
        void SetStreamingCameraPosition(float, float, float) override {}
        bool IsPaused() const override { return paused; }
        bool paused = false;
    };
    int row = 0;
    for (const Case& c : cases) {
        std::unique_ptr<CIngameHudMenu> hud;
        if (c.hud) {
            hud = std::make_unique<CIngameHudMenu>();
            if (c.inactive) {
                hud->MarkCovered();
            }
            hud->firstStatus = c.first;
            hud->secondStatus = c.second;
            hud->fourthStatus = c.fourth;
        }
        CSystemPopupManager popups;
        if (c.popup) {
            popups.ShowWaiting(0);
        }
        auto* level = new PausedLevel();
        level->paused = c.levelPaused;
        CLevel::SetCurrent(level);
        Top(new TypedState(c.top));
        bool cameraOnly = false;
        EXPECT_EQ(mGame->DecideWorldStep(&cameraOnly), c.world) << row;
        EXPECT_EQ(cameraOnly, c.cameraOnly) << row;

        gLines.clear();
        mGame->Update(16);
        EXPECT_EQ(Traced("world step"), c.world) << row;
        EXPECT_EQ(Traced("CCameraSettingsManager.Update(16)"), c.world || c.cameraOnly) << row;
        delete CLevel::GetCurrent();
        CLevel::SetCurrent(nullptr);
        ++row;
    }
}

// A run without a server: the manager never goes online, and the online
// start-up takes its offline mode at its first step, so it never asks the
// service locator.
TEST_F(GameTest, ARunWithoutAServerStartsItsOnlineStartUpOffline) {
    // (The fixture installs its scripted manager over the game's.)
    EXPECT_EQ(GameServerOnlineManager(), nullptr);
    ASSERT_NE(COnlineBootstrap::GetInstance(), nullptr);
    Top(new TypedState(kStateMapScreen));
    for (int i = 0; i < 3; ++i) {
        mGame->Update(16);
    }
    EXPECT_TRUE(COnlineBootstrap::GetInstance()->IsOfflineMode());
    EXPECT_NE(COnlineBootstrap::GetInstance()->State(), 0);
    EXPECT_FALSE(IsGameServerSessionOnline());
    EXPECT_TRUE(IsGameServerProfileSettled());
}

TEST_F(GameTest, FrameTicksTheManagersInOrder) {
    Top(new TypedState(kStateMapScreen));
    gLines.clear();
    mGame->Update(16);
    std::string ticks;
    for (const std::string& line : gLines) {
        if (line.find(".Update") != std::string::npos || line == "world step") {
            ticks += line + "\n";
        }
    }
    EXPECT_EQ(ticks,
              "world step\nCCameraSettingsManager.Update(16)\nCBCManager.Update(16)\n"
              "CItemManager.Update\nCSkillManager.Update\n"
              "CHudEffects.Update(16)\n"
              "CSuitSkillManager.Update\nCIAPManager.Update\nCMenuCommandState.Update\n"
              "CTutorialManager.Update(16)\n");
    EXPECT_EQ(mOnline->updates, std::vector<int32_t>{16});

    // Render: the scene for the map screen, then the top state, the HUD
    // effects, the popups and the GUI.
    CSystemPopupManager popups;
    gLines.clear();
    mGame->Render();
    EXPECT_EQ(Lines(""),
              "CMaterialParamsManager.ApplyGlobalParams\nrender begin\nrender scene\nstate.Render\n"
              "CHudEffects.Render\nPopup.Render\nrender gui\n");
    mGame->Pause();
    gLines.clear();
    mGame->Render();
    EXPECT_TRUE(gLines.empty());
}

TEST_F(GameTest, SlowMotionCountsDownInTheFrameAndSwitchesTheSoundRoutes) {
    Top(new TypedState(kStateMapScreen));
    SonmoSoundManager& sound = EnsureSoundManager();
    gLines.clear();
    // The slowed scale fades the low-pass in, the frame runs the fade, and
    // the return to normal fades it out again.
    SetTimeScale(50, 20, false);
    EXPECT_EQ(sound.LowpassFadeInRemaining(), 100);
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 0.5f);
    mGame->Update(16);
    EXPECT_FALSE(IsNormalTimeScale());
    EXPECT_EQ(sound.LowpassFadeInRemaining(), 84);
    EXPECT_EQ(sound.LowpassFadeOutRemaining(), 0);
    mGame->Update(16);
    EXPECT_TRUE(IsNormalTimeScale());
    EXPECT_EQ(sound.LowpassFadeOutRemaining(), 84);
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 1.0f);
}

TEST_F(GameTest, WillTerminatePausesAndNothingElseRuns) {
    Top(new TypedState(kStateMapScreen));
    ApplicationFlags().willTerminate = true;
    gLines.clear();
    mGame->Update(16);
    EXPECT_TRUE(mGame->IsPaused());
    EXPECT_FALSE(Traced("world step"));
    EXPECT_FALSE(Traced("CItemManager.Update"));
    EXPECT_TRUE(mOnline->updates.empty());
    gLines.clear();
    mGame->Update(16);
    EXPECT_FALSE(Traced("state.OnPause"));
    EXPECT_TRUE(mOnline->updates.empty());
}

TEST_F(GameTest, SpaceWarningStopsTheWorldButNotTheManagers) {
    Top(new TypedState(kStateMapScreen));
    mGame->notEnoughSpaceShown = true;
    gLines.clear();
    mGame->Update(16);
    EXPECT_FALSE(Traced("world step"));
    EXPECT_TRUE(Traced("CItemManager.Update"));
    EXPECT_TRUE(Traced("CTutorialManager.Update(16)"));
}

TEST_F(GameTest, SoundVolumesGoToThePlayTimeSectionAndComeBackAtTheNextStart) {
    // The demo's sound pack in the bundle, so that the groups exist.
    fs::create_directories(platform::BundlePath());
    fs::copy_file(KQ_DEMO_AUDIO_BIN, fs::path(platform::BundlePath()) / "audio.bin");
    DestroySoundManager();
    SonmoSoundManager* sound = &EnsureSoundManager();
    ASSERT_TRUE(sound->PackLoaded());
    CSaveManager::GetInstance()->Slot(SAVE_PLAYTIME).dirty = false;

    // A persisted change of a saved group writes the section at once, with
    // the group found whatever its case; other groups are not saved.
    sound->SetGroupVolume("sfx", true, 0.25f, 0.0f);
    EXPECT_TRUE(CSaveManager::GetInstance()->Slot(SAVE_PLAYTIME).dirty);
    sound->SetGroupVolume("MUSIC", true, 0.5f, 0.0f);
    sound->SetGroupVolume("master", true, 0.75f, 0.0f);
    sound->Wind()->SetVolume(0.4f);
    sound->SetGroupVolume("VO", true, 0.9f, 0.0f);
    CSaveManager::GetInstance()->Slot(SAVE_PLAYTIME).dirty = false;
    sound->SetGroupVolume("AMB", true, 0.1f, 0.0f);
    EXPECT_FALSE(CSaveManager::GetInstance()->Slot(SAVE_PLAYTIME).dirty);
    const std::array<float, 5> saved{0.25f, 0.5f, 0.9f, 0.75f, 0.4f};
    EXPECT_EQ(PlayTime().volumes.volumes, saved);

    // The next start's manager takes them from the section.
    DestroySoundManager();
    ApplySavedSoundVolumes();
    sound = SonmoSoundManager::GetInstance();
    ASSERT_NE(sound, nullptr);
    EXPECT_FLOAT_EQ(sound->GetGroupVolume("SFX"), 0.25f);
    EXPECT_FLOAT_EQ(sound->GetGroupVolume("MUSIC"), 0.5f);
    EXPECT_FLOAT_EQ(sound->GetGroupVolume("VO"), 0.9f);
    EXPECT_FLOAT_EQ(sound->GetGroupVolume("master"), 0.75f);
    EXPECT_FLOAT_EQ(sound->Wind()->GetVolume(), 0.4f);
    EXPECT_FLOAT_EQ(sound->GetGroupVolume("AMB"), 1.0f);
}

TEST_F(GameTest, TheHudsVoiceTipsHoldOtherVoicesOnlyWhileALineShows) {
    DestroySoundManager();
    EnsureSoundManager();
    CGameSound& game = *CGameSound::GetInstance();
    std::unique_ptr<CHudManager> own;
    if (CHudManager::GetInstance() == nullptr) {
        own = std::make_unique<CHudManager>();
    }
    CHudManager* hud = CHudManager::GetInstance();
    bool dialogue = true;
    bool idle = false;
    // Between loads of the HUD's screen its rows are empty: nothing to ask.
    hud->DestroyWidgets();
    EXPECT_FALSE(game.HudVoiceWidgets(&dialogue, &idle));
    auto made = std::make_unique<CHudTipsWidget>();
    CHudTipsWidget* tips = made.get();
    hud->InstallWidget(1, std::move(made));
    ASSERT_TRUE(game.HudVoiceWidgets(&dialogue, &idle));
    EXPECT_FALSE(dialogue);
    EXPECT_TRUE(idle);
    tips->BeginConversation();
    ASSERT_TRUE(game.HudVoiceWidgets(&dialogue, &idle));
    EXPECT_FALSE(idle);
    tips->EndConversation();
    ASSERT_TRUE(game.HudVoiceWidgets(&dialogue, &idle));
    EXPECT_TRUE(idle);
    // The quest bubble holds voices back from its first active speaker on.
    auto bubbleMade = std::make_unique<CHudQuestDialog>();
    CHudQuestDialog* bubble = bubbleMade.get();
    hud->InstallWidget(18, std::move(bubbleMade));
    bubble->AddScriptedLine("CUTSCENE", "Line_1", 1000, 0);
    ASSERT_TRUE(game.HudVoiceWidgets(&dialogue, &idle));
    EXPECT_FALSE(dialogue);
    bubble->StartScripted();
    ASSERT_TRUE(game.HudVoiceWidgets(&dialogue, &idle));
    EXPECT_TRUE(dialogue);
    hud->DestroyWidgets();
}

TEST_F(GameTest, ObjectSoundsAreKeptByIdUntilTheyStop) {
    fs::create_directories(platform::BundlePath());
    fs::copy_file(KQ_DEMO_AUDIO_BIN, fs::path(platform::BundlePath()) / "audio.bin");
    DestroySoundManager();
    EnsureSoundManager();
    CGameSound& game = *CGameSound::GetInstance();
    IObjectSoundManager& sound = game;
    const vertix::core::vector3df at(100.0f, 200.0f, 0.0f);

    // A name the pack lacks plays nothing and hands out no id.
    EXPECT_FALSE(sound.PlaySound("no_such_sound", at, "", 1, 1).IsValid());
    // A loop is kept under its id with its name and the state sent last.
    const SoundEmitterHandle engine = sound.PlaySound("ev_amb_car_engine", at, "idle", 1, 1);
    const SoundEmitterHandle siren = sound.PlaySound("ev_sfx_npc_police_siren_1", at, "", 1, 1);
    ASSERT_TRUE(engine.IsValid());
    ASSERT_TRUE(siren.IsValid());
    EXPECT_NE(engine.id, siren.id);
    sound.SendState(engine, "transition1");
    const CGameSound::KeptEmitter* kept = game.Find(engine);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->name, "ev_amb_car_engine");
    EXPECT_EQ(kept->state, "transition1");
    // Stopped, the id is gone; the other plays on.
    sound.Stop(engine);
    EXPECT_FALSE(sound.IsValid(engine));
    EXPECT_EQ(game.Find(engine), nullptr);
    EXPECT_TRUE(sound.IsValid(siren));
    // A blocked name does not start until its time is over.
    sound.BlockSound("ev_amb_car_engine", 60000);
    EXPECT_FALSE(sound.PlaySound("ev_amb_car_engine", at, "", 1, 1).IsValid());
}

// The open descriptors on the sound pack: each emitter streaming from it
// holds one.
int32_t OpenAudioFiles() {
    int32_t count = 0;
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (!error && target.filename() == "audio.bin") {
            ++count;
        }
    }
    return count;
}

// The one-shots game objects play and never stop (hits, hurt lines) let go
// of their emitters, buffers and files once they have played out; a loop
// stays until it is stopped. The engine steps and the audio unit is pulled
// by hand, a frame's time at a time, so the sounds end after the same
// number of steps on any machine.
TEST_F(GameTest, ObjectOneShotsLetGoOfTheirEmittersWhenTheyEnd) {
    fs::create_directories(platform::BundlePath());
    fs::copy_file(KQ_DEMO_AUDIO_BIN, fs::path(platform::BundlePath()) / "audio.bin");
    DestroySoundManager();
    sonmo::SonmoEngine::SetHostSteps(true);
    platform::SetAudioManualPull(true);
    EnsureSoundManager();
    CGameSound& game = *CGameSound::GetInstance();
    IObjectSoundManager& sound = game;
    sonmo::SonmoEngineInternal* engine = sonmo::GetSonmoEngineInternal();
    ASSERT_NE(engine, nullptr);
    const auto step = [] {
        sonmo::GetSonmoEngine()->Step(0.033f);
        platform::PullAudioUnit(1455);
    };
    step();
    const int64_t emitters = engine->EmitterCount();
    const int64_t sources = engine->DataSourceCount();
    const int32_t files = OpenAudioFiles();
    {
        CGameObjectManager objects;
        objects.Services().sound = &game;
        const SoundEmitterHandle loop =
            sound.PlaySound("ev_amb_car_engine", Vec3(100.0f, 200.0f, 0.0f), "", 1, 0);
        ASSERT_TRUE(loop.IsValid());
        // A burst of hits and hurt lines from a crowd of objects, each played
        // through the object's own sound call and never stopped.
        const char* const kOneShots[] = {"ev_enemy_hit", "ev_enemy_punch_impact",
                                         "ev_mc_hurt_light", "EV_VO_DURUDUVER_HURT"};
        std::vector<CGameObject*> crowd;
        for (int32_t i = 0; i < 12; ++i) {
            CGameObject* object = objects.CreateObject(object_type::kPlainObject);
            ASSERT_NE(object, nullptr);
            object->position = Vec3(100.0f * static_cast<float>(i), 0.0f, 0.0f);
            object->PlaySoundEvent(kOneShots[i % 4], "", 0, "", -1.0f);
            ASSERT_TRUE(object->sounds.begin()->second.emitter.IsValid());
            crowd.push_back(object);
        }
        EXPECT_EQ(engine->EmitterCount(), emitters + 13);
        // Played out within ten seconds of frames; nothing stopped them.
        for (int32_t frame = 0; frame < 300; ++frame) {
            step();
        }
        for (CGameObject* object : crowd) {
            const SoundEmitterHandle id = object->sounds.begin()->second.emitter;
            EXPECT_FALSE(sound.IsValid(id)) << object->sounds.begin()->first;
            EXPECT_EQ(game.Find(id), nullptr);
        }
        EXPECT_EQ(engine->EmitterCount(), emitters + 1);
        EXPECT_TRUE(sound.IsValid(loop));
        // Stopped, it fades out and goes.
        sound.Stop(loop);
        EXPECT_FALSE(sound.IsValid(loop));
        for (int32_t frame = 0; frame < 60; ++frame) {
            step();
        }
        objects.DestroyAllObjects();
        objects.FlushDeadObjects();
    }
    EXPECT_EQ(engine->EmitterCount(), emitters);
    EXPECT_EQ(engine->DataSourceCount(), sources);
    EXPECT_EQ(OpenAudioFiles(), files);
    DestroySoundManager();
    sonmo::SonmoEngine::SetHostSteps(false);
    platform::SetAudioManualPull(false);
}

// The HUD's loops and warnings and the voice tips' lines are kept emitters
// of the game's sound: held under their number until the widget stops them,
// a voice only with a hero to speak at.
TEST_F(GameTest, TheHudsHeldSoundsAndVoicesStayUntilTheirWidgetStopsThem) {
    fs::create_directories(platform::BundlePath());
    fs::copy_file(KQ_DEMO_AUDIO_BIN, fs::path(platform::BundlePath()) / "audio.bin");
    DestroySoundManager();
    EXPECT_EQ(PlayHeldGameHudSound("engine_loop"), 0);  // no sound manager: none
    EnsureSoundManager();
    CGameSound& game = *CGameSound::GetInstance();
    const auto kept = [&game](int64_t id) {
        return game.Find(SoundEmitterHandle{static_cast<int32_t>(id)});
    };
    EXPECT_EQ(PlayHeldGameHudSound("no_such_sound"), 0);
    InstallGameHud();
    // Through the widgets' own hooks.
    const int64_t loop = PlayHeldHudSound("engine_loop");
    ASSERT_GT(loop, 0);
    ASSERT_NE(kept(loop), nullptr);
    EXPECT_EQ(kept(loop)->name, "engine_loop");
    const int64_t other = PlayHeldHudSound("ev_sfx_npc_police_siren_1");
    ASSERT_GT(other, 0);
    StopHeldHudSound(loop);
    EXPECT_EQ(kept(loop), nullptr);
    EXPECT_NE(kept(other), nullptr);
    // Numbers no widget was given stop nothing.
    StopHeldHudSound(0);
    StopHeldHudSound(INT64_MAX);
    StopHeldHudSound(-1);
    EXPECT_NE(kept(other), nullptr);
    StopHeldHudSound(other);

    EXPECT_EQ(PlayGameHudVoice("vo_tip_swing"), CHudTipsWidget::kNoVoice);  // no hero
    {
        CGameObjectManager objects;
        CGameObject* hero = objects.CreateObject(object_type::kPlayer);
        ASSERT_NE(hero, nullptr);
        hero->position = Vec3(300.0f, 400.0f, 0.0f);
        EXPECT_EQ(PlayGameHudVoice(""), CHudTipsWidget::kNoVoice);
        const int64_t voice = PlayGameHudVoice("vo_tip_swing");
        ASSERT_NE(voice, CHudTipsWidget::kNoVoice);
        ASSERT_NE(kept(voice), nullptr);
        EXPECT_EQ(kept(voice)->name, "vo_tip_swing");
        StopGameHudVoice(voice);
        EXPECT_EQ(kept(voice), nullptr);
        objects.DestroyAllObjects();
        objects.FlushDeadObjects();
    }
    UninstallGameHud();
    EXPECT_EQ(PlayHeldHudSound("engine_loop"), 0);  // the quiet default again
}

TEST_F(GameTest, AGraphsGroupMuteSilencesTheGroupUntilItsTimeIsUsedUp) {
    fs::create_directories(platform::BundlePath());
    fs::copy_file(KQ_DEMO_AUDIO_BIN, fs::path(platform::BundlePath()) / "audio.bin");
    const std::unique_ptr<IActionMedia> media = MakeGameActionMedia();
    // Without a manager the mute reaches nothing and does no harm.
    DestroySoundManager();
    media->MuteGroupFor("SFX_NPC", 2000);
    SonmoSoundManager& manager = EnsureSoundManager();
    ASSERT_FLOAT_EQ(manager.GetGroupVolume("SFX_NPC"), 1.0f);
    media->MuteGroupFor("SFX_NPC", 2000);
    EXPECT_FLOAT_EQ(manager.GetGroupVolume("SFX_NPC"), 0.0f);
    EXPECT_FLOAT_EQ(manager.GetGroupVolume("SFX_MC"), 1.0f);
    manager.Update(1000);
    manager.Update(1000);
    EXPECT_FLOAT_EQ(manager.GetGroupVolume("SFX_NPC"), 0.0f);
    // The restore fires at the first update once the time is used up.
    manager.Update(16);
    EXPECT_FLOAT_EQ(manager.GetGroupVolume("SFX_NPC"), 1.0f);
}

TEST_F(GameTest, TheStartPausesTheDevicesMusicWhenTheGamesIsHeard) {
    fs::create_directories(platform::BundlePath());
    fs::copy_file(KQ_DEMO_AUDIO_BIN, fs::path(platform::BundlePath()) / "audio.bin");
    platform::ResetDeviceMusic();
    SetDeviceMusicPlaying(true);
    DestroySoundManager();
    ApplySavedSoundVolumes();
    EXPECT_EQ(platform::DeviceMusicPauseCount(), 1u);
    // With the game's music silent the device's plays on.
    platform::ResetDeviceMusic();
    SetDeviceMusicPlaying(true);
    PlayTime().volumes.volumes[1] = 0.0f;
    DestroySoundManager();
    ApplySavedSoundVolumes();
    EXPECT_EQ(platform::DeviceMusicPauseCount(), 0u);
    platform::ResetDeviceMusic();
}

TEST_F(GameTest, PauseAndResumeAccountTimeSoundAndPool) {
    CIngameHudMenu* hud = new CIngameHudMenu();
    Top(hud);
    kqf::MMapAlloc* pool = kqf::MMapAlloc::GetInstance();
    const int32_t holds = pool->GetLockCount();

    // A system popup keeps the HUD's own pause handling out, not OnPause.
    const int32_t before = PlayTime().playTimeSeconds;
    ApplicationFlags().launchTimeOfDay = GetTimeOfDaySeconds() - 30;
    CSystemPopupManager popups;
    popups.ShowConfirmBox("?", CSystemPopupManager::ButtonsOk, nullptr, nullptr);
    gLines.clear();
    mGame->Pause();
    EXPECT_FALSE(Traced("Hud.HandlePause(1)"));
    EXPECT_TRUE(hud->IsPaused());
    EXPECT_FALSE(SonmoSoundManager::GetInstance()->WindEnabled());
    EXPECT_TRUE(Traced("CrmManager.OnPause"));
    EXPECT_GE(PlayTime().playTimeSeconds - before, 30);
    EXPECT_LE(PlayTime().playTimeSeconds - before, 32);
    EXPECT_TRUE(CSaveManager::GetInstance()->Slot(SAVE_PLAYTIME).dirty);
    EXPECT_EQ(pool->GetLockCount(), holds + 1);

    // Five seconds later: the pause is counted, the clock fetched again.
    gNowMs += 5000;
    mGame->serverTimeState = 2;
    mGame->serverTimeValid = true;
    popups.CloseConfirmBox(0);
    gLines.clear();
    mGame->Resume();
    EXPECT_EQ(mGame->totalPausedMs, 5000);
    EXPECT_EQ(mGame->pauseStartedAt, 0);
    EXPECT_EQ(mGame->serverTimeState, 0);
    EXPECT_FALSE(mGame->serverTimeValid);
    EXPECT_TRUE(SonmoSoundManager::GetInstance()->WindEnabled());
    EXPECT_FALSE(hud->IsPaused());
    EXPECT_TRUE(Traced("Hud.Refresh"));
    EXPECT_EQ(mOnline->resumes, 1);
    EXPECT_EQ(CTutorialManager::GetInstance()->stepTimer, -1);
    EXPECT_EQ(pool->GetLockCount(), holds);

    // A pause with no popup reaches the HUD's own pause handling.
    gLines.clear();
    mGame->Pause();
    EXPECT_TRUE(Traced("Hud.HandlePause(1)"));
    mGame->Resume();

    // Off the HUD only the menu sound groups resume.
    Top(new TypedState(kStateMainMenu));
    mGame->Pause();
    gLines.clear();
    mGame->Resume();
    EXPECT_FALSE(SonmoSoundManager::GetInstance()->WindEnabled());
    EXPECT_TRUE(Traced("state.OnResume"));
    EXPECT_EQ(mOnline->resumes, 3);

    // A resume without a pause: no paused time, no notice to the session.
    const int64_t paused = mGame->totalPausedMs;
    gNowMs += 5000;
    mGame->Resume();
    EXPECT_EQ(mGame->totalPausedMs, paused);
    EXPECT_EQ(mOnline->resumes, 3);
    pool->Lock();  // gives back the hold that resume released
}

TEST_F(GameTest, APopupPausesTheStateOnTopAndItsCloseResumesIt) {
    CIngameHudMenu* hud = new CIngameHudMenu();
    Top(hud);
    gLines.clear();
    mGame->SetPopupCover(true);
    EXPECT_TRUE(mGame->IsPopupCovering());
    EXPECT_TRUE(hud->IsPaused());  // the play stops, the controls hide
    EXPECT_FALSE(SonmoSoundManager::GetInstance()->WindEnabled());
    mGame->SetPopupCover(true);  // shown after displayed: no second pause
    EXPECT_EQ(std::count(gLines.begin(), gLines.end(), "Game.PopupCover(1)"), 1);
    mGame->SetPopupCover(false);
    EXPECT_FALSE(mGame->IsPopupCovering());
    EXPECT_FALSE(hud->IsPaused());
    EXPECT_TRUE(SonmoSoundManager::GetInstance()->WindEnabled());
    mGame->SetPopupCover(false);  // a second close resumes nothing
    EXPECT_EQ(std::count(gLines.begin(), gLines.end(), "Game.PopupCover(0)"), 1);

    // A state that came on top under the pop-up was never paused by it.
    mGame->SetPopupCover(true);
    Top(new TypedState(kStateMainMenu));
    gLines.clear();
    mGame->SetPopupCover(false);
    EXPECT_FALSE(Traced("state.OnResume"));
    EXPECT_FALSE(mGame->IsPopupCovering());

    // Closed while the application is in the background: the resume of the
    // application brings the state back, not the close.
    mGame->SetPopupCover(true);
    EXPECT_TRUE(Traced("state.OnPause"));
    mGame->Pause();
    gLines.clear();
    mGame->SetPopupCover(false);
    EXPECT_FALSE(Traced("state.OnResume"));
    mGame->Resume();
    EXPECT_TRUE(Traced("state.OnResume"));
}

TEST_F(GameTest, APopupOfTheLibraryPausesTheGameUntilTheViewCloses) {
    std::shared_ptr<PopUpsLib> popups = PopUpsLib::GetInstance();
    ASSERT_NE(popups, nullptr);
    CIngameHudMenu* hud = new CIngameHudMenu();
    Top(hud);
    platform::View base(platform::Rect{0, 0, 568, 320});
    popups::PopUpsView_SetBaseView(&base);
    const fs::path folder = fs::path(popups->WorkDirectory()) / "offer";
    fs::create_directories(folder);
    std::ofstream(folder / "index.html") << "<p>offer</p>";
    const char* action =
        R"({"campaign_id": "c1", "pointcut_arguments": "", "pointcut_id": "launch",
            "priority": 1, "crm_action_type": 6})";
    ASSERT_EQ(popups->ShowPopUpFromAction("offer", action), 0);
    EXPECT_TRUE(mGame->IsPopupCovering());
    EXPECT_TRUE(hud->IsPaused());
    popups::PopUpsViewCore* core = popups::PopUpsManager::getPopUpsViewCoreInstance();
    ASSERT_NE(core, nullptr);
    core->Hide();  // the close button
    for (int i = 0; i < 20 && mGame->IsPopupCovering(); ++i)
        platform::RunLoop::Main().RunOnce(0.01);
    EXPECT_FALSE(mGame->IsPopupCovering());
    EXPECT_FALSE(hud->IsPaused());
    popups::PopUpsView_SetBaseView(nullptr);
}

TEST_F(GameTest, PlayTimeUploadAfterResume) {
    PlayTime().playTimeSeconds = 77;
    PlayTimeUploadReady = true;
    mGame->Pause();
    mGame->Resume();
    ASSERT_EQ(mOnline->playTimeUploads.size(), 1u);
    EXPECT_EQ(mOnline->playTimeUploads.front().seconds, PlayTime().playTimeSeconds);
    EXPECT_FALSE(PlayTimeUploadReady);
    // A failure is sent again at once; success zeroes the time and saves it.
    ASSERT_TRUE(mOnline->CompletePlayTimeUpload(-1));
    ASSERT_EQ(mOnline->playTimeUploads.size(), 1u);
    CSaveManager::GetInstance()->Slot(SAVE_PLAYTIME).dirty = false;
    ASSERT_TRUE(mOnline->CompletePlayTimeUpload(0));
    EXPECT_EQ(PlayTime().playTimeSeconds, 0);
    EXPECT_TRUE(PlayTimeUploadReady);
    EXPECT_TRUE(CSaveManager::GetInstance()->Slot(SAVE_PLAYTIME).dirty);
}

TEST_F(GameTest, TheLoadingScreensBootUploadsUnreportedPlayTime) {
    // Init pushed the loading screen; the machine's next update enters it.
    PlayTime().playTimeSeconds = 50;
    EXPECT_EQ(CBootObject::GetInstance(), nullptr);
    CStateMachine::GetGlobal().Update(0);
    ASSERT_NE(CStateMachine::GetGlobal().GetCurrentState(), nullptr);
    EXPECT_TRUE(CStateMachine::GetGlobal().GetCurrentState()->IsType(kStateLoadingScreen));
    EXPECT_NE(CBootObject::GetInstance(), nullptr);
    ASSERT_EQ(mOnline->playTimeUploads.size(), 1u);
    EXPECT_EQ(mOnline->playTimeUploads.front().seconds, 50);
    ASSERT_TRUE(mOnline->CompletePlayTimeUpload(0));
    EXPECT_EQ(PlayTime().playTimeSeconds, 0);
    EXPECT_TRUE(PlayTimeUploadReady);
}

TEST_F(GameTest, StatisticsChangeAtMostOnceASecond) {
    mGame->fpsOverlayShown = true;
    mGame->UpdateStatistics();
    const std::string first = mGame->StatisticsLine();
    EXPECT_NE(first.find("TimeActive: 0sec TimePaused: 0sec TimeTotal: 0sec"), std::string::npos);
    for (int frame = 0; frame < 59; ++frame) {
        gNowMs += 16;
        mGame->UpdateStatistics();
        EXPECT_EQ(mGame->StatisticsLine(), first) << frame;
    }
    gNowMs += 1000;
    mGame->UpdateStatistics();
    EXPECT_NE(mGame->StatisticsLine().find("TimeTotal: 1sec"), std::string::npos);
}

TEST_F(GameTest, ServerClock) {
    // The client initialised against the loopback fake's locator, whose
    // "/locate" answer dates the server clock.
    Nimbra::Shutdown();
    fake_services::FakeHttpsServer locator;
    ASSERT_TRUE(locator.Start());
    const std::string ca = (mRoot / "clock_ca.pem").string();
    ASSERT_TRUE(locator.WriteCaFile(ca));
    kqwebtools::SetDefaultCaFile(ca.c_str());
    platform::SetSetting("info.ServiceLocatorHost", "127.0.0.1:" + std::to_string(locator.Port()));
    fake_services::Route config;
    config.path = "/config/0069:96154:5.0.8b:arr:hkaroxdp";
    config.body = "{\"silvek\": \"" + locator.BaseUrl() + "/loc\"}";
    locator.AddRoute(config);
    fake_services::Route locate;
    locate.path = "/loc/locate";
    locate.headers = {{"Date", "Thu, 01 Jan 1970 00:16:40 GMT"}};
    locator.AddRoute(locate);
    std::shared_ptr<Nimbra> client = mGame->GetOnlineClient();
    ASSERT_NE(client, nullptr);
    std::string response;
    ASSERT_EQ(client->Initialize("", &response, false, {}, nullptr), 0);
    const auto settle = [this](int32_t state) {
        for (int i = 0; i < 10000 && mGame->serverTimeState != state; ++i) {
            kqwebtools::Sleep(1);
            mGame->SyncServerTime();
        }
        return mGame->serverTimeState == state;
    };

    mGame->SyncServerTime();
    EXPECT_EQ(mGame->serverTimeState, 1);
    ASSERT_TRUE(settle(2));
    gNowMs += 2500;
    EXPECT_EQ(mGame->GetServerTime(), 1002);
    // The session's own clock took the same sync, on the device's clock.
    EXPECT_GE(::GetServerTime(), 1000);
    EXPECT_LE(::GetServerTime(), 1001);

    // An error puts the clock back to asking.
    locate.status = 404;
    locator.AddRoute(locate);
    mGame->serverTimeState = 0;
    const size_t asked = locator.Requests().size();
    mGame->SyncServerTime();
    EXPECT_EQ(mGame->serverTimeState, 1);
    // The refused answer sends the clock back to 0, and the same frame asks
    // again.
    for (int i = 0; i < 10000 && locator.Requests().size() < asked + 2; ++i) {
        kqwebtools::Sleep(1);
        mGame->SyncServerTime();
    }
    EXPECT_EQ(locator.Requests().size(), asked + 2);
    EXPECT_EQ(mGame->serverTimeState, 1);
    EXPECT_FALSE(mGame->serverTimeValid);
    Nimbra::Shutdown();
    kqwebtools::SetDefaultCaFile("");
}

TEST_F(GameTest, SessionUtilitiesAskTheGamesManagers) {
    // The text manager's language, the quest manager's gang-war answer.
    CTextManager::GetInstance()->SetLanguage(2);
    EXPECT_EQ(GetCurrentLanguage(), 2);
    ASSERT_NE(CQuestManager::GetInstance(), nullptr);
    EXPECT_FALSE(IsGangWarNotificationWanted());
    CQuestManager::GetInstance()->gangWarNotificationWanted = true;
    EXPECT_TRUE(IsGangWarNotificationWanted());

    // The screen on top, the arena and the store's state.
    Top(new TypedState(kStateLeaderboardArena));
    EXPECT_TRUE(CurrentScreenNeedsNetwork());
    Top(new TypedState(kStateMainMenu));
    EXPECT_FALSE(CurrentScreenNeedsNetwork());
    ASSERT_NE(CRuckvaneManager::GetInstance(), nullptr);
    CRuckvaneManager::GetInstance()->active = true;
    EXPECT_TRUE(CurrentScreenNeedsNetwork());
    CRuckvaneManager::GetInstance()->active = false;
    Top(new TypedState(kStateShopMenu));
    ASSERT_NE(CIAPManager::GetInstance(), nullptr);
    CIAPManager::GetInstance()->SetState(0);
    EXPECT_TRUE(CurrentScreenNeedsNetwork());
    CIAPManager::GetInstance()->SetState(7);
    EXPECT_FALSE(CurrentScreenNeedsNetwork());

    // The application delegate's notifications reach the flags and the
    // screen on top through the game's host.
    InstallGameDelegateHost();
    IGameDelegateHost& host = GetGameDelegateHost();
    EXPECT_TRUE(host.IsGangWarAvailable());
    SetGangWarRequested(0);
    host.SetGangWarNotified();
    EXPECT_EQ(GetGangWarRequested(), 1);
    SetGangWarRequested(0);
    SetPromotionPending(false);
    host.NotifyPromotionPush(false, "sale", "coins");
    EXPECT_TRUE(IsPromotionPending());
    SetPromotionPending(false);
    SetGameDelegateHost(nullptr);

    // Gone with the managers.
    CGame::Destroy();
    mGame = nullptr;
    EXPECT_EQ(GetCurrentLanguage(), 0);
    EXPECT_FALSE(IsGangWarNotificationWanted());
}

TEST_F(GameTest, DataCentresAreListedOnceWithRetries) {
    // The service locator is the loopback fake: busy first, then an answer
    // that is no JSON.
    fake_services::FakeHttpsServer locator;
    ASSERT_TRUE(locator.Start());
    fake_services::Route list;
    list.path = "/config/0069:96154:5.0.8b:arr:hkaroxdp/datacenters";
    list.statusSequence = {503, 200};
    list.body = "this is no JSON";
    locator.AddRoute(list);
    const std::string ca = (mRoot / "locator_ca.pem").string();
    ASSERT_TRUE(locator.WriteCaFile(ca));
    platform::SetSetting("http.caFile", ca);
    platform::SetSetting("info.ServiceLocatorHost", "127.0.0.1:" + std::to_string(locator.Port()));
    const auto settle = [this] {
        for (int i = 0; i < 10000 && mGame->IsDataCenterRequestRunning(); ++i) {
            kqwebtools::Sleep(1);
        }
        return !mGame->IsDataCenterRequestRunning();
    };

    mGame->ListDataCenters();
    EXPECT_EQ(DebugLine(), "Listing datacenter...");
    ASSERT_TRUE(settle());
    ASSERT_EQ(locator.Requests().size(), 1u);
    EXPECT_EQ(locator.Requests()[0].method, "GET");
    EXPECT_EQ(locator.Requests()[0].target,
              "/config/0069%3A96154%3A5.0.8b%3Aarr%3Ahkaroxdp/datacenters");
    mGame->ListDataCenters();  // marks the failure (503)
    gNowMs += 10000;
    mGame->ListDataCenters();
    mGame->ListDataCenters();
    EXPECT_EQ(locator.Requests().size(), 1u);
    gNowMs += 1;
    mGame->ListDataCenters();  // more than 10000 ms: the running mark goes
    mGame->ListDataCenters();  // and a new request starts
    ASSERT_TRUE(settle());
    ASSERT_EQ(locator.Requests().size(), 2u);
    mGame->ListDataCenters();
    EXPECT_TRUE(mGame->dataCenterListReceived);
    EXPECT_TRUE(mGame->dataCenterList.isNull());
    mGame->ListDataCenters();
    EXPECT_EQ(locator.Requests().size(), 2u);
    platform::ClearSetting("http.caFile");
    kqwebtools::SetDefaultCaFile("");
}

TEST_F(GameTest, StoreStateChanges) {
    struct Case {
        int32_t current;
        int32_t first;
        int32_t second;
        int32_t newCurrent;
        int32_t newPrevious;
    };
    const Case cases[] = {
        {111830, 111830, 5, 5, 111830},
        {5, 111830, 5, 5, -1},
        {7, 111826, 111830, 111830, 7},
        {111830, 111826, 9, 111830, -1},
        {7, 3, 111830, 111830, 7},
        {111830, 3, 111830, 111830, -1},
        {7, 3, 4, 7, -1},
        {7, 111826, 9, 7, -1},
    };
    CIAPManager* iap = CIAPManager::GetInstance();
    for (const Case& c : cases) {
        iap->EntryPointSlot() = c.current;
        iap->PrevEntryPointSlot() = -1;
        CGame::OnStoreStateChange(c.first, c.second);
        EXPECT_EQ(iap->GetEntryPoint(), c.newCurrent) << c.first << "," << c.second;
        EXPECT_EQ(iap->GetPrevEntryPoint(), c.newPrevious) << c.first << "," << c.second;
    }
    // The same call twice: the second changes nothing.
    iap->EntryPointSlot() = 111830;
    CGame::OnStoreStateChange(111830, 5);
    CGame::OnStoreStateChange(111830, 5);
    EXPECT_EQ(iap->GetEntryPoint(), 5);
    EXPECT_EQ(iap->GetPrevEntryPoint(), 111830);
}

TEST_F(GameTest, ScreenShortcuts) {
    CGame::ReturnToMainMenu();
    CStateMachine::GetGlobal().Update(0);
    ASSERT_NE(CStateMachine::GetGlobal().GetCurrentState(), nullptr);
    EXPECT_TRUE(CStateMachine::GetGlobal().GetCurrentState()->IsType(kStateMainMenu));
    EXPECT_EQ(CMenuBase::ScreenTrail().size(), 1u);
    EXPECT_TRUE(Traced("CQuestManager.ReportEvent(111516)"));
    EXPECT_TRUE(Traced("CFogOfWarMap.Reset"));
    CGame::OpenScreen(6);
    EXPECT_EQ(mGame->requestedScreenType, 6);
    EXPECT_TRUE(Traced("GoToLinkTarget(6)"));
    CGame::RestartFromLoadingScreen();
    CStateMachine::GetGlobal().Update(0);
    EXPECT_TRUE(CStateMachine::GetGlobal().GetCurrentState()->IsType(kStateLoadingScreen));
    EXPECT_EQ(CGame::GetTopScreenId(), -1);
    CTutorialManager::GetInstance()->active = true;
    for (int32_t step : {20, 22, 37, 53}) {
        CTutorialManager::GetInstance()->step = step;
        EXPECT_TRUE(CGame::IsTutorialStepListed()) << step;
    }
    CTutorialManager::GetInstance()->step = 21;
    EXPECT_FALSE(CGame::IsTutorialStepListed());
    CTutorialManager::GetInstance()->active = false;
    CTutorialManager::GetInstance()->step = 20;
    EXPECT_FALSE(CGame::IsTutorialStepListed());
}

TEST_F(GameTest, BecomingActiveClearsTheLaunchMarkers) {
    LaunchMarkers() = {true, 12, true, 4, 5, false};
    kqf::SystemEvent event{};
    event.type = kqf::AET_SYSTEM;
    event.code = kqf::kSystemBecameActive;
    EXPECT_FALSE(mGame->OnEvent(event));
    EXPECT_FALSE(LaunchMarkers().notificationLaunch);
    EXPECT_EQ(LaunchMarkers().pendingTrackingId, -1);
    EXPECT_EQ(LaunchMarkers().firstFurtherId, -1);
    EXPECT_EQ(LaunchMarkers().secondFurtherId, 5);
}

TEST_F(GameTest, TasksQueuedBeforeShutdownRunOnceOnTheFrameThread) {
    // Each worker is held in a first task of its queue until the last task
    // queued behind it has run, so only the frame thread can run those.
    struct Gate final : kqf::Task {
        Gate(std::atomic<bool>& o, std::atomic<bool>& h) : kqf::Task(true), open(o), holding(h) {}
        void Run() override {
            holding = true;
            while (!open) {
                std::this_thread::yield();
            }
        }
        std::atomic<bool>& open;
        std::atomic<bool>& holding;
    };
    struct Record final : kqf::Task {
        Record(std::vector<std::thread::id>& r, std::atomic<bool>* o)
            : kqf::Task(true), ran(r), open(o) {}
        void Run() override {
            ran.push_back(std::this_thread::get_id());
            if (open != nullptr) {
                *open = true;
            }
        }
        std::vector<std::thread::id>& ran;
        std::atomic<bool>* open;
    };
    kqf::TaskManager* queues[] = {kqf::TaskManager::GetInstance<kqf::CPU_TASK>(),
                                  kqf::TaskManager::GetInstance<WORLD_TASK>()};
    std::atomic<bool> open[2] = {false, false};
    std::atomic<bool> holding[2] = {false, false};
    for (int q = 0; q < 2; ++q) {
        queues[q]->Push(new Gate(open[q], holding[q]), true);
        while (!holding[q]) {
            std::this_thread::yield();
        }
    }
    std::vector<std::thread::id> ran;
    for (int q = 0; q < 2; ++q) {
        for (int i = 0; i < 3; ++i) {
            queues[q]->Push(new Record(ran, i == 2 ? &open[q] : nullptr), false);
        }
    }
    CGame::Destroy();
    ASSERT_EQ(ran.size(), 6u);
    for (const std::thread::id& id : ran) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_EQ(queues[0]->GetQueuedCount(), 0);
    EXPECT_EQ(queues[1]->GetQueuedCount(), 0);
}

// A demo that writes each of its hooks' calls into the game trace, so that
// where the game calls them among its own steps shows.
class TracingDemo final : public IGameDemo {
public:
    void StartOverlays(vertix::io::CFileSystem*, vertix::video::IVideoDriver*) override {
        GameTrace("demo.StartOverlays");
    }
    CMaterialParamsManager::ISetterOwner* MaterialSetters() override {
        GameTrace("demo.MaterialSetters");
        return nullptr;
    }
    void LeaveWorld() override { GameTrace("demo.LeaveWorld"); }
    void BeforeWorldStep(int32_t deltaMs) override {
        GameTrace("demo.BeforeWorldStep(%d)", deltaMs);
    }
    void AfterWorldStep(int32_t deltaMs) override { GameTrace("demo.AfterWorldStep(%d)", deltaMs); }
    void UpdateOverlays(int32_t deltaMs) override { GameTrace("demo.UpdateOverlays(%d)", deltaMs); }
    void DrawOverlays() override { GameTrace("demo.DrawOverlays"); }
    void StopOverlays() override { GameTrace("demo.StopOverlays"); }
    void DestroyWorld() override { GameTrace("demo.DestroyWorld"); }
};

class GameDemoTest : public GameTest {
protected:
    void BeforeInit() override { mGame->SetDemo(&mDemo); }

    // The demo's lines and the game's lines about them, in their order.
    static std::string DemoAmong(const std::set<std::string>& steps) {
        std::string text;
        for (const std::string& line : gLines) {
            if (line.rfind("demo.", 0) == 0 || steps.count(line) != 0) {
                text += line + "\n";
            }
        }
        return text;
    }

    TracingDemo mDemo;
};

TEST_F(GameDemoTest, HooksRunAtTheirPlacesInStartUpFrameAndShutdown) {
    EXPECT_EQ(DemoAmong({"init 17 overlays", "init 18 sound manager",
                         "render 3 material parameters", "render 4 post-process bindings"}),
              "init 17 overlays\ndemo.StartOverlays\ninit 18 sound manager\n"
              "render 3 material parameters\ndemo.MaterialSetters\n"
              "render 4 post-process bindings\n");

    // The world step runs the demo before the physics and after it; the
    // overlays follow the HUD effects and are drawn under the system popups,
    // which must be read whole.
    Top(new TypedState(kStateMapScreen));
    // The game's shutdown deletes the popups.
    new CSystemPopupManager();
    gLines.clear();
    mGame->Update(16);
    mGame->Render();
    EXPECT_EQ(DemoAmong({"world step", "CCameraSettingsManager.Update(16)",
                         "CHudEffects.Update(16)", "Popup.Render", "render gui"}),
              "world step\ndemo.BeforeWorldStep(16)\ndemo.AfterWorldStep(16)\n"
              "CCameraSettingsManager.Update(16)\nCHudEffects.Update(16)\n"
              "demo.UpdateOverlays(16)\n"
              "demo.DrawOverlays\nPopup.Render\nrender gui\n");

    // A return to the menus empties the world; shutdown stops the
    // overlays before the managers and ends the demo's world after the level.
    gLines.clear();
    CGame::ReturnToMainMenu();
    EXPECT_EQ(DemoAmong({"CQuestManager.ReportEvent(111516)", "CFogOfWarMap.Reset"}),
              "CQuestManager.ReportEvent(111516)\ndemo.LeaveWorld\nCFogOfWarMap.Reset\n");
    gLines.clear();
    CGame::Destroy();
    EXPECT_EQ(DemoAmong({"shutdown 2 managers", "destroy 1 level", "destroy 2 CScreenRegistry"}),
              "shutdown 2 managers\ndemo.StopOverlays\ndestroy 1 level\ndemo.DestroyWorld\n"
              "destroy 2 CScreenRegistry\n");
}

}  // namespace

// The boot on: the loading screen runs the player's boot over the game's
// managers. The popups' movie buttons are pressed by the test.
class GameBootTest : public GameTest {
protected:
    void BeforeInit() override {
        CBootSequence::ResetProcessFlags();
        mGame->boot = true;
    }
    void TearDown() override {
        CBootSequence::ResetProcessFlags();
        GameTest::TearDown();
    }

    // Frames of 30 ms until the main menu is on top or `limitMs` passed;
    // each notice is answered on the frame after it showed.
    void RunBoot(int32_t limitMs) {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        for (int32_t t = 0; t < limitMs; t += 30) {
            gNowMs += 30;
            const size_t seen = gLines.size();
            // The save loads its sections in the game's frame.
            CSaveManager::GetInstance()->Update(30);
            CStateMachine::GetGlobal().Update(30);
            CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
            if (top != nullptr && top->IsType(kStateMainMenu)) {
                return;
            }
            for (size_t i = seen; i < gLines.size() && popups != nullptr; ++i) {
                if (gLines[i] == "boot age notice") {
                    popups->OnCommand("btnAcceptPressed", "");
                } else if (gLines[i] == "boot version notes") {
                    popups->OnCommand("btnCustMPressed", "");
                }
            }
        }
    }

    std::vector<std::string> BootLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : gLines) {
            if (line.rfind("boot ", 0) == 0 && line.rfind("boot step", 0) != 0 &&
                line.rfind("boot preload", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    Json::Value Stored(const char* key) {
        return CSaveManager::GetInstance()->JsonSection().GetValue(key);
    }
};

TEST_F(GameBootTest, AFreshInstallSeesTheNoticesAndReachesTheMainMenuWithItsLaunchRecorded) {
    CStateMachine::GetGlobal().Update(0);
    auto* loading = dynamic_cast<CLoadingScreen*>(CStateMachine::GetGlobal().GetCurrentState());
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(loading->Boot(), nullptr);
    EXPECT_TRUE(loading->Boot()->IsSplashShowing());
    // The login never finishes: the boot waits its 15 s for it, no more.
    RunBoot(25000);
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsType(kStateMainMenu));
    EXPECT_EQ(BootLines(), (std::vector<std::string>{
                               "boot age notice", "boot notice closed", "boot version notes",
                               "boot notice closed", "boot no login: the online wait ran out",
                               "boot daily quests refresh", "boot launch tracked (first time)",
                               "boot daily quest table", "boot main menu"}));
    EXPECT_EQ(Stored(CGameBootHost::kVersionKey).asString(), CBootSequence::kGameVersion);
    EXPECT_EQ(Stored(CGameBootHost::kFirstTimeKey).asInt(), 0);
    EXPECT_TRUE(Stored(CGameBootHost::kLastLaunchKey).isInt64());
    EXPECT_TRUE(mGame->firstTime);
    EXPECT_TRUE(mGame->firstLaunchToday);
    ASSERT_EQ(mOnline->LaunchTracks().size(), 1u);
    EXPECT_TRUE(mOnline->LaunchTracks()[0].firstTime);
    EXPECT_FALSE(mOnline->LaunchTracks()[0].resumed);
    // Neither an old save nor a finished cloud check: no launch record.
    EXPECT_FALSE(mOnline->TakePendingLaunchRecord(mOnline->ServerTime()).has_value());
    EXPECT_TRUE(CBootSequence::LaunchedFlag());
    // The preload started the mission progress.
    ASSERT_NE(CQuestManager::GetInstance(), nullptr);
    EXPECT_TRUE(CQuestManager::GetInstance()->missionProgressStarted);
}

TEST_F(GameBootTest, ALaterPassSkipsTheSplashAndTheNoticesAndMarksTheCloudUpload) {
    CStateMachine::GetGlobal().Update(0);
    RunBoot(25000);
    ASSERT_TRUE(CStateMachine::GetGlobal().GetCurrentState()->IsType(kStateMainMenu));
    gLines.clear();
    CGame::RestartFromLoadingScreen();
    CStateMachine::GetGlobal().Update(0);
    auto* loading = dynamic_cast<CLoadingScreen*>(CStateMachine::GetGlobal().GetCurrentState());
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(loading->Boot(), nullptr);
    EXPECT_FALSE(loading->Boot()->IsSplashShowing());
    EXPECT_EQ(Stored(CGameBootHost::kUploadPendingKey).asInt(), 1);
    RunBoot(25000);
    EXPECT_TRUE(CStateMachine::GetGlobal().GetCurrentState()->IsType(kStateMainMenu));
    EXPECT_EQ(BootLines(), (std::vector<std::string>{"boot no login: the online wait ran out",
                                                     "boot main menu"}));
    EXPECT_EQ(mOnline->LaunchTracks().size(), 1u);
}

// Preload sub-step 1: the visual manager the render set-up made and
// initialised is not initialised again (its effect definitions are not read
// twice); one that is missing is made and initialised, once.
TEST_F(GameTest, TheBootInitialisesTheVisualManagerOnlyWhenNothingElseDid) {
    CVisualManager* started = CVisualManager::GetInstance();
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(started->IsInitialised());
    int32_t definitionReads = 0;
    started->SetDefinitionFileOpener([&definitionReads](const char*) {
        ++definitionReads;
        return vertix::Ref<vertix::io::IReadFile>();
    });
    EXPECT_FALSE(CGameBootHost::EnsureVisualManager());
    EXPECT_EQ(definitionReads, 0);
    EXPECT_EQ(CVisualManager::GetInstance(), started);

    delete started;
    ASSERT_EQ(CVisualManager::GetInstance(), nullptr);
    EXPECT_TRUE(CGameBootHost::EnsureVisualManager());
    CVisualManager* made = CVisualManager::GetInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsInitialised());
    EXPECT_FALSE(CGameBootHost::EnsureVisualManager());
    EXPECT_EQ(CVisualManager::GetInstance(), made);
}

// Preload sub-step 2: the level's sun grid is made only when the render
// settings' "Shader" parameters switch "SunOcclusion" on, and only once:
// the scene manager it is attached to owns it, and a later level load (or
// another scene manager) keeps the grid that exists.
TEST_F(GameTest, TheBootMakesOneSunGridWhenTheShaderParametersAskForIt) {
    ASSERT_NE(CVisualManager::GetInstance(), nullptr);
    vertix::Ref<vertix::video::CNullDriver> driver(new vertix::video::CNullDriver(nullptr, 64, 64));
    vertix::Ref<vertix::scene::ISceneGraphCuller> culler(
        new vertix::scene::CSceneGraphTraversalBasedCuller());
    struct Case {
        bool hasEntry;
        int32_t value;
        bool made;
    };
    for (const Case& c :
         {Case{false, 0, false}, Case{true, 0, false}, Case{true, 1, true}, Case{true, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "entry " << c.hasEntry << ", value " << c.value);
        auto table = std::make_unique<CParamGroupSet>();
        CParamBlock& shader = table->GetOrCreateGroup("Shader");
        if (c.hasEntry) {
            shader.SetInt(FixedString128("SunOcclusion"), c.value);
        }
        CSettingsManager::GetInstance()->AdoptTable(CVisualManager::kNamedParameterTable,
                                                    std::move(table));
        vertix::Ref<CGameSceneManager> scene(
            new CGameSceneManager(driver.get(), nullptr, culler.get()));
        EXPECT_EQ(CGameBootHost::AttachSunOcclusion(scene.get(), nullptr), c.made);
        EXPECT_EQ(scene->GetSunOcclusion() != nullptr, c.made);
        EXPECT_EQ(CSunOcclusion::Instance(), scene->GetSunOcclusion());
        if (c.made) {
            CSunOcclusion* made = scene->GetSunOcclusion();
            EXPECT_FALSE(CGameBootHost::AttachSunOcclusion(scene.get(), nullptr));
            vertix::Ref<CGameSceneManager> other(
                new CGameSceneManager(driver.get(), nullptr, culler.get()));
            EXPECT_FALSE(CGameBootHost::AttachSunOcclusion(other.get(), nullptr));
            EXPECT_EQ(other->GetSunOcclusion(), nullptr);
            EXPECT_EQ(scene->GetSunOcclusion(), made);
            EXPECT_EQ(CSunOcclusion::Instance(), made);
        } else {
            EXPECT_FALSE(CGameBootHost::AttachSunOcclusion(nullptr, nullptr));
        }
    }
    // The grid goes with the scene manager that owned it.
    EXPECT_EQ(CSunOcclusion::Instance(), nullptr);
    // Without a scene manager to keep it, none is made.
    EXPECT_FALSE(CGameBootHost::AttachSunOcclusion(nullptr, nullptr));
    EXPECT_EQ(CSunOcclusion::Instance(), nullptr);
}

// The pending time the boot found is sent until the server takes it: a
// refusal is tried again from a later frame, 1 s after the first and 2 s
// after the second, and the stored value is cleared once it is taken.
TEST_F(GameTest, TheBootsPendingTimeIsSentAgainAfterARefusalUntilTaken) {
    struct FlakyOnline final : COnlineManager {
        void SendPendingTime(int64_t value, ResultCompletion completion) override {
            sent.push_back(value);
            completion(sent.size() < 3 ? ONLINE_RESULT_OFFLINE : 0);
        }
        void SendKeepAlive(std::function<void()>) override {}
        void UploadPlayTime(int32_t, ResultCompletion) override {}
        void UploadProfile(const Json::Value&, bool, ProfileCompletion, void*) override {}
        std::vector<int64_t> sent;
    };
    delete COnlineManager::GetInstance();
    mOnline = nullptr;
    auto* online = new FlakyOnline();
    CSaveManager::GetInstance()->JsonSection().SetValue(CGameBootHost::kPendingTimeKey,
                                                        Json::Value(7));
    CGameBootHost host(nullptr);
    host.SendPendingTime(7);
    EXPECT_EQ(online->sent.size(), 1u);
    EXPECT_TRUE(CGameBootHost::IsPendingTimeSending());
    const std::vector<std::pair<int64_t, size_t>> frames = {
        {999, 1u}, {1, 2u}, {1999, 2u}, {1, 3u}, {60000, 3u}};
    for (const auto& [stepMs, sends] : frames) {
        gNowMs += stepMs;
        mGame->Update(0);
        EXPECT_EQ(online->sent.size(), sends) << "after " << stepMs << " ms";
    }
    EXPECT_FALSE(CGameBootHost::IsPendingTimeSending());
    EXPECT_EQ(online->sent, (std::vector<int64_t>{7, 7, 7}));
    EXPECT_EQ(CSaveManager::GetInstance()->JsonSection().GetValue(CGameBootHost::kPendingTimeKey),
              Json::Value(0));
    delete online;
}

// Preload sub-step 5 puts the active camera where the saved hero is, still
// looking the same way, before the level streams; without a camera (or a
// scene manager) nothing is placed.
TEST_F(GameTest, TheBootPlacesTheActiveCameraAtTheSavedHeroPosition) {
    auto* position =
        dynamic_cast<CPositionSaveSection*>(&CSaveManager::GetInstance()->Section(SAVE_POSITION));
    ASSERT_NE(position, nullptr);
    position->x = 120.0f;
    position->y = -340.0f;
    position->z = 56.0f;
    const vertix::core::vector3df saved = CGameBootHost::SavedPlayerPosition();
    EXPECT_EQ(saved, vertix::core::vector3df(120.0f, -340.0f, 56.0f));

    vertix::Ref<vertix::video::CNullDriver> driver(new vertix::video::CNullDriver(nullptr, 64, 64));
    vertix::Ref<vertix::scene::ISceneGraphCuller> culler(
        new vertix::scene::CSceneGraphTraversalBasedCuller());
    vertix::Ref<CGameSceneManager> scene(
        new CGameSceneManager(driver.get(), nullptr, culler.get()));
    EXPECT_FALSE(CGameBootHost::PlaceCameraAtSavedPosition(nullptr, saved));
    EXPECT_FALSE(CGameBootHost::PlaceCameraAtSavedPosition(scene.get(), saved));

    vertix::Ref<vertix::scene::CCameraSceneNode> camera(
        new vertix::scene::CCameraSceneNode(-1, vertix::core::vector3df(1.0f, 2.0f, 3.0f),
                                            vertix::core::vector3df(11.0f, 2.0f, -2.0f)));
    scene->getRootSceneNode()->addChild(camera.get());
    scene->setCurrentCamera(camera.get());
    ASSERT_TRUE(CGameBootHost::PlaceCameraAtSavedPosition(scene.get(), saved));
    EXPECT_EQ(camera->getPosition(), saved);
    EXPECT_EQ(camera->getTarget(), vertix::core::vector3df(130.0f, -340.0f, 51.0f));
    EXPECT_EQ(camera->getAbsoluteMatrix().getTranslation(), saved);
    camera->remove();
}

// Without the boot the loading screen is the demonstrations' stage: it
// stays on top and runs no boot.
TEST_F(GameTest, WithoutTheBootTheLoadingScreenStaysOnTop) {
    CStateMachine::GetGlobal().Update(0);
    auto* loading = dynamic_cast<CLoadingScreen*>(CStateMachine::GetGlobal().GetCurrentState());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->Boot(), nullptr);
    for (int32_t i = 0; i < 100; ++i) {
        gNowMs += 30;
        CStateMachine::GetGlobal().Update(30);
    }
    EXPECT_EQ(CStateMachine::GetGlobal().GetCurrentState(), loading);
}

// A push-endpoint service that records each registration and answers when
// the test says.
struct RecordingPushService : IPushEndpointService {
    struct Call {
        int32_t accountType;
        std::string endpoint;
        int32_t transport;
    };
    int32_t immediate = 0;
    std::vector<Call> calls;
    std::function<void(int32_t)> pending;
    int32_t RegisterEndpoint(int32_t accountType, const std::string& endpoint, int32_t transport,
                             std::function<void(int32_t)> completion) override {
        calls.push_back({accountType, endpoint, transport});
        if (immediate == 0) {
            pending = std::move(completion);
        }
        return immediate;
    }
};

TEST_F(GameTest, ThePushTokenIsRegisteredOnceTheServicesAreReadyAndAgainAfterAnError) {
    platform::SetSetting("push.token", "token-1");
    CPushEndpointRegistrar* registrar = CPushEndpointRegistrar::GetInstance();
    ASSERT_NE(registrar, nullptr);
    RecordingPushService service;
    registrar->SetService(&service);
    for (int32_t i = 0; i < 5; ++i) {
        registrar->Update();
    }
    EXPECT_TRUE(service.calls.empty());
    mOnline->SetServicesReady(true);
    registrar->Update();
    registrar->Update();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].accountType, 20);
    EXPECT_EQ(service.calls[0].endpoint, "token-1");
    EXPECT_EQ(service.calls[0].transport, 1);
    // An error reply: exactly one more, from the next update.
    service.pending(-5);
    registrar->Update();
    registrar->Update();
    EXPECT_EQ(service.calls.size(), 2u);
    // Success: none for the rest of the run.
    service.pending(0);
    for (int32_t i = 0; i < 5; ++i) {
        registrar->Update();
    }
    EXPECT_EQ(service.calls.size(), 2u);
    registrar->SetService(nullptr);
    platform::ClearSetting("push.token");
}

TEST_F(GameTest, APushRegistrationRefusedAtOnceIsTheRunsOnlyAttempt) {
    CPushEndpointRegistrar* registrar = CPushEndpointRegistrar::GetInstance();
    ASSERT_NE(registrar, nullptr);
    RecordingPushService service;
    service.immediate = COfflinePushEndpointService::kNotConnected;
    registrar->SetService(&service);
    mOnline->SetServicesReady(true);
    for (int32_t i = 0; i < 5; ++i) {
        registrar->Update();
    }
    ASSERT_EQ(service.calls.size(), 1u);
    // No token yet: the endpoint is empty.
    EXPECT_EQ(service.calls[0].endpoint, "");
    EXPECT_TRUE(registrar->Requested());
    registrar->SetService(nullptr);
}

TEST(DailyQuestManager, TheGoalTableKeepsEveryGoalRowByItsId) {
    CDailyQuestManager& daily = CDailyQuestManager::GetInstance();
    daily.ParseConfig(
        "id,kind,panel,title,reward,progress\r\n"
        "e1,kill,p1,UI_G1,UI_R1,UI_P1\r\n"
        "\r\n"
        "e2,,p2,UI_G2,UI_R2,UI_P2\r\n"
        "e3,race,p3,UI_G3\n"
        "e1,kill,p1,UI_G1b,UI_R1b,UI_P1b\r\n");
    // The header and the row without its second column are left out; the
    // later e1 replaces the first; a short row has empty texts.
    EXPECT_EQ(daily.ConfigCount(), 2u);
    EXPECT_EQ(daily.FindConfig("id"), nullptr);
    EXPECT_EQ(daily.FindConfig("e2"), nullptr);
    ASSERT_NE(daily.FindConfig("e1"), nullptr);
    EXPECT_EQ(*daily.FindConfig("e1"),
              (DailyGoalConfigRow{"e1", "kill", "p1", "UI_G1b", "UI_R1b", "UI_P1b"}));
    ASSERT_NE(daily.FindConfig("e3"), nullptr);
    EXPECT_EQ(*daily.FindConfig("e3"), (DailyGoalConfigRow{"e3", "race", "p3", "UI_G3", "", ""}));
    // A table that cannot be opened leaves the goals without texts.
    EXPECT_FALSE(daily.LoadConfig("NoSuchTable.csv"));
    EXPECT_EQ(daily.ConfigCount(), 0u);
}

TEST_F(GameTest, TheDailyGoalLivesInTheProfileSection) {
    CDailyQuestManager& daily = CDailyQuestManager::GetInstance();
    IDailyGoalsSource& source = GameDailyGoalsSource();
    auto& profile =
        static_cast<CProfileSaveSection&>(CSaveManager::GetInstance()->Section(SAVE_PROFILE));
    mOnline->SetServerTime(86400 * 19000 + 3600 * 5 + 42);
    Json::Value answer(Json::objectValue);
    answer["id"] = "e7";
    answer["score"] = 3;
    for (int32_t threshold : {5, 10, 20, 40}) {
        Json::Value phase;
        phase["con"] = threshold;
        phase["rws"]["81"] = threshold * 10;
        answer["dailyGoals"]["phs"].append(phase);
    }
    daily.OnDailyGoalsAnswer(0, answer);
    source.SetActivated(true);
    EXPECT_TRUE(profile.dailyQuestFlag);
    EXPECT_TRUE(source.IsActivated());
    EXPECT_EQ(profile.dailyQuestValues[1], 7);
    EXPECT_EQ(profile.dailyQuestValues[2], 3);
    EXPECT_EQ((std::vector<int32_t>(profile.dailyQuestValues.begin() + 5,
                                    profile.dailyQuestValues.begin() + 10)),
              (std::vector<int32_t>{5, 10, 20, 40, 0}));
    EXPECT_EQ(profile.dailyQuestValues[13], 81);
    EXPECT_EQ(profile.dailyQuestValues[21], 50);
    source.SetMilestonePositions(8, 32, 64);
    const DailyGoalsView view = source.GetView();
    EXPECT_EQ(view.secondsLeft, 86400 - (3600 * 5 + 42));
    EXPECT_EQ(view.milestones[3].points, 40);
    EXPECT_EQ(view.percent, 4);
    EXPECT_FALSE(source.FirstActivationDone());
    source.MarkFirstActivation();
    EXPECT_TRUE(profile.dailyGoalsFlag);
    // A reset section hands its cleared fields back to the manager.
    profile.Reset();
    EXPECT_FALSE(daily.HasGoal());
    EXPECT_EQ(daily.GetCount(), 0);
    EXPECT_FALSE(source.IsActivated());
}

// The quest manager's mission request reads the day's goal from the daily
// goal manager: a random mission of the goal's rrm credits the goal while it
// is accepted.
TEST_F(GameTest, TheMissionRequestCreditsTheDaysGoal) {
    CQuestManager* quests = CQuestManager::GetInstance();
    ASSERT_NE(quests, nullptr);
    auto owned = std::make_unique<CMission>();
    CMission* mission = owned.get();
    Json::Value section(Json::objectValue);
    section["_ca"] = "ch5";
    section["xp"] = 0;
    mission->SetKeyStore({[&section] { return section; },
                          [&section](const Json::Value& document) { section = document; }});
    mission->SetFileReader([](const std::string& name, std::string& bytes) {
        if (name != "ch5.json") {
            return false;
        }
        bytes = R"({"nc": "ch6", "mm": {"rwsp": 0, "itm": {}}, "sm": [], "prm": [],
            "rm": [{"rmid": 72, "ia": 1, "rqx": 0, "rwx": 10, "rwsp": 5, "itm": {}}]})";
        return true;
    });
    mission->LoadMissionFiles();
    quests->SetMissionRequest(std::move(owned));
    InstallMissionDailyGoal(*quests);

    CDailyQuestManager& daily = CDailyQuestManager::GetInstance();
    Json::Value answer(Json::objectValue);
    answer["id"] = "e3";
    answer["dailyGoals"]["evt"]["rrm"] = 72;
    Json::Value phase;
    phase["con"] = 10;
    phase["rws"]["81"] = 5;
    answer["dailyGoals"]["phs"].append(phase);
    daily.OnDailyGoalsAnswer(0, answer);
    daily.SetAccepted(true);
    daily.AddProgress(4);
    std::vector<Json::Value> replies;
    const auto finish = [&] {
        Json::Value params(Json::objectValue);
        params["id"] = 72;
        params["finish"] = 1;
        params["mission"] = "rm";
        mission->SetOpcode(CMission::kOpcodeMissionResult);
        mission->HandleRequest(
            params, [&replies](const Json::Value& reply, void*) { replies.push_back(reply); },
            nullptr);
    };
    finish();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["dailyItem"].asInt(), 72);
    EXPECT_EQ(replies[0]["dailyCount"], Json::Value("5"));
    // A goal not accepted is not credited.
    daily.Reset();
    finish();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(replies[1].isMember("dailyCount"));
}

// Once its two seconds are over, the level-loading screen makes the level's
// world and runs its sixteen load steps, one an update; each step's
// percentage reaches the screen as the second half of the boot's bar, and
// the level's HUD takes over once the last step is done.
TEST_F(GameTest, TheLevelLoadsThroughItsWorldsStepsOneAnUpdate) {
    CLevelLoadingMenu::BootProgressSharesBar() = true;
    CGameState* loading = new CLevelLoadingMenu("level_01");
    Top(loading);
    std::vector<int32_t> stepsLeft;
    std::vector<int32_t> shown;
    for (int32_t frame = 0; frame < 200; ++frame) {
        gNowMs += 33;
        CStateMachine::GetGlobal().Update(33);
        const CLevelLoadingMenu* menu = CLevelLoadingMenu::Current();
        const CWorld* world = CWorld::GetInstance();
        if (menu == nullptr) {
            break;
        }
        if (menu->Step() == 0) {
            EXPECT_TRUE(world == nullptr || world->GetName().empty());
        }
        if (world != nullptr && !world->GetName().empty()) {
            stepsLeft.push_back(world->GetStepsLeft());
            shown.push_back(menu->ShownProgress());
        }
    }
    CWorld* world = CWorld::GetInstance();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetName(), "level_01");
    EXPECT_TRUE(world->IsLevelLoaded());
    ASSERT_FALSE(stepsLeft.empty());
    EXPECT_EQ(stepsLeft.back(), 0);
    // Never more than one step an update, and at least one update a step.
    for (size_t i = 1; i < stepsLeft.size(); ++i) {
        EXPECT_LE(stepsLeft[i - 1] - stepsLeft[i], 1) << i;
        EXPECT_LE(shown[i - 1], shown[i]) << i;
    }
    EXPECT_GE(stepsLeft.size(), size_t(CWorld::kLoadSteps));
    EXPECT_GE(shown.front(), 50);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_EQ(std::count(gLines.begin(), gLines.end(), "LevelLoading.Step(16, 100)"), 1);
    // The screen handed over to the level's HUD.
    CStateMachine::GetGlobal().Update(33);
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsType(kStateHud));
}

// The level-loading screen's fog calls reach the fog of war while one
// exists: its update only once the two seconds are over, its drawing every
// frame (which draws nothing before the fog has had a frame's time).
// Entering the level-loading screen makes the fog's own target ahead (its
// maker asked once), and the fog draws into it once the wait is over.
TEST_F(GameTest, TheLevelLoadingScreenPreparesTheFogsOwnTarget) {
    struct Maker : IFogTargetMaker {
        std::unique_ptr<IFogCanvas> MakeTarget() override {
            ++requests;
            auto target = std::make_unique<CFogImageCanvas>(8, 8, 0x00336699u);
            made = target.get();
            return target;
        }
        CFogImageCanvas* made = nullptr;
        int requests = 0;
    } maker;
    CFogOfWar::SetTargetMaker(&maker);
    SFogSettings settings;
    settings.rightDownX = 1000.0f;
    settings.rightDownY = 1000.0f;
    settings.unitSize = 100.0f;
    settings.gridSize = 500.0f;
    // The game's fog is made with its managers, before any level exists:
    // the screen finds it on its entry.
    ASSERT_NE(CFogOfWarMap::GetInstance(), nullptr);
    EXPECT_EQ(CFogOfWar::GetInstance(), CFogOfWarMap::GetInstance()->Fog());
    DeleteGameGlobal<CFogOfWarMap>();
    CFogOfWar* fog = (new CFogOfWarMap(settings))->Fog();
    auto* menu = new CLevelLoadingMenu(nullptr, CLevelLoadingMenu::kModeNext, false);
    Top(menu);
    EXPECT_EQ(maker.requests, 1);
    ASSERT_NE(maker.made, nullptr);
    EXPECT_EQ(fog->Target(), maker.made);
    gNowMs += CLevelLoadingMenu::kMinimumMs + 33;
    CStateMachine::GetGlobal().Update(33);
    menu->Render();
    EXPECT_EQ(maker.made->Pixel(0, 0), 0x00336699u);
    EXPECT_EQ(maker.requests, 1);
    DeleteGameGlobal<CFogOfWarMap>();
    // Without a fog nothing is made.
    Top(new CLevelLoadingMenu(nullptr, CLevelLoadingMenu::kModeNext, false));
    EXPECT_EQ(maker.requests, 1);
    InstallFogTargets();
}

// Back at the main menu the fog's view starts over from its settings, but the
// squares the player explored are the save's progress and come back.
TEST_F(GameTest, ReturningToTheMainMenuMakesTheFogsViewNewAndKeepsWhatWasExplored) {
    SFogSettings settings;
    settings.rightDownX = 1000.0f;
    settings.rightDownY = 1000.0f;
    settings.unitSize = 100.0f;
    settings.gridSize = 500.0f;
    settings.unlockMin = 150.0f;
    settings.unlockMax = 150.0f;
    DeleteGameGlobal<CFogOfWarMap>();
    CFogOfWar& fog = *(new CFogOfWarMap(settings))->Fog();
    CFogImageCanvas canvas(8, 8, 0x00336699u);
    fog.SetCanvas(&canvas);
    fog.Tick(33);
    fog.Draw(0);
    fog.UpdateHero(250.0f, 250.0f, 0.0f);
    const int32_t revealed = fog.RevealedCount();
    ASSERT_GT(revealed, 0);
    ASSERT_TRUE(fog.IsExplored(0));
    ASSERT_FALSE(fog.NeedsFullRedraw());

    CGame::ReturnToMainMenu();
    EXPECT_TRUE(Traced("CFogOfWarMap.Reset"));
    EXPECT_TRUE(fog.IsExplored(0));
    EXPECT_EQ(fog.RevealedCount(), 0);
    EXPECT_EQ(fog.CellAt(2, 2).state, 0);
    EXPECT_TRUE(fog.NeedsFullRedraw());
    // The next draw rebuilds the explored square into the view.
    fog.Tick(33);
    fog.Draw(0);
    EXPECT_TRUE(fog.IsRebuildQueueEmpty());
    EXPECT_NE(fog.CellAt(2, 2).state, 0);
    fog.SetCanvas(nullptr);
}

// The store's key maps (the test game has no file system to read its files
// from): goods keys in "_go", inventory keys in "_inventory".
class StoreKeyMaps final : public IShopHost {
public:
    bool ReadFile(const std::string& name, std::string& out) override {
        out = name == "ServerIndexMap.json" ? R"({"3":"Battery"})"
              : name == "IapProfileMap.json"
                  ? R"({"Iap_item":"Nano_Structure","Suit_Red":"Suit_Red"})"
                  : "";
        return !out.empty();
    }
};
StoreKeyMaps gStoreKeyMaps;

// The game's store manager made again over the key maps; the game's
// shutdown deletes it.
CIAPManager* StoreWithKeyMaps() {
    delete CIAPManager::GetInstance();
    auto* store = new CIAPManager(gStoreKeyMaps);
    store->LoadCatalogueFiles();
    return store;
}

// Entering the level-loading screen for a level refreshes the shop's owned
// counts from the saved stock before the level's timing begins.
TEST_F(GameTest, TheLevelLoadingScreenRefreshesTheShopsCountsFromTheSavedStock) {
    CIAPManager* store = StoreWithKeyMaps();
    store->AddShopItem("Battery", StoreProduct("Battery", 1, 0));
    store->AddShopItem("Suit_Red", StoreProduct("Suit_Red", 0, 2));
    ShopItem nano = StoreProduct("Nano_Structure", 0, 0);
    nano.ownedCount = 9;
    store->AddShopItem("Nano_Structure", nano);
    auto& json = static_cast<CSaveJsonSection&>(CSaveManager::GetInstance()->Section(SAVE_JSON));
    Json::Value objects(Json::objectValue);
    objects["3"] = 3;
    json.SetValue("_go", objects);
    Json::Value goods(Json::objectValue);
    goods["Iap_item"] = 2;
    goods["Suit_Red"] = 1;
    json.SetValue("_inventory", goods);

    Top(new CLevelLoadingMenu("level_01"));
    EXPECT_EQ(store->FindShopItem("Battery")->ownedCount, 3);
    EXPECT_EQ(store->FindShopItem("Suit_Red")->ownedCount, 1);
    EXPECT_EQ(store->FindShopItem("Nano_Structure")->ownedCount, 2);
    EXPECT_EQ(Among({"CIAPManager.RefreshItemCounts(1 suits)", "CQuestManager.ResetPlayTimer"}),
              "CIAPManager.RefreshItemCounts(1 suits)\nCQuestManager.ResetPlayTimer\n");
    CStateMachine::GetGlobal().PopAll();
}

// A revive bought from the HUD is taken at once until the store's server
// exists: the game's next frame credits one item to the saved stock, saves it
// and brings the store's count in step; a product the store lacks is not
// credited.
TEST_F(GameTest, ARevivePurchaseIsCreditedToTheSavedStockAtTheNextFrame) {
    CIAPManager* store = StoreWithKeyMaps();
    store->AddShopItem("Nano_Structure", StoreProduct("Nano_Structure", 0, 0));
    const HudPopupHooks& hooks = GetHudPopupHooks();
    ASSERT_NE(hooks.buyProduct, nullptr);
    auto& json = static_cast<CSaveJsonSection&>(CSaveManager::GetInstance()->Section(SAVE_JSON));
    // A new game's stock already holds some.
    const int32_t held = json.GetValue("_inventory")["Iap_item"].asInt();
    for (int32_t bought = 1; bought <= 2; ++bought) {
        hooks.buyProduct("Nano_Structure");
        mGame->Update(16);
        EXPECT_EQ(json.GetValue("_inventory")["Iap_item"].asInt(), held + bought);
        EXPECT_EQ(store->FindShopItem("Nano_Structure")->ownedCount, held + bought);
    }
    EXPECT_TRUE(Traced("CIAPManager.BuyProduct(Nano_Structure) answered"));
    gLines.clear();
    hooks.buyProduct("Unknown");
    mGame->Update(16);
    EXPECT_FALSE(Traced("CIAPManager.BuyProduct(Unknown) answered"));
    EXPECT_FALSE(json.GetValue("_inventory").isMember(""));
    EXPECT_EQ(json.GetValue("_inventory")["Iap_item"].asInt(), held + 2);
}

// The tutorial section's load gives the manager the stored word (0 while the
// quests have no chapter) and every change once it has loaded is saved (a
// reload's word: ProgressionSave.ARestartedGame...).
TEST_F(GameTest, TheTutorialTakesTheSavedWordWhenItLoadsAndSavesItsChanges) {
    CSaveManager* save = CSaveManager::GetInstance();
    auto& section = static_cast<CTutorialSaveSection&>(save->Section(SAVE_TUTORIAL));
    CTutorialManager* tutorial = CTutorialManager::GetInstance();
    for (int32_t frame = 0; frame < 100 && !save->AllLoaded(); ++frame) {
        mGame->Update(16);
    }
    ASSERT_TRUE(save->AllLoaded());
    EXPECT_EQ(tutorial->flags, 0u);
    tutorial->SetFlags(0x8);
    EXPECT_EQ(section.tutorial.bits, 0x8);
    EXPECT_TRUE(save->Slot(SAVE_TUTORIAL).dirty);
    tutorial->ClearFlags(0x8);
    EXPECT_EQ(section.tutorial.bits, 0);
}

TEST_F(GameTest, TheLevelLoadingScreenUpdatesAndDrawsTheFogOnceItsWaitIsOver) {
    SFogSettings settings;
    settings.rightDownX = 1000.0f;
    settings.rightDownY = 1000.0f;
    settings.unitSize = 100.0f;
    settings.gridSize = 500.0f;
    settings.colour = 0x80000000u;
    CFogOfWar fog(settings, nullptr);
    CFogImageCanvas canvas(8, 8, 0x00336699u);
    fog.SetCanvas(&canvas);
    auto* menu = new CLevelLoadingMenu(nullptr, CLevelLoadingMenu::kModeNext, false);
    Top(menu);
    for (int32_t frame = 0; frame < 10; ++frame) {
        gNowMs += 33;
        CStateMachine::GetGlobal().Update(33);
        menu->Render();
    }
    EXPECT_GT(menu->WaitLeftMs(), 0);
    EXPECT_EQ(canvas.Pixel(0, 0), 0u);
    gNowMs += CLevelLoadingMenu::kMinimumMs;
    CStateMachine::GetGlobal().Update(33);
    menu->Render();
    EXPECT_NE(canvas.Pixel(0, 0), 0u);
}

// The game's managers: built in one fixed order so that each constructor
// finds the ones it needs, wired to the renderer with the files the device
// profile names, and deleted again in another fixed order.
#include "missing_texture_reporter.h"

#include <ctime>

#include "GameDelegate/GameDelegate.h"
#include "Nimbra/Nimbra.h"
#include "application.h"
#include "culler_tasks.h"
#include "economy_hooks.h"
#include "game.h"
#include "worlds/game_arena_world.h"
#include "game_camera_scene_node.h"
#include "game_demo.h"
#include "worlds/game_hud_world.h"
#include "worlds/game_menu_world.h"
#include "game_online_session.h"
#include "game_arrow_services.h"
#include "worlds/game_quest_world.h"
#include "quest_states.h"
#include "game_save_sections.h"
#include "game_scene_manager.h"
#include "game_services.h"
#include "game_session_facts.h"
#include "worlds/game_shop_world.h"
#include "game_sound.h"
#include "hud_fade.h"
#include "hud_manager.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "object_manager.h"
#include "worlds/game_daily_world.h"
#include "worlds/game_props_world.h"
#include "worlds/game_collection_world.h"
#include "world_collection_manager.h"
#include "later_screens.h"
#include "later_services.h"
#include "lod_group_set.h"
#include "material_params_manager.h"
#include "navigation_mesh.h"
#include "online_facade.h"
#include "online_manager.h"
#include "server_online_manager.h"
#include "particle_effect_library.h"
#include "platform/settings.h"
#include "progression_hooks.h"
#include "promotion_bridge.h"
#include "push_endpoint.h"
#include "render_target_manager.h"
#include "render_utils.h"
#include "save_game.h"
#include "screen_factory.h"
#include "settings_manager.h"
#include "state_machine.h"
#include "text_manager.h"
#include "touch_button.h"
#include "trophy_manager.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"
#include "visual_services.h"
#include "worlds/game_waypoint_world.h"
#include "world.h"

namespace {

vertix::CKqfDevice* ManagerDevice() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetDevice() : nullptr;
}

std::string DeviceString(const char* key) {
    return GetDeviceProfileString(FixedString128(key), std::string());
}

float DeviceFloat(const char* key) {
    return GetDeviceProfileFloat(FixedString128(key), 0.0f);
}

// The render targets' screen is the driver's current target at set-up (the
// screen then), else the application's screen size. A profile that names no
// file leaves the game without off-screen targets.
void LoadRenderTargetFile(const std::string& name, int32_t width, int32_t height) {
    CRenderTargetManager* manager = CRenderTargetManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    vertix::CKqfDevice* device = ManagerDevice();
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    if (driver != nullptr && driver->getCurrentRenderTarget() != nullptr) {
        width = driver->getCurrentRenderTarget()->getSize().width;
        height = driver->getCurrentRenderTarget()->getSize().height;
    }
    manager->SetScreenSize(width, height);
    GameTrace("CRenderTargetManager.Load(%s)", name.c_str());
    if (name.empty()) {
        return;
    }
    vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    vertix::Ref<vertix::io::IReadFile> file =
        files != nullptr ? files->createAndOpenFile(name.c_str()) : nullptr;
    if (!file) {
        vertix::logf(vertix::ELL_WARNING, "render targets: cannot open %s", name.c_str());
        return;
    }
    manager->LoadRenderTargets(file.get());
}

// Post-process parameters bound to named material setters.
struct SPostProcessBinding {
    const char* group;
    const char* parameter;
    const char* setter;
};
constexpr SPostProcessBinding kPostProcessBindings[] = {
    {"PP_FinalCompose", "LUTSampler", "LightManager_getLUT"},
    {"PP_FinalCompose", "VignettingColor", "Visual_getVignettingColor"},
    {"PP_FinalCompose", "VignettingIntensity", "Visual_getVignettingIntensity"},
    {"PP_FinalCompose", "Saturation", "Visual_getSaturation"},
    {"PP_GodRay_Blur0", "center", "LightManager_getSunPositionInUVSpace"},
    {"PP_GodRay_Blur1", "center", "LightManager_getSunPositionInUVSpace"},
    {"PP_GodRay_Blur2", "center", "LightManager_getSunPositionInUVSpace"},
};

// Opens a pipeline file named by the device profile; none for an empty name
// or a file that cannot be opened (the manager then skips it).
vertix::Ref<vertix::io::IReadFile> OpenPipelineFile(vertix::CKqfDevice* device,
                                                    const std::string& name) {
    if (device == nullptr || device->getFileSystem() == nullptr || name.empty()) {
        return nullptr;
    }
    return device->getFileSystem()->createAndOpenFile(name.c_str());
}

void InitMaterialParams(CMaterialParamsManager& materials, vertix::CKqfDevice* device,
                        IGameDemo* demo, const std::string& materialParams,
                        const std::string& globalParams, const std::string& compositorParams) {
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    const vertix::Ref<vertix::io::IReadFile> global = OpenPipelineFile(device, globalParams);
    const vertix::Ref<vertix::io::IReadFile> material = OpenPipelineFile(device, materialParams);
    const vertix::Ref<vertix::io::IReadFile> compositor =
        OpenPipelineFile(device, compositorParams);
    std::vector<CMaterialParamsManager::ISetterOwner*> owners;
    if (CMaterialParamsManager::ISetterOwner* setters =
            demo != nullptr ? demo->MaterialSetters() : nullptr) {
        owners.push_back(setters);
    }
    if (CCompositor* compositor = CCompositor::GetInstance()) {
        owners.push_back(compositor);
    }
    if (CLightManager* lights = CLightManager::GetInstance()) {
        owners.push_back(lights);
    }
    // The world's scene manager offers the active camera's near and far values.
    if (auto* layered = dynamic_cast<CLayeredSceneManager*>(
            device != nullptr ? device->getSceneManager() : nullptr)) {
        owners.push_back(layered);
    }
    // The render targets serve the material files' RTA and RTO values.
    CRenderTargetManager* renderTargets = CRenderTargetManager::GetInstance();
    std::vector<IParamTypeProvider*> typeProviders;
    if (renderTargets != nullptr) {
        typeProviders.push_back(renderTargets->GetTypeProvider());
    }
    materials.Init(driver, renderTargets, typeProviders, owners, global.get(), material.get(),
                   compositor.get());
    std::string groups;
    for (const auto& [name, entry] : materials.GroupIndex()) {
        groups += (groups.empty() ? "" : ", ") + name;
    }
    kqf::Console::Println("[game] material groups: %s; %zu global groups",
                          groups.empty() ? "none" : groups.c_str(),
                          materials.GlobalGroups().Groups().size());
}

// The material face of the game's scene-node factory, which makes the MTL
// values' materials.
IMaterialFactory* GameMaterialFactory() {
    return CGameColladaFactory::GetInstance();
}

// Loads and enables the compositor with the pipeline's value types; an
// empty name or a file that does not open leaves it without chains.
void LoadCompositorFile(const std::string& name) {
    CCompositor* compositor = CCompositor::GetInstance();
    if (compositor == nullptr) {
        return;
    }
    GameTrace("CCompositor.Load(%s)", name.c_str());
    vertix::CKqfDevice* device = ManagerDevice();
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    const vertix::Ref<vertix::io::IReadFile> file = OpenPipelineFile(device, name);
    if (!name.empty() && !file) {
        vertix::logf(vertix::ELL_WARNING, "compositor: cannot open %s", name.c_str());
    }
    IMaterialFactory* materials = GameMaterialFactory();
    CMtlParamTypeProvider materialTypes(driver, materials);
    CRenderTargetManager* renderTargets = CRenderTargetManager::GetInstance();
    std::vector<IParamTypeProvider*> types;
    if (renderTargets != nullptr) {
        types.push_back(renderTargets->GetTypeProvider());
    }
    types.push_back(&materialTypes);
    compositor->Load(file.get(), renderTargets, materials, types);
    compositor->Enable();
}

}  // namespace

CMissingTextureReporter* CMissingTextureReporter::sInstance = nullptr;

CMissingTextureReporter::CMissingTextureReporter() {
    sInstance = this;
}

CMissingTextureReporter::~CMissingTextureReporter() {
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CMissingTextureReporter::OnTextureNotFound(const char* name) {
    ++mReported;
#ifndef NDEBUG
    kqf::Console::Println("[Texture Not Found]: %s", name != nullptr ? name : "");
#else
    (void)name;
#endif
}

vertix::Ref<vertix::video::ITexture> CMissingTextureReporter::findTexture(const char*,
                                                                          const char* key,
                                                                          const CParamBlock&) {
    return vertix::Ref<vertix::video::ITexture>(GetReplacement(key));
}

void CMissingTextureReporter::onTextureLoaded(const char*, const char*, const CParamBlock&,
                                              vertix::video::ITexture*) {
    OnTextureLoaded();
}

void CMissingTextureReporter::onTextureNotFound(const char* imageFileName, const char*) {
    OnTextureNotFound(imageFileName);
}

namespace {

// The cameras of loaded scene files are the game's camera nodes.
vertix::Ref<vertix::scene::ISceneNode> MakeGameCamera(vertix::collada::CColladaDatabase& db,
                                                      const uint8_t* cameraRecord) {
    return vertix::Ref<vertix::scene::ISceneNode>(new CGameCameraSceneNode(db, cameraRecord));
}

// The factory's configuration: read once, before anything is built.
void ConfigureSceneFactory(CGameColladaFactory& factory, const std::string& name) {
    GameTrace("CGameColladaFactory.Configure(%s)", name.c_str());
    vertix::CKqfDevice* device = ManagerDevice();
    vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    vertix::Ref<vertix::io::IReadFile> file =
        files != nullptr && !name.empty() ? files->createAndOpenFile(name.c_str()) : nullptr;
    if (!name.empty() && file == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "scene-node factory: cannot open %s", name.c_str());
    }
    // Without a file the configuration is empty: the context is pushed all
    // the same, so every thread's factory builds see the same keys.
    factory.LoadConfig(file.get());
}

}  // namespace

void CGame::CreateManagers() {
    vertix::CKqfDevice* device = ManagerDevice();
    vertix::io::CFileSystem* fileSystem = device != nullptr ? device->getFileSystem() : nullptr;
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    vertix::scene::CSceneManager* scene = device != nullptr ? device->getSceneManager() : nullptr;

    GameTrace("create 1 CMissingTextureReporter");
    new CMissingTextureReporter();
    // The push token goes to the online services once they are ready.
    static COfflinePushEndpointService offlinePush;
    if (CPushEndpointRegistrar::GetInstance() == nullptr) {
        new CPushEndpointRegistrar(&offlinePush);
    }
    CWelcomeScreenControl::Get();
    GameDelegate* delegate = GameDelegate::sharedInstance();
    promo::InitWelcomeScreen(delegate != nullptr ? delegate->GetMainView() : nullptr);
    GameTrace("create 2 CGameColladaFactory");
    auto* factory = new CGameColladaFactory(fileSystem);
    factory->setCameraNodeCreator(MakeGameCamera);
    GameTrace("create 3 CLightManager");
    new CLightManager(scene, factory);
    GameTrace("create 4 CMaterialParamsManager");
    new CMaterialParamsManager();
    GameTrace("create 5 CRenderTargetManager");
    new CRenderTargetManager(driver);
    GameTrace("create 6 CCompositor");
    new CCompositor();
    GameTrace("create 7 CBCManager");
    new CBCManager(scene, 128);
    GameTrace("create 8 CParticleEffectLibrary");
    new CParticleEffectLibrary();
    GameTrace("create 9 CSkillManager");
    new CSkillManager();
    GameTrace("create 10 CTrophyManager");
    (new CTrophyManager())->LoadTrophyData();
    GameTrace("create 11 CVisualManager");
    CVisualManager& visual = CVisualManager::Get();
    // Timed blends follow the game's clamped frame time.
    visual.SetFrameTimeSource([] {
        const CApplication* app = CApplication::PeekInstance();
        return app != nullptr ? app->GetGameDelta() : 0;
    });
    visual.SetVideoDriver(driver);
    // A capture sequence ends by putting its object where it asked.
    visual.SetObjectPlacer([](int32_t objectId, const float position[3]) {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        if (CGameObject* object = objects != nullptr ? objects->GetObject(objectId) : nullptr) {
            object->SetPosition(Vec3(position[0], position[1], position[2]));
            object->ApplyMovement();
        }
    });
    // Played effects: scene-file effects are built by the game's factory,
    // their definitions come from "sp.xml", their sounds from the sound
    // manager and hazards hurt the hero.
    visual.SetEffectScene(scene, factory);
    EnsureSoundManager();
    visual.SetEffectSound(CGameSound::GetInstance());
    visual.SetHazardTarget(&HeroHazardTarget());
    ParticleSparkLibrary().Configure(device, scene, factory);
    visual.SetEffectLibrary(&ParticleSparkLibrary());
    if (fileSystem != nullptr) {
        visual.SetDefinitionFileOpener(
            [fileSystem](const char* name) { return fileSystem->createAndOpenFile(name); });
    }
    // The frame drawn once the scene's textures are back from the background.
    if (driver != nullptr && scene != nullptr) {
        visual.SetSceneFrameDrawer([driver, scene] {
            driver->beginScene(0);
            scene->drawFrame();
            driver->endScene();
        });
    }
    GameTrace("create 12 CTextManager");
    auto* text = new CTextManager(fileSystem);
    // The welcome screen follows the game's language, in the promotion order.
    text->SetLanguageListener([](int32_t language) {
        promo::SetWelcomeScreenLanguage(promo::MapLanguageIndex(language));
    });
    GameTrace("create 13 CHudManager");
    new CHudManager();
    // The screen fade covers the application's screen.
    (new CHudFade())->ReadScreenSize();
    // The HUD's screen, state, minimap and widgets reach the play through
    // the game's worlds and hooks.
    InstallGameHud();
    InstallGameMenus();
    GameTrace("create 14 CLinkItemTable");
    new CLinkItemTable();
    GameTrace("create 15 CScreenRegistry");
    new CScreenRegistry();
    GameTrace("create 16 CSaveManager");
    auto* save = new CSaveManager(GetDocumentsPathFor());
    InstallGameSections(*save);
    // A bound HUD button sits where the player moved it once the layout is
    // captured (option A is the section's not-yet-captured flag).
    CTouchButton::SetSavedCentre([](int32_t type, TouchPoint& centre) {
        CSaveManager* manager = CSaveManager::GetInstance();
        if (manager == nullptr) {
            return false;
        }
        auto& options = static_cast<COptionsSaveSection&>(manager->Section(SAVE_OPTIONS));
        if (options.optionA || !options.HasButtonLayout(type)) {
            return false;
        }
        const COptionsSaveSection::ButtonLayout& layout = options.FindButtonLayout(type);
        centre = ToTouchPoint(layout.currentX, layout.currentY);
        return true;
    });
    static_cast<CProfileSaveSection&>(save->Section(SAVE_PROFILE))
        .SetDeviceLanguage(&GetDeviceLanguageIndex);
    // The trophy manager writes and reads its own section and counts only
    // once that section has loaded.
    static_cast<CTrophySaveSection&>(save->Section(SAVE_TROPHY))
        .SetTrophyManager({[](MemStream& out) {
                               if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
                                   trophies->WriteSave(out);
                               }
                           },
                           [](MemStream& in, int32_t version) {
                               CTrophyManager* trophies = CTrophyManager::GetInstance();
                               return trophies != nullptr && trophies->ReadSave(in, version);
                           },
                           [] {
                               if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
                                   trophies->ResetProgress();
                               }
                           }});
    CTrophyManager::SaveHooks trophySave;
    trophySave.loaded = [] {
        CSaveManager* manager = CSaveManager::GetInstance();
        return manager != nullptr &&
               static_cast<CTrophySaveSection&>(manager->Section(SAVE_TROPHY)).loaded;
    };
    trophySave.save = [] {
        if (CSaveManager* manager = CSaveManager::GetInstance()) {
            manager->Section(SAVE_TROPHY).Save();
        }
    };
    CTrophyManager::SetSaveHooks(trophySave);
    // The documents are stamped with the server clock, and the cloud copy
    // asks the game about its screens, the network and the saving bar.
    save->SetClock([] {
        const CGame* game = CGame::GetInstance();
        return static_cast<int64_t>(game != nullptr ? game->GetServerTime() : 0);
    });
    SaveCloudHooks hooks;
    hooks.stateAllowsUpload = [] {
        const CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        return top != nullptr && !top->IsType(kStateLoadingScreen);
    };
    hooks.networkReachable = &IsInternetReachable;
    hooks.savingBar = [](bool shown) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            if (shown) {
                popups->ShowSaving();
            } else {
                popups->HideSaving();
            }
        }
    };
    hooks.restartGame = [] { CGame::RestartFromLoadingScreen(); };
    save->SetCloudHooks(std::move(hooks));
    // A run of fixed frames steps the upload timers by its frames, as it
    // does the touch controls' windows, so that a test waits for a timed
    // upload in frames whatever the machine's load; in play they run on
    // the wall clock.
    if (CApplication::GetLaunchOptions().fixedFrameMs > 0) {
        save->SetMillisecondClock([] {
            const CApplication* app = CApplication::PeekInstance();
            return app != nullptr ? static_cast<int64_t>(app->GetClockMs()) : int64_t{0};
        });
    }
    // Six minutes between two automatic uploads of the key-value document;
    // a test of the upload after the first sets a shorter pause.
    save->SetUploadCooldownLengthMs(static_cast<int32_t>(
        platform::GetSettingInt("save.uploadCooldownS", CSaveManager::kUploadCooldownMs / 1000, 1,
                                3600) *
        1000));
    GameTrace("create 17 CEconomy");
    new CEconomy();
    InstallEconomySave(*save);
    InstallProgressionSave(*save);
    GameTrace("create 18 CQuestManager");
    CQuestManager::SetTrace([](const char* line) { GameTrace("%s", line); });
    // The daily approval reward is due by the clock the daily goals use.
    CQuestManager::SetMissionClock([] {
        const CGame* game = CGame::GetInstance();
        return game != nullptr ? static_cast<int64_t>(game->GetServerTime())
                               : static_cast<int64_t>(std::time(nullptr));
    });
    CQuestManager::SetMissionCashTrimmed(
        [](int64_t lost) { NoteCoinsTrimmed(lost, "a mission reward"); });
    (new CQuestManager())->LoadConfiguration();
    RegisterQuestStates();
    InstallWaypointHosts();
    InstallQuestWorld(*CQuestManager::GetInstance());
    InstallGameArrowServices();
    InstallMissionWorld(*CQuestManager::GetInstance());
    GameTrace("create 19 CWorldCollectionManager");
    CreateWorldCollections();
    InstallCollectionSave(*save);
    InstallDailyQuests(*save);
    InstallPropHosts();
    GameTrace("create 20 CRuckvaneManager");
    // The arena reads its difficulty table at once, through the game's world.
    new CRuckvaneManager(&GameArenaWorld());
    GameTrace("create 21 CExtraObjectManager");
    new CExtraObjectManager();
    GameTrace("create 22 CHudEffects");
    new CHudEffects();
    GameTrace("create 23 CTutorialManager");
    new CTutorialManager();
    GameTrace("create 24 CItemManager");
    new CItemManager();
    // The skills, the item use and the tutorial reach the game, the store
    // and the save through the game's hooks.
    InstallProgressionHooks();
    GameTrace("create 25 CFogOfWarMap");
    new CFogOfWarMap(SFogSettings::FromLevelTable());
    GameTrace("create 26 COnlineManager");
    // The online run makes the server session (its manager, the facade and
    // the online start-up).
    if (CreateGameServerSession(*this)) {
        GameTrace("CServerOnlineManager");
    } else {
        // Without a server the session is the server manager in its offline
        // state, with its facade: no session steps run, so it never goes
        // online, and each request it is given completes with
        // ONLINE_RESULT_OFFLINE on its worker's next turn, in the order given.
        CreateOfflineGameSession(*this);
    }
    // Launches reach the session's analytics records.
    SetLaunchTracker([](bool firstTime, bool resumed) {
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            online->TrackLaunch(firstTime, resumed);
        }
    });
    // The session's utilities ask the screens, quests, text and store.
    InstallGameSessionFacts();
    GameTrace("create 27 CMenuCommandState");
    new CMenuCommandState();
    // The server facade came with the manager; the loopback session has
    // none.
    GameTrace("create 28 COnlineFacade");
    SetServerFacadeExists(COnlineFacade::GetInstance() != nullptr);
    GameTrace("create 29 CCameraSettingsManager");
    new CCameraSettingsManager(scene);
    GameTrace("create 30 language 0");
    CTextManager::GetInstance()->SetLanguage(0);
    // The online start-up came with the manager; the loopback session has
    // none.
    GameTrace("create 31 COnlineBootstrap");
    GameTrace("create 32 CSuitSkillManager");
    new CSuitSkillManager();
    GameTrace("create 33 store facade");
    mStore = iap::Store::GetInstance();
    if (!mStore) {
        mStore = iap::Store::CreateSingleInstance(std::weak_ptr<Nimbra>(mOnlineClient));
        GameTrace("iap::Store.Create");
    }
    GameTrace("create 34 pop-up library");
    // The library asserts that its three services live; a game without one
    // of them runs without pop-ups.
    if (mPlatformServices && mStore && mOnlineClient && !PopUpsLib::GetInstance()) {
        ListenToPopUpsLog();
        mPopups = PopUpsLib::CreateSingleInstance(mPlatformServices, mStore,
                                                  std::weak_ptr<Nimbra>(mOnlineClient), "");
        // The game is landscape only; the CRM configuration names the dls.
        mPopups->SetLandscape(true);
        mPopups->SetDls(platform::GetSetting("popups.dls", ""));
        mPopups->UpdateResolution();
        AttachPopUpsView(*mPopups, delegate != nullptr ? delegate->GetMainView() : nullptr);
    }
    GameTrace("create 35 CRM manager");
    mCrm = CrmManager::CreateInstance(mPopups, MakeGameCrmServices(mPopups));
    if (!mCrm) {
        // A manager left by an earlier game in this process is replaced.
        CrmManager::SetInstance(nullptr);
        mCrm = CrmManager::CreateInstance(mPopups, MakeGameCrmServices(mPopups));
    }
    SetCrmManagerInstance(mCrm);
}

void CGame::ConfigureRendering() {
    vertix::CKqfDevice* device = ManagerDevice();
    vertix::scene::CSceneManager* scene = device != nullptr ? device->getSceneManager() : nullptr;

    GameTrace("render 1 profile values");
    const std::string colladaFactory = DeviceString("ColladaFactory");
    const std::string materialParams = DeviceString("MaterialParams");
    const std::string globalMaterialParams = DeviceString("GlobalMaterialParams");
    const std::string compositorMaterialParams = DeviceString("CompositorMaterialParams");
    const std::string renderTarget = DeviceString("RenderTarget");
    const std::string compositor = DeviceString("Compositor");
    const std::string lightManager = DeviceString("LightManager");
    const std::string sceneManager = DeviceString("SceneManager");
    const std::string meshLodRule = DeviceString("MeshLodRule");
    const bool cullerThreads = GetDeviceProfileBool(FixedString128("Culler_MultiThreaded"), false);
    const float occluderSize = DeviceFloat("Occlusion_OccluderSizeThreshold");
    const float clipDistance = DeviceFloat("Culler_ClipDistance");
    const float projThreshold = DeviceFloat("Culler_ProjThreshold");

    CGameColladaFactory* factory = CGameColladaFactory::GetInstance();
    CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance();
    GameTrace("render 2 scene-file factory");
    ConfigureSceneFactory(*factory, colladaFactory);
    factory->setMaterialParamBinder(materials);
    factory->setTextureProvider(CMissingTextureReporter::GetInstance());
    GameTrace("render 3 material parameters");
    GameTrace("CMaterialParamsManager.Init(%s,%s,%s)", materialParams.c_str(),
              globalMaterialParams.c_str(), compositorMaterialParams.c_str());
    InitMaterialParams(*materials, device, mDemo, materialParams, globalMaterialParams,
                       compositorMaterialParams);
    GameTrace("render 4 post-process bindings");
    for (const SPostProcessBinding& binding : kPostProcessBindings) {
        materials->BindSetter(binding.group, binding.parameter, binding.setter);
    }
    materials->FinishSetup();
    GameTrace("render 5 render pipeline");
    int32_t width = 0;
    int32_t height = 0;
    if (CApplication* app = CApplication::PeekInstance()) {
        app->GetScreenSize(width, height, 0);
    }
    LoadRenderTargetFile(renderTarget, width, height);
    GameTrace("render 6 compositor");
    LoadCompositorFile(compositor);
    GameTrace("render 7 light manager");
    GameTrace("CLightManager.Load(%s)", lightManager.c_str());
    CLightManager::GetInstance()->LoadLightSettings(OpenPipelineFile(device, lightManager).get());
    GameTrace("render 8 culler threads");
    InitMultiThreadedCuller(cullerThreads);
    GameTrace("render 9 occluder size");
    if (auto* game = dynamic_cast<CGameSceneManager*>(scene)) {
        game->occlusion.setSizeThreshold(occluderSize);
    }
    GameTrace("render 10 scene manager file");
    GameTrace("CSceneManager.Load(%s)", sceneManager.c_str());
    if (auto* layered = dynamic_cast<CLayeredSceneManager*>(scene)) {
        // Without the file every layer keeps its defaults.
        const vertix::Ref<vertix::io::IReadFile> layers = OpenPipelineFile(device, sceneManager);
        layered->loadLayerSettings(CRenderTargetManager::GetInstance(), layers.get());
        std::string names;
        for (uint32_t layer = 0; layer < ESNL_COUNT; ++layer) {
            if (layered->getLayerSettings(layer) == nullptr) {
                continue;
            }
            names += (names.empty() ? "" : ", ") + std::string(layerName(layer));
            for (uint32_t linked : layered->getLayerLists(layer).linked) {
                names += " +" + std::string(layerName(linked));
            }
        }
        if (!names.empty()) {
            kqf::Console::Println("[game] scene layers from %s: %s", sceneManager.c_str(),
                                  names.c_str());
        }
    }
    GameTrace("render 11 culler distances");
    SetCullerLimits(clipDistance, projThreshold);
    GameTrace("render 12 visual manager");
    CVisualManager::GetInstance()->LoadTrailTable(
        device != nullptr ? device->getFileSystem() : nullptr, "BC.xml", GameMaterialFactory());
    CVisualManager::GetInstance()->Init();
    GameTrace("render 13 level-of-detail rule");
    // The result is not needed: without rules every model keeps its most
    // detailed level, and the reader has said why.
    GameTrace("CLodGroupSet.Load(%s)", meshLodRule.c_str());
    CLodGroupSet& lods = CLodGroupSet::Get();
    if (lods.Load(device != nullptr ? device->getFileSystem() : nullptr, meshLodRule)) {
        std::string names;
        for (const SLodGroupRule& group : lods.Groups()) {
            names += (names.empty() ? "" : ", ") + group.name;
        }
        kqf::Console::Println("[game] lod groups from %s: %s", meshLodRule.c_str(), names.c_str());
    }
    GameTrace("render 14 camera settings");
    CCameraSettingsManager::GetInstance()->Load("CameraSettings.xml");
    GameTrace("render 15 initialise managers");
    CHudEffects::GetInstance()->Init();
    CEconomy::GetInstance()->LoadLimits();
    GameTrace("CItemManager.LoadItemData");
    CItemManager::GetInstance()->LoadItemData(device != nullptr ? device->getFileSystem()
                                                                : nullptr);
    GameTrace("CSkillManager.LoadTables");
    CSkillManager::GetInstance()->LoadTables(device != nullptr ? device->getFileSystem() : nullptr);
    COnlineManager::GetInstance()->StartThread();
    CMenuCommandState::GetInstance()->Init();
    CSuitSkillManager::GetInstance()->Init();
    InitInGameBrowser();
    (void)scene;
}

void CGame::DestroyManagers() {
    vertix::CKqfDevice* device = ManagerDevice();
    vertix::scene::CSceneManager* scene = device != nullptr ? device->getSceneManager() : nullptr;

    RemoveGameSessionFacts();
    delete CPushEndpointRegistrar::GetInstance();
    GameTrace("destroy 1 level");
    delete CLevel::GetCurrent();
    CLevel::SetCurrent(nullptr);
    if (mDemo != nullptr) {
        mDemo->DestroyWorld();
    }
    delete CWorld::GetInstance();
    GameTrace("destroy 2 CScreenRegistry");
    DeleteGameGlobal<CScreenRegistry>();
    GameTrace("destroy 3 CHudManager");
    DeleteGameGlobal<CHudManager>();
    DeleteGameGlobal<CHudFade>();
    UninstallGameMenus();
    UninstallGameHud();
    // The HUD effects are made with the managers and go with them.
    GameTrace("destroy 3+ CHudEffects");
    DeleteGameGlobal<CHudEffects>();
    GameTrace("destroy 4 CLinkItemTable");
    delete CLinkItemTable::GetInstance();
    GameTrace("destroy 5 CTextManager");
    delete CTextManager::GetInstance();
    GameTrace("destroy 6 CEconomy");
    DeleteGameGlobal<CEconomy>();
    GameTrace("destroy 7 CItemManager");
    DeleteGameGlobal<CItemManager>();
    GameTrace("destroy 8 CQuestManager");
    DeleteGameGlobal<CQuestManager>();
    GameTrace("destroy 9 CWorldCollectionManager");
    DeleteGameGlobal<CWorldCollectionManager>();
    GameTrace("destroy 10 CRuckvaneManager");
    DeleteGameGlobal<CRuckvaneManager>();
    GameTrace("destroy 11 CSettingsManager");
    delete CSettingsManager::GetInstance();
    GameTrace("destroy 12 CExtraObjectManager");
    delete CExtraObjectManager::GetInstance();
    GameTrace("destroy 13 CTutorialManager");
    DeleteGameGlobal<CTutorialManager>();
    GameTrace("destroy 14 CSaveManager");
    delete CSaveManager::GetInstance();
    GameTrace("destroy 15 COnlineManager");
    DestroyGameServerSession();
    delete COnlineManager::GetInstance();
    FreeGameServerSession();
    GameTrace("destroy 16 CMenuCommandState");
    DeleteGameGlobal<CMenuCommandState>();
    GameTrace("destroy 17 COnlineFacade");
    SetServerFacadeExists(false);
    GameTrace("destroy 18 CSkillManager");
    DeleteGameGlobal<CSkillManager>();
    GameTrace("destroy 19 CTrophyManager");
    delete CTrophyManager::GetInstance();
    GameTrace("destroy 20 CCameraSettingsManager");
    DeleteGameGlobal<CCameraSettingsManager>();
    GameTrace("destroy 21 CFogOfWarMap");
    DeleteGameGlobal<CFogOfWarMap>();
    GameTrace("destroy 22 navigation mesh");
    // The mesh is made here when nothing asked for it during the run, so
    // that shutdown always finds one to delete.
    CNavMesh::GetInstance()->Destroy();
    CNavMesh::DeleteInstance();
    GameTrace("destroy 23 boot object");
    DeleteGameGlobal<CBootObject>();
    GameTrace("destroy 24 scene sorting buffer");
    (void)scene;
    GameTrace("destroy 25 top state receiver");
    CStateMachine& machine = CStateMachine::GetGlobal();
    CApplication* app = CApplication::PeekInstance();
    if (machine.GetCurrentState() != nullptr && app != nullptr &&
        app->GetEventManager() != nullptr) {
        app->GetEventManager()->RemoveEventReceiver(machine.GetCurrentState());
    }
    // The level's occluders go first of the renderer's state.
    if (auto* game = dynamic_cast<CGameSceneManager*>(scene)) {
        game->occlusion.clear();
    }
    GameTrace("destroy 26 CVisualManager");
    delete CVisualManager::GetInstance();
    GameTrace("destroy 27 world streamer");
    DeleteGameGlobal<CWorldStreamer>();
    GameTrace("destroy 28 CMissingTextureReporter");
    delete CMissingTextureReporter::GetInstance();
    GameTrace("destroy 29 CParticleEffectLibrary");
    delete CParticleEffectLibrary::GetInstance();
    GameTrace("destroy 30 CBCManager");
    DeleteGameGlobal<CBCManager>();
    GameTrace("destroy 31 CCompositor");
    delete CCompositor::GetInstance();
    GameTrace("destroy 32 CRenderTargetManager");
    ReleaseScreenQuad();
    DeleteGameGlobal<CRenderTargetManager>();
    GameTrace("destroy 33 CMaterialParamsManager");
    delete CMaterialParamsManager::GetInstance();
    GameTrace("destroy 34 CLightManager");
    delete CLightManager::GetInstance();
    // The light manager takes its look-up table with it.
    GameTrace("destroy 35 time of day");
    delete CDayTimeLut::GetInstance();
    GameTrace("destroy 36 CEffectPackFile");
    delete CEffectPackFile::GetInstance();
    GameTrace("destroy 37 CGameColladaFactory");
    DeleteGameGlobal<CGameColladaFactory>();
    GameTrace("destroy 38 CIAPManager");
    StopGameCatalogue();
    delete CIAPManager::GetInstance();
    GameTrace("destroy 39 CSuitSkillManager");
    DeleteGameGlobal<CSuitSkillManager>();
    GameTrace("destroy 40 COnlineBootstrap");
    GameTrace("destroy 41 online client shutdown");
    if (mOnlineClient) {
        // Cancels what still waits, a retry of the locator too.
        Nimbra::Shutdown();
    }
}

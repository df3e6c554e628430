// The game's frame: the update decides from the top screen and a few flags
// whether the world advances, then ticks the managers in a fixed order; the
// render draws the scene, the top screen, the popups and the engine's GUI.
// Lifecycle events become Pause and Resume.
#include "application.h"
#include "deferred_city_request.h"
#include "game.h"
#include "game_boot_host.h"
#include "game_online_session.h"
#include "progression_hooks.h"
#include "push_endpoint.h"

#include "game_arrow_services.h"
#include "game_demo.h"
#include "worlds/game_hud_world.h"
#include "game_save_sections.h"
#include "game_services.h"
#include "game_shop_host.h"
#include "worlds/game_shop_world.h"
#include "game_sound.h"
#include "game_state.h"
#include "hud_fade.h"
#include "kqf/console.h"
#include "kqf/mmap_alloc.h"
#include "kqf/thread.h"
#include "later_managers.h"
#include "later_screens.h"
#include "later_services.h"
#include "main_character.h"
#include "material_params_manager.h"
#include "online_manager.h"
#include "quest_guide_arrow.h"
#include "save_game.h"
#include "settings_manager.h"
#include "state_machine.h"
#include "trophy_manager.h"
#include "vertix/device.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/render_target.h"
#include "vertix/video/screen_framebuffer.h"
#include "vertix/video/video_driver.h"
#include "world.h"

#include <algorithm>
#include <cstdio>

namespace {

vertix::CKqfDevice* FrameDevice() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetDevice() : nullptr;
}

// The application's last frame time: the real duration of the frame, which
// a slow motion or a freeze does not stretch. Without a running application
// (a test stepping the game) the game's own step stands in for it.
int32_t RealFrameMs(int32_t gameDeltaMs) {
    const CApplication* app = CApplication::PeekInstance();
    return app != nullptr && app->IsStarted() ? app->GetRealDelta() : gameDeltaMs;
}

CPlayTimeSaveSection* PlayTimeSection() {
    CSaveManager* save = CSaveManager::GetInstance();
    if (save == nullptr) {
        return nullptr;
    }
    return dynamic_cast<CPlayTimeSaveSection*>(&save->Section(SAVE_PLAYTIME));
}

}  // namespace

int32_t CGame::ProfileFrameTimeLimit() {
    static const FixedString128 kFpsLimit("FPSLimit");
    // The settings reader clamps the table's value to 0-100 ms with a line;
    // the clamp here holds for a value set by code.
    return std::clamp(GetDeviceProfileInt(kFpsLimit, 0), 0, CApplication::kMaxFrameDeltaMs);
}

void CGame::ClearLaunchMarkers() {
    SLaunchMarkers& markers = LaunchMarkers();
    if (CSaveManager::GetInstance() != nullptr && markers.notificationLaunch) {
        markers.notificationLaunch = false;
        markers.pendingTrackingId = -1;
        markers.secondFlag = false;
    }
    if (markers.firstFurtherId != -1) {
        markers.firstFurtherId = -1;
    }
    if (markers.secondFurtherId > 0) {
        markers.secondFurtherId = -1;
    }
}

bool CGame::DecideWorldStep(bool* cameraOnly) const {
    *cameraOnly = false;
    if (CIngameHudMenu* hud = CIngameHudMenu::GetInstance()) {
        if (hud->IsInactive()) {
            return false;
        }
        if (hud->firstStatus) {
            *cameraOnly = !hud->secondStatus;
            return false;
        }
        CLevel* level = CLevel::GetCurrent();
        if (hud->fourthStatus || SystemPopupShowing() || (level != nullptr && level->IsPaused())) {
            return false;
        }
        return true;
    }
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    return top != nullptr && (top->IsType(kStateLoadingScreen) || top->IsType(kStateMapScreen));
}

void CGame::FullWorldStep(int32_t deltaMs) {
    EnsureWorld();
    // The time of day lights the scene before it animates.
    if (CLightManager* lights = CLightManager::GetInstance()) {
        lights->Update(deltaMs);
    }
    // What the demonstration moves (objects, cut-scene, walkers, the city's
    // camera and its streaming) goes before the physics step.
    if (mDemo != nullptr) {
        mDemo->BeforeWorldStep(deltaMs);
    }
    // Then the physics step moves every object that asked for one.
    if (CWorld* world = CWorld::GetInstance()) {
        world->Update(deltaMs);
        world->StepPhysics();
        world->WaitForPhysics();
    }
    // Road-link changes wait until the hero has moved far enough away.
    if (const CMainCharacter* hero = CMainCharacter::GetInstance()) {
        UpdateDeferredCityRequests(DeferredCityRequests(), hero->position);
    }
    // The demonstration's level reports after the frame's physics.
    if (mDemo != nullptr) {
        mDemo->AfterWorldStep(deltaMs);
    }
    // The level's screen effects: the compose chain's timers and blends,
    // then the tone, fog and import-light values the frame's shaders read.
    if (CVisualManager* visual = CVisualManager::GetInstance()) {
        visual->UpdateCompose(deltaMs);
        visual->UpdateTone(deltaMs);
        visual->UpdateSparkEffects(static_cast<float>(deltaMs));
        visual->UpdateBdaeEffects(static_cast<float>(deltaMs));
    }
    vertix::CKqfDevice* device = FrameDevice();
    if (device != nullptr && device->getSceneManager() != nullptr) {
        device->getSceneManager()->advanceAnimation(0, static_cast<float>(deltaMs));
    }
    if (CCameraSettingsManager* camera = CCameraSettingsManager::GetInstance()) {
        camera->Update(deltaMs);
    }
    PublishQuestTargetToHud();
    if (CQuestGuideArrow* arrow = CQuestGuideArrow::GetInstance()) {
        arrow->UpdateOverlay(deltaMs);
    }
    if (CBCManager* trails = CBCManager::GetInstance()) {
        GameTrace("CBCManager.Update(%d)", deltaMs);
        trails->Update(static_cast<float>(deltaMs));
    }
}

void CGame::Update(int32_t deltaMs) {
    ClearLaunchMarkers();
    if (mPaused) {
        return;
    }
    if (ApplicationFlags().willTerminate) {
        Pause();
        return;
    }
    ListDataCenters();
    SyncServerTime();
    // The HUD has run this frame's update: its panels' outcomes reach the
    // graphs before the world's objects run.
    UpdateGameHudPanels();

    if (!notEnoughSpaceShown) {
        bool cameraOnly = false;
        if (DecideWorldStep(&cameraOnly)) {
            GameTrace("world step");
            FullWorldStep(deltaMs);
        } else if (cameraOnly) {
            if (CCameraSettingsManager* camera = CCameraSettingsManager::GetInstance()) {
                camera->Update(deltaMs);
            }
            PublishQuestTargetToHud();
            if (CQuestGuideArrow* arrow = CQuestGuideArrow::GetInstance()) {
                arrow->UpdateOverlay(deltaMs);
            }
        }
    }

    UpdateStatistics();
    // A slow motion counts down in real time, whatever the world did: a
    // scale that stops the world would otherwise never end.
    const int32_t realMs = RealFrameMs(deltaMs);
    UpdateTimeScale(realMs);
    if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
        sound->Update(deltaMs);
    }

    // A screen fade runs on real time, as the HUD under it does, so that a
    // frozen world still fades in.
    if (CHudFade* fade = CHudFade::GetInstance()) {
        fade->Update(realMs);
    }
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top != nullptr && !top->IsType(kStateLoadingScreen)) {
        CIngameHudMenu* hud = CIngameHudMenu::GetInstance();
        if (hud != nullptr && !hud->firstStatus) {
            if (CExtraObjectManager* extra = CExtraObjectManager::GetInstance()) {
                // The script objects run under the three screens they know.
                const int32_t type = top->IsType(kStateHud)             ? kStateHud
                                     : top->IsType(kStateInGameMenu)    ? kStateInGameMenu
                                     : top->IsType(kStateSkillTreeMenu) ? kStateSkillTreeMenu
                                                                        : -1;
                extra->Update(deltaMs, type);
            }
        }
        if (CItemManager* items = CItemManager::GetInstance()) {
            GameTrace("CItemManager.Update");
            items->Update();
        }
        if (CSkillManager* skills = CSkillManager::GetInstance()) {
            GameTrace("CSkillManager.Update");
            skills->Update();
        }
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->Tick(deltaMs);
        }
    }

    if (CSaveManager* save = CSaveManager::GetInstance()) {
        save->Update(deltaMs);
    }
    CheckSaveSpace();
    SnapshotSaveFolder();

    // The device profile may change the frame-time limit at any time.
    const int32_t limit = ProfileFrameTimeLimit();
    if (CApplication* app = CApplication::PeekInstance()) {
        if (app->GetFrameTimeLimit() != limit) {
            app->SetFrameTimeLimit(limit);
        }
    }

    if (CHudEffects* effects = CHudEffects::GetInstance()) {
        effects->Update(deltaMs);
    }
    if (mDemo != nullptr) {
        mDemo->UpdateOverlays(deltaMs);
    }
    if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->Update(deltaMs);
    }
    UpdateGameServerSession(deltaMs);
    CGameBootHost::UpdateRetries();
    if (CSuitSkillManager* suit = CSuitSkillManager::GetInstance()) {
        suit->Update();
    }
    if (CPushEndpointRegistrar* push = CPushEndpointRegistrar::GetInstance()) {
        push->Update();
    }
    UpdateGameStore();
    UpdateGameCatalogue();
    if (CMenuCommandState* commands = CMenuCommandState::GetInstance()) {
        commands->Update();
    }
    if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
        GameTrace("CTutorialManager.Update(%d)", deltaMs);
        tutorial->Update(deltaMs);
    }
}

void CGame::Render() {
    if (mPaused) {
        return;
    }
    if (CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance()) {
        GameTrace("CMaterialParamsManager.ApplyGlobalParams");
        materials->ApplyGlobalParams();
    }
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = FrameDevice();
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    vertix::scene::CSceneManager* scene = device != nullptr ? device->getSceneManager() : nullptr;
    if (driver != nullptr) {
        if (app != nullptr) {
            app->PrepareScreen(0);
        }
        driver->beginScene(0);
        driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH);
    }
    GameTrace("render begin");

    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    const bool drawScene =
        CIngameHudMenu::GetInstance() != nullptr ||
        (top != nullptr && (top->IsType(kStateMapScreen) || top->IsType(kStateLoadingScreen)));
    if (drawScene) {
        GameTrace("render scene");
        if (scene != nullptr) {
            scene->drawFrame();
            if (mDemo != nullptr) {
                mDemo->AfterSceneDrawn(driver, scene->getActiveCamera());
            }
        }
    }
    if (screenCaptureRequested) {
        if (driver != nullptr) {
            mScreenCapture = driver->createRenderTargetWithSamples(0);
        }
    } else {
        mScreenCapture = nullptr;
    }
    if (CLevel* level = CLevel::GetCurrent()) {
        level->FinishFrame();
    }
    if (top != nullptr) {
        top->Render();
    }
    if (CHudFade* fade = CHudFade::GetInstance()) {
        fade->Render(driver);
    }
    if (CHudEffects* effects = CHudEffects::GetInstance()) {
        effects->Render();
    }
    // The demonstration's overlays lie over the scene and the screens but
    // under the system popups, which ask the player something and must be
    // read whole, and the engine's own GUI.
    if (mDemo != nullptr) {
        mDemo->DrawOverlays();
    }
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->Render();
    }
    GameTrace("render gui");
    if (driver != nullptr) {
        driver->enter2DMode();
        if (vertix::CGUIEnvironment* gui = device->getGUIEnvironment()) {
            gui->drawAll();
        }
        driver->leave2DMode();
        driver->endScene();
        driver->presentFrame(0);
        // The null driver makes no graphics call and presents nothing; the
        // view still shows its (cleared) frame.
        if (driver->getDriverType() == vertix::video::EDT_NULL && app != nullptr) {
            app->Present(0);
        }
    }
}

void CGame::Pause() {
    mPaused = true;
    if (mInitialised) {
        const int32_t elapsed = GetTimeOfDaySeconds() - ApplicationFlags().launchTimeOfDay;
        if (CPlayTimeSaveSection* playTime = PlayTimeSection()) {
            playTime->playTimeSeconds += elapsed;
            playTime->Save();
        }
    }
    if (pauseStartedAt == 0) {
        pauseStartedAt = NowMs();
    }
    if (CGameState* top = CStateMachine::GetGlobal().GetCurrentState()) {
        if (top->IsType(kStateHud) && !SystemPopupShowing()) {
            if (CIngameHudMenu* hud = CIngameHudMenu::GetInstance()) {
                hud->HandlePause(true);
            }
        }
        top->OnPause();
    }
    if (mInitialised) {
        if (mCrm) {
            mCrm->OnPause();
        }
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PauseAll();
        }
    }
    kqf::MMapAlloc::GetInstance()->Lock();
}

void CGame::SetPopupCover(bool covered) {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    SonmoSoundManager* sound = SonmoSoundManager::GetInstance();
    if (covered) {
        if (mPopupCovered != nullptr || top == nullptr) {
            return;
        }
        GameTrace("Game.PopupCover(1)");
        mPopupCovered = top;
        top->OnPause();
        if (sound != nullptr) {
            sound->PauseAll();
        }
        std::printf("[game] paused under a pop-up\n");
        std::fflush(stdout);
        return;
    }
    if (mPopupCovered == nullptr) {
        return;
    }
    GameTrace("Game.PopupCover(0)");
    // A state that left meanwhile is not told; the one now on top was never
    // paused by the pop-up.
    const bool sameTop = top == mPopupCovered;
    mPopupCovered = nullptr;
    if (sameTop && !mPaused) {
        top->OnResume();
        if (sound != nullptr) {
            sound->ResumeAll();
        }
        std::printf("[game] resumed after the pop-up\n");
        std::fflush(stdout);
    }
}

void CGame::Resume() {
    const bool wasPaused = mPaused;
    mPaused = false;
    if (pauseStartedAt != 0) {
        const int64_t paused = NowMs() - pauseStartedAt;
        if (paused > 0) {
            totalPausedMs += paused;
        }
        pauseStartedAt = 0;
    }
    if (serverTimeState == 2) {
        serverTimeState = 0;
        serverTimeValid = false;
    }
    kqf::MMapAlloc::GetInstance()->Unlock();
    if (mInitialised) {
        if (mCrm) {
            mCrm->OnResume();
        }
        if (CGameState* top = CStateMachine::GetGlobal().GetCurrentState()) {
            SonmoSoundManager* sound = SonmoSoundManager::GetInstance();
            CIngameHudMenu* hud = CIngameHudMenu::GetInstance();
            if (top->IsType(kStateHud) && hud != nullptr) {
                if (sound != nullptr) {
                    sound->ResumeAll();
                }
                hud->OnResume();
                hud->RequestRefresh();
            } else {
                if (sound != nullptr) {
                    sound->ResumeGroup("music_menu");
                    sound->ResumeGroup("SFX_UI");
                }
                top->OnResume();
            }
        }
    }
    CheckFreeSpace();
    ApplicationFlags().launchTimeOfDay = GetTimeOfDaySeconds();
    if (PlayTimeUploadReady && mInitialised) {
        CPlayTimeSaveSection* playTime = PlayTimeSection();
        COnlineManager* online = COnlineManager::GetInstance();
        if (ServerFacadeExists() && playTime != nullptr &&
            online != nullptr) {
            online->UploadPlayTime(playTime->playTimeSeconds,
                                   [this](int32_t result) { OnPlayTimeUploaded(result); });
        }
        PlayTimeUploadReady = false;
    }
    if (wasPaused) {
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            online->OnResume();
        }
    }
    if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
        tutorial->stepTimer = -1;
    }
}

bool CGame::OnEvent(kqf::CoreEvent& event) {
    if (event.type != kqf::AET_SYSTEM ||
        static_cast<kqf::SystemEvent&>(event).code != kqf::kSystemBecameActive) {
        return false;
    }
    SLaunchMarkers& markers = LaunchMarkers();
    const bool saveExists = CSaveManager::GetInstance() != nullptr;
    if (markers.notificationLaunch && saveExists) {
        markers.notificationLaunch = false;
    }
    markers.pendingTrackingId = -1;
    markers.secondFlag = false;
    if (markers.firstFurtherId != -1 && saveExists) {
        markers.firstFurtherId = -1;
    }
    return false;
}

void CGame::OnOrientationChanged(int32_t orientation) {
    int32_t framebuffer = -1;
    if (orientation == 4) {
        framebuffer = 3;
    } else if (orientation == 8) {
        framebuffer = 1;
    } else {
        return;
    }
    vertix::CKqfDevice* device = FrameDevice();
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    auto* screen =
        dynamic_cast<vertix::video::IVideoDriver::IFramebuffer*>(driver->getScreenRenderTarget(0));
    if (screen != nullptr && screen->getOrientation() != framebuffer) {
        screen->setOrientation(framebuffer);
    }
}

// The game's smaller duties: the two debug overlays, the listing of the data
// centres, the server clock, the play-time upload completion and the static
// screen shortcuts other modules call.
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "Nimbra/Nimbra.h"
#include "application.h"
#include "data_center.h"
#include "game.h"
#include "game_demo.h"
#include "game_save_sections.h"
#include "game_services.h"
#include "game_sound.h"
#include "game_state.h"
#include "kqf/input/inputDevice.h"
#include "later_managers.h"
#include "world_collection_manager.h"
#include "later_screens.h"
#include "later_services.h"
#include "online_manager.h"
#include "online_settings.h"
#include "save_game.h"
#include "screen_factory.h"
#include "session_utilities.h"
#include "state_machine.h"
#include "url_connection.h"
#include "vertix/device.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_font.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/video_driver.h"
#include "world.h"

namespace {

// The server time arrives on one of the client's workers; the game's frame
// takes it from here.
std::mutex gServerTimeMutex;
// The flag and the two values below change only under gServerTimeMutex. The request's callback
// fills them together, and SyncServerTime clears the flag as it copies them, so one answer is
// handled once.
bool gServerTimeArrived = false;
int32_t gServerTimeResult = 0;
int64_t gServerTimeAnswer = 0;
// The client's output location for the one request in flight.
int64_t gServerTimeOutput = 0;

// Null before the application exists, so callers check the result before they use it.
vertix::CKqfDevice* OverlayDevice() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetDevice() : nullptr;
}

// Background and text of both overlays (ARGB 0xc0404040 and 0xffffffff).
const vertix::video::SColor kOverlayBackground(0x40, 0x40, 0x40, 0xc0);
const vertix::video::SColor kOverlayText(0xff, 0xff, 0xff, 0xff);

constexpr int32_t kStoreScreen = 111830;
constexpr int32_t kStoreEntryScreen = 111826;

}  // namespace

// One line shared by the whole process: whoever holds the reference overwrites it, and
// UpdateStatistics prints it after the ">>>>>>" mark.
std::string& DebugLine() {
    static std::string line;
    return line;
}

// Without a device or its GUI nothing is made and both text pointers stay as they were, which is
// why UpdateStatistics tests each of them before use.
void CGame::CreateFpsOverlay() {
    vertix::CKqfDevice* device = OverlayDevice();
    vertix::CGUIEnvironment* gui = device != nullptr ? device->getGUIEnvironment() : nullptr;
    if (gui == nullptr) {
        return;
    }
    // The bitmap font's XML description and atlas in the archives, through
    // the environment's font cache; the overlays draw only their backgrounds
    // without it.
    vertix::Ref<vertix::CGUIFont> font = gui->getFont(kGuiFontFile);
    int32_t width = 0;
    int32_t height = 0;
    // The sizes place both texts: on a 1280 by 720 screen the statistics take the bottom strip
    // from y 680 to 720, and the sound state the top right corner from x 960 to 1280, down to y
    // 100.
    CApplication::PeekInstance()->GetScreenSize(width, height, 0);
    // The environment's root holds the texts; the game keeps plain pointers.
    statisticsText =
        gui->addStaticText(L"FPS: ", {0, height - 40, width, height}, false, false).get();
    statisticsText->setVisible(fpsOverlayShown);
    soundText = gui->addStaticText(L"FPS: ", {width * 3 / 4, 0, width, 100}, false, false).get();
    soundText->setVisible(secondOverlayShown);
    for (vertix::CGUIStaticText* text : {statisticsText, soundText}) {
        text->setBackgroundColor(kOverlayBackground);
        text->setOverrideColor(kOverlayText);
    }
    statisticsText->setOverrideFont(font.get());
    // The sound state is written in the engine's built-in font.
    soundText->setOverrideFont(gui->getBuiltInFont().get());
}

// Runs once per frame. The counters are formatted at intervals and kept in mStatisticsLine, while
// the volumes, level state and debug line are appended fresh on each call.
void CGame::UpdateStatistics() {
    if (statisticsText != nullptr) {
        statisticsText->setVisible(fpsOverlayShown);
    }
    // A one-shot request, served whether or not an overlay is shown. It is cleared even when there
    // is no visual manager, so it does not wait for one to appear.
    if (visualRefreshRequest) {
        if (CVisualManager* visual = CVisualManager::GetInstance()) {
            visual->Refresh();
        }
        visualRefreshRequest = false;
    }
    if (fpsOverlayShown) {
        // This clock, which realTimeClock can replace, only paces the refresh; the times printed
        // in the line come from NowMs.
        const uint64_t now =
            realTimeClock != nullptr ? realTimeClock() : vertix::CTimer::getRealTime();
        // mStatisticsStarted lets the first pass through whatever the clock reads, so the overlay
        // never shows an empty cached line.
        if (!mStatisticsStarted || now >= mNextStatisticsAt) {
            mStatisticsStarted = true;
            vertix::CKqfDevice* device = OverlayDevice();
            vertix::video::IVideoDriver* driver =
                device != nullptr ? device->getVideoDriver() : nullptr;
            vertix::scene::CSceneManager* scene =
                device != nullptr ? device->getSceneManager() : nullptr;
            using Scene = vertix::scene::CSceneManager;
            // Milliseconds become whole seconds after the subtraction: created at 1000, now 61000
            // and paused for 20000 gives 40 active, 20 paused and 60 in total.
            const int64_t ms = NowMs();
            char line[512];
            // snprintf cuts the line at 511 characters, so a very long waiting trace costs the
            // times at the end and does not overrun the buffer.
            std::snprintf(line, sizeof line,
                          "FPS:%u F:%u DC:%u SN:%u TN:%u AN:%u SK:%uWT:%s TimeActive: %" PRId64
                          "sec TimePaused: %" PRId64 "sec TimeTotal: %" PRId64 "sec\n",
                          driver != nullptr ? driver->getFrameRate(0) : 0u,
                          driver != nullptr ? driver->getFrameCounter(0) : 0u,
                          driver != nullptr ? driver->getDrawCallCount(0, 0xF) : 0u,
                          scene != nullptr ? scene->getStatistic(Scene::ESS_VISITED) : 0u,
                          scene != nullptr ? scene->getStatistic(Scene::ESS_TESTED) : 0u,
                          scene != nullptr ? scene->getStatistic(Scene::ESS_ANIMATED_FULL) : 0u,
                          scene != nullptr ? scene->getStatistic(Scene::ESS_CULLED) : 0u,
                          CSystemPopupManager::WaitingTrace.c_str(),
                          (ms - createdAt - totalPausedMs) / 1000, totalPausedMs / 1000,
                          (ms - createdAt) / 1000);
            mStatisticsLine = line;
            mNextStatisticsAt = now + kStatisticsRefreshMs;
        }
        // The additions go to a copy; appended to mStatisticsLine itself, they would pile up on
        // every frame between two refreshes.
        std::string text = mStatisticsLine;
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance();
            sound != nullptr && CHero::GetInstance() != nullptr) {
            char volumes[160];
            std::snprintf(volumes, sizeof volumes, "\nMUSIC:%g SFX:%g VO:%g AMB:%g",
                          static_cast<double>(sound->GetGroupVolume("MUSIC")),
                          static_cast<double>(sound->GetGroupVolume("SFX")),
                          static_cast<double>(sound->GetGroupVolume("VO")),
                          static_cast<double>(sound->GetGroupVolume("AMB")));
            text += volumes;
        }
        if (CLevel* level = CLevel::GetCurrent()) {
            text += level->IsStopped() ? " level stop" : " level runing";
            text += " cmdStatus:" + level->CommandStatus();
            text += " cmdScreen:" + level->CommandScreen();
        }
        text += " >>>>>> " + DebugLine();
        if (statisticsText != nullptr) {
            statisticsText->setText(text.c_str());
        }
    }
    if (soundText != nullptr) {
        soundText->setVisible(secondOverlayShown);
        // The sound manager describes its state only while the text is shown, so a hidden overlay
        // does not pay for building it.
        if (secondOverlayShown) {
            if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
                soundText->setText(sound->DescribeState().c_str());
            }
        }
    }
}

// Starts one transfer and returns; ListDataCenters polls it on later calls. The web tools are
// started here on first use, as the GET needs them.
void CGame::StartDataCenterRequest() {
    DebugLine() = "Listing datacenter...";
    dataCenterFileFound = ReadDataCenterFile();
    if (!mWebTools.IsInitialized()) {
        WebTools::Start(mWebTools);
    }
    mDataCenterConnection =
        WebTools::StartGet(mWebTools, DataCenterListUrl(ServiceLocatorHost(), OnlineClientId()));
    dataCenterRequestRunning = true;
}

// Meant to be called repeatedly, each call taking one step: start the request, wait for it, then
// read its answer. Once a list has been received, further calls do nothing.
void CGame::ListDataCenters() {
    if (dataCenterListReceived) {
        return;
    }
    if (!dataCenterRequestRunning) {
        StartDataCenterRequest();
        return;
    }
    if (mDataCenterConnection.IsRunning()) {
        return;
    }
    // A transfer error or an HTTP error status: asked again 10 s later.
    std::string answer;
    if (!WebTools::ReadAnswer(mDataCenterConnection, answer)) {
        const int64_t now = NowMs();
        // The first failure only sets the mark, and clearing dataCenterRequestRunning makes the
        // next call ask again. The mark then moves to that moment, so the next wait counts from
        // there: a failure seen at 1000 ms is released after 11000, and if the new request fails
        // at 12000, it is released after 21000 or so.
        if (!mDataCenterRetryMarked) {
            mDataCenterRetryMarked = true;
            mDataCenterRetryMark = now;
        } else if (now - mDataCenterRetryMark > kDataCenterRetryMs) {
            mDataCenterRetryMark = now;
            dataCenterRequestRunning = false;
        }
        return;
    }
    // An answer that is not JSON leaves the list empty but still counts.
    ParseDataCenterList(answer, dataCenterList);
    dataCenterListReceived = true;
    // The answer has been parsed and nothing polls this connection again, so an empty one takes
    // its place.
    mDataCenterConnection = kqwebtools::UrlConnection();
}

// serverTimeState is 0 with no request out, 1 while one is in flight and 2 once its time is in. A
// failed answer taken at the top puts it back to 0, so the same call may ask again below; a good
// one moves on to 2 in the same call.
void CGame::SyncServerTime() {
    {
        std::unique_lock<std::mutex> lock(gServerTimeMutex);
        if (gServerTimeArrived) {
            gServerTimeArrived = false;
            const int32_t result = gServerTimeResult;
            const int64_t answer = gServerTimeAnswer;
            // The values are copied first and the lock released, so that a worker delivering an
            // answer does not wait for OnServerTime to finish.
            lock.unlock();
            OnServerTime(result, answer);
            if (result == 0 && serverTimeState == 1) {
                std::printf("[online] server time %" PRId64 "\n", answer);
                std::fflush(stdout);
            }
        }
    }
    if (serverTimeState == 0) {
        // While any of these fails the state stays 0, and the next call tries again.
        if (mOnlineClient && mOnlineClient->IsInitialized() && IsInternetReachable()) {
            serverTimeValid = false;
            // Set before asking: an answer that arrives at once (an error puts
            // the state back to 0) finds the request already counted.
            serverTimeState = 1;
            // The output is a global because the answer may come after this function has returned.
            // The mutex must not be held here: the callback locks it and may run before
            // GetServerTime returns, and a std::mutex cannot be locked twice by one thread.
            const int32_t accepted = mOnlineClient->GetServerTime(
                &gServerTimeOutput, true,
                [](int32_t, const std::string&, int32_t status, void*) {
                    std::lock_guard<std::mutex> lock(gServerTimeMutex);
                    gServerTimeArrived = true;
                    gServerTimeResult = status;
                    gServerTimeAnswer = gServerTimeOutput;
                },
                nullptr);
            // A refused request brings no answer to wait for, so the state goes back to 0 and a
            // later call asks again.
            if (accepted != 0) {
                serverTimeState = 0;
            }
        }
    } else if (serverTimeState == 1 && serverTimeValid) {
        serverTimeState = 2;
    }
}

// A failure only withdraws the valid flag and allows a new request; the base and the moment it was
// taken stay, so GetServerTime goes on counting from the last good answer.
void CGame::OnServerTime(int32_t result, int64_t answer) {
    if (result != 0) {
        serverTimeState = 0;
        serverTimeValid = false;
        return;
    }
    serverTimeBase = static_cast<int32_t>(answer);
    serverTimeBaseTakenAt = NowMs();
    serverTimeValid = true;
    // The online session's threads read the server clock there.
    RecordServerTimeSync(answer);
}

// Advances the last answer by the local time passed since, in whole seconds: a base of 5000 taken
// at 2000 ms reads 5003 at 5900 ms. It does not look at serverTimeValid, so a caller that needs a
// synchronised time checks that itself.
int32_t CGame::GetServerTime() const {
    return serverTimeBase + static_cast<int32_t>((NowMs() - serverTimeBaseTakenAt) / 1000);
}

void CGame::OnPlayTimeUploaded(int32_t result) {
    CSaveManager* save = CSaveManager::GetInstance();
    auto* playTime = save != nullptr
                         ? dynamic_cast<CPlayTimeSaveSection*>(&save->Section(SAVE_PLAYTIME))
                         : nullptr;
    if (playTime == nullptr) {
        return;
    }
    if (result != 0) {
        // Sent again at once, as the session expects.
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            // The callback looks the game up again and captures nothing, so an answer that comes
            // after the game has gone is dropped.
            online->UploadPlayTime(playTime->playTimeSeconds, [](int32_t again) {
                if (CGame* game = CGame::GetInstance()) {
                    game->OnPlayTimeUploaded(again);
                }
            });
        }
        return;
    }
    PlayTimeUploadReady = true;
    // The count is cleared only after an accepted upload and saved at once, so a later start does
    // not load and send the same seconds again.
    playTime->playTimeSeconds = 0;
    playTime->Save();
}

namespace {

// The resets of a return to the menus, from the running quest to the
// fog-of-war map.
void ResetWorldProgress() {
    // The quest manager is visited twice: the running quest is reset while the level and world
    // still exist, and its maps are cleared only after both are deleted.
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        quests->ResetRunningQuest();
    }
    if (CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance()) {
        collections->Reset();
    }
    if (CExtraObjectManager* extra = CExtraObjectManager::GetInstance()) {
        extra->Clear();
    }
    CalendarTime() = SCalendarTime();
    BossWarningTutorialTrigger() = false;
    if (CCameraSettingsManager* camera = CCameraSettingsManager::GetInstance()) {
        camera->UnwindAnimations();
    }
    delete CLevel::GetCurrent();
    // Cleared straight after the delete, so the steps below cannot reach the dead level through
    // GetCurrent.
    CLevel::SetCurrent(nullptr);
    // The level's objects go with it, and then their world.
    if (const CGame* game = CGame::GetInstance(); game != nullptr && game->Demo() != nullptr) {
        game->Demo()->LeaveWorld();
    }
    delete CWorld::GetInstance();
    if (CVisualManager* visual = CVisualManager::GetInstance()) {
        visual->ClearEffectTables();
    }
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        quests->ClearMaps();
    }
    if (CFogOfWarMap* fog = CFogOfWarMap::GetInstance()) {
        fog->Reset();
    }
}

// Keeps the screen trail in step with the state stack. A screen pushed on the stack alone would be
// missing from the trail.
void PushTracked(CMenuBase* screen) {
    CStateMachine::GetGlobal().PushState(screen);
    CMenuBase::ScreenTrail().push_back(screen);
}

}  // namespace

void CGame::ReturnToMainMenu() {
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        // Reported before the reset, while the running quest and the quest maps are still there to
        // take the event.
        quests->ReportEvent(111516);
    }
    ResetWorldProgress();
    // Emptied together with the stack, so the trail keeps no pointer to a screen that PopAll
    // removes.
    CMenuBase::ScreenTrail().clear();
    CStateMachine::GetGlobal().PopAll();
    PushTracked(new CMainMenu(4));
    if (CCameraSettingsManager* camera = CCameraSettingsManager::GetInstance()) {
        camera->ResetPlayerCamera();
    }
}

// The in-game HUD stands for a world in play: without it only the screens are replaced, and the
// world's state is left alone. Unlike the other two ways out, this one does not reset the player
// camera.
void CGame::RestartFromLoadingScreen() {
    if (CIngameHudMenu::GetInstance() != nullptr) {
        ResetWorldProgress();
    }
    CMenuBase::ScreenTrail().clear();
    CStateMachine::GetGlobal().PopAll();
    PushTracked(new CLoadingScreen(4));
}

// The caller has already built the next screen, so its constructor ran while the old world was
// still up; ReturnToMainMenu builds its own after the reset. It is pushed after PopAll, so it must
// not be a screen already on the stack.
void CGame::LeavePlayFor(CMenuBase* next) {
    ResetWorldProgress();
    CMenuBase::ScreenTrail().clear();
    CStateMachine::GetGlobal().PopAll();
    PushTracked(next);
    if (CCameraSettingsManager* camera = CCameraSettingsManager::GetInstance()) {
        camera->ResetPlayerCamera();
    }
}

// Goes on top of whatever is open: neither the stack nor the trail is emptied first.
void CGame::PushLoadingScreen() {
    PushTracked(new CLoadingScreen(4));
}

// The type is recorded before the jump, so code that runs during it can already read what was
// asked for. Without a game the jump is still made.
void CGame::OpenScreen(int32_t type) {
    if (CGame* game = GetInstance()) {
        game->requestedScreenType = type;
    }
    GameTrace("GoToLinkTarget(%d)", type);
    GoToLinkTarget(type);
}

void CGame::OnStoreStateChange(int32_t first, int32_t second) {
    CIAPManager* iap = CIAPManager::GetInstance();
    if (iap == nullptr) {
        return;
    }
    // The old entry point is saved before the slot is overwritten; in the other order both would
    // hold the new id.
    auto makeCurrent = [iap](int32_t id) {
        iap->PrevEntryPointSlot() = iap->GetEntryPoint();
        iap->EntryPointSlot() = id;
    };
    // Any move to the store counts, and so does any move from the entry screen while the store is
    // already the entry point. With entry point 5, going to 111830 leaves previous 5 and current
    // 111830; in the second case nothing changes.
    const bool toStore = (first == kStoreEntryScreen &&
                          (second == kStoreScreen || iap->GetEntryPoint() == kStoreScreen)) ||
                         second == kStoreScreen;
    if (toStore) {
        if (iap->GetEntryPoint() != kStoreScreen) {
            makeCurrent(kStoreScreen);
        }
        return;
    }
    // Leaving the store makes the screen gone to the entry point: from 111830 to 7 leaves previous
    // 111830 and current 7.
    if (first == kStoreScreen && second != iap->GetEntryPoint()) {
        makeCurrent(second);
    }
}

// False without an active tutorial, whatever its step. Only the four exact values match, so 22 is
// listed and 21 is not.
bool CGame::IsTutorialStepListed() {
    CTutorialManager* tutorial = CTutorialManager::GetInstance();
    if (tutorial == nullptr || !tutorial->IsActive()) {
        return false;
    }
    const int32_t step = tutorial->GetStep();
    return step == 20 || step == 22 || step == 37 || step == 53;
}

// An empty stack gives -1.
int32_t CGame::GetTopScreenId() {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    return top != nullptr ? top->GetScreenId() : -1;
}

// Posts one half of a touch, so a tap takes two calls with the same pointer. The device is looked
// up with 216 for both halves; only the event's code changes, to 218 for the end.
void InjectTouch(bool begin, int32_t pointer, float x, float y) {
    CApplication* app = CApplication::PeekInstance();
    if (app == nullptr) {
        return;
    }
    kqf::InputDevice* touch = app->GetDevice(static_cast<uint16_t>(216), 0);
    kqf::PostInputEvent(touch, 0, begin ? 216 : 218, pointer, 1, x, y);
}

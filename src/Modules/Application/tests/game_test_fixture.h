// The fixture the game's tests share: a game started step by step without
// an engine device over a scripted online manager, with the helpers that
// read its trace and its golden files.
#pragma once

#include "PopUpsLib/PopUpsView.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GameDelegate/DeviceServices.h"
#include "GameDelegate/GameDelegate.h"
#include "GameDelegate/GameDelegateHost.h"
#include "Nimbra/Nimbra.h"
#include "action_services.h"
#include "content.h"
#include "daily_goals_menu.h"
#include "daily_quest_manager.h"
#include "mission_protocol.h"
#include "quest_manager.h"
#include "worlds/game_daily_world.h"
#include "fake_https.h"
#include "fog_of_war.h"
#include "game.h"
#include "game_boot_host.h"
#include "game_delegate_host.h"
#include "game_demo.h"
#include "worlds/game_hud_world.h"
#include "game_save_sections.h"
#include "game_scene_manager.h"
#include "game_services.h"
#include "game_sound.h"
#include "game_trace.h"
#include "ingame_browser_bridge.h"
#include "platform/run_loop.h"
#include "PopUpsLib/PopUpsLib.h"
#include "platform/view.h"
#include "game_workers.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "hud_quest_dialog.h"
#include "hud_tips.h"
#include "iap_manager.h"
#include "kqf/mmap_alloc.h"
#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "kqtools/lang_writer.h"
#include "later_managers.h"
#include "later_screens.h"
#include "later_services.h"
#include "level_loading_host.h"
#include "level_loading_menu.h"
#include "loading_screens.h"
#include "main_character.h"
#include "material_params_manager.h"
#include "missing_texture_reporter.h"
#include "navigation_mesh.h"
#include "object_manager.h"
#include "game_online_session.h"
#include "online_bootstrap.h"
#include "online_doubles.h"
#include "online_facade.h"
#include "particle_effect_library.h"
#include "platform/bundle.h"
#include "platform/music_player.h"
#include "platform/settings.h"
#include "progression_hooks.h"
#include "push_endpoint.h"
#include "save_game.h"
#include "settings_manager.h"
#include "shop_host.h"
#include "shop_item.h"
#include "state_machine.h"
#include "sun_occlusion.h"
#include "system_popups.h"
#include "text_manager.h"
#include "time_scale.h"
#include "url_connection.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/timer.h"
#include "vertix/video/null_driver.h"
#include "visual_manager.h"
#include "welcome_screen.h"
#include "world.h"

namespace {

namespace fs = std::filesystem;

class PlainGame final : public CGame {};

inline CGame* MakePlainGame() {
    return new PlainGame();
}

std::vector<std::string> gLines;
int64_t gNowMs = 1000000;
int32_t gFreeMB = 1000;

inline int64_t TestMs() {
    return gNowMs;
}
inline uint64_t TestRealMs() {
    return static_cast<uint64_t>(gNowMs);
}
inline int32_t TestFreeMB() {
    return gFreeMB;
}

inline std::string ReadGolden(const char* name) {
    std::ifstream file(std::string(KQ_GOLDEN_DIR) + "/" + name);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text;
}

// The trace lines that start with `prefix`, one a line.
inline std::string Lines(const char* prefix) {
    std::string text;
    for (const std::string& line : gLines) {
        if (line.rfind(prefix, 0) == 0) {
            text += line + "\n";
        }
    }
    return text;
}

inline bool Traced(const std::string& line) {
    for (const std::string& seen : gLines) {
        if (seen == line) {
            return true;
        }
    }
    return false;
}

// The traced lines that are among `steps`, in their order, one a line.
inline std::string Among(const std::set<std::string>& steps) {
    std::string text;
    for (const std::string& line : gLines) {
        if (steps.count(line) != 0) {
            text += line + "\n";
        }
    }
    return text;
}

// A state of a given type for the top of the machine.
class TypedState final : public CGameState {
public:
    explicit TypedState(int32_t type) : mType(type) {}
    bool IsType(int32_t type) const override { return type == mType; }
    void Update(int32_t) override {}
    void Render() override { GameTrace("state.Render"); }
    void OnPause() override { GameTrace("state.OnPause"); }
    void OnResume() override { GameTrace("state.OnResume"); }

private:
    int32_t mType;
};

// A started game: Init ran without an engine device, with a scripted online
// client and session; TearDown shuts it down.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        mRoot = fs::path(tmp != nullptr ? tmp : ".") /
                ("game_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "Documents");
        fs::create_directories(mRoot / "Library/Caches");
        fs::create_directories(mRoot / "tmp");
        platform::SetSandboxRoot(mRoot.string());
        gLines.clear();
        gNowMs = 1000000;
        gFreeMB = 1000;
        kqf::MMapAlloc::SetFreeDiskSpaceSource(&TestFreeMB);
        ResetApplicationFlags();
        LaunchMarkers() = SLaunchMarkers();
        SetDeviceMusicPlaying(false);
        PlayTimeUploadReady = false;
        Nimbra::SetPassSleepForTesting(1);
        // No test reaches out: the locator is a loopback port nobody listens on
        // (the data-centre test puts the fake there).
        platform::SetSetting("info.ServiceLocatorHost", "127.0.0.1:1");
        SetGameTraceSink([](const std::string& line) { gLines.push_back(line); });
        CGame::SetMaker(&MakePlainGame);
        // The last test's online client can outlive its game for a moment
        // (its thread lets go after its pass): a game made before then
        // would find a client alive and get none of its own.
        for (int i = 0; i < 5000 && !Nimbra::GetInstance().expired(); ++i) {
            kqwebtools::Sleep(1);
        }
        mGame = CGame::Create();
        mGame->millisecondClock = &TestMs;
        mGame->realTimeClock = &TestRealMs;
        mGame->createdAt = gNowMs;
        BeforeInit();
        mGame->Init();
        // The scripted session in place of the offline one.
        delete COnlineManager::GetInstance();
        mOnline = new CScriptedOnlineManager();
    }

    void TearDown() override {
        CGame::Destroy();
        CGame::SetMaker(nullptr);
        SetGameTraceSink(nullptr);
        Nimbra::ResetPassSleep();
        platform::ClearSetting("info.ServiceLocatorHost");
        iap::Store::ReleaseInstance();
        kqf::MMapAlloc::SetFreeDiskSpaceSource(nullptr);
        fs::remove_all(mRoot);
    }

    virtual void BeforeInit() {}

    // Pushes a state and makes the push take effect.
    void Top(CGameState* state) {
        CStateMachine::GetGlobal().PopAll();
        CStateMachine::GetGlobal().Update(0);
        CStateMachine::GetGlobal().PushState(state);
        CStateMachine::GetGlobal().Update(0);
    }

    CPlayTimeSaveSection& PlayTime() {
        return static_cast<CPlayTimeSaveSection&>(
            CSaveManager::GetInstance()->Section(SAVE_PLAYTIME));
    }

    fs::path mRoot;
    CGame* mGame = nullptr;
    CScriptedOnlineManager* mOnline = nullptr;
};

}  // namespace

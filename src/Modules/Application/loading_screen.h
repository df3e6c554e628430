// The game's first screen and the screen it returns to for the title. With
// the boot on (the game's `boot` flag) it runs the boot sequence
// (boot_sequence.h) over the game's managers: the splash, the loading movie
// with its logo and percentage, the notices, the wait for the login and the
// save, the preload, then the main menu. Without it, it is the loading
// screen the demonstrations start on: it brings the demo scene of the
// mounted archives under the scene manager at once and stays on top.
// Owned by the global state machine; main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "boot_sequence.h"
#include "game_state.h"
#include "menu_base.h"

namespace vertix::video {
class ITexture;
}

class CGameBootHost;

class CLoadingScreen final : public CMenuBase {
public:
    // The scene file the loading screen builds.
    static constexpr const char* kSceneFile = "demo.bdae";
    static constexpr const char* kSplashPicture = "Ostrum_Logo_alone.png";
    // The movie's bitmap the language's logo replaces.
    static constexpr const char* kLogoBitmap = "NA_LoadingLogo.png";

    explicit CLoadingScreen(int32_t entryMode);
    ~CLoadingScreen() override;

    bool IsType(int32_t type) const override { return type == kStateLoadingScreen; }
    int32_t OnEnter() override;
    void OnExit() override;
    void OnResume() override;
    bool OnEvent(kqf::CoreEvent& event) override;
    void Update(int32_t deltaMs) override;
    void Render() override;
    void OnCommand(const char* command, const char* argument) override;

    int32_t EntryMode() const { return mEntryMode; }
    // Null unless the boot runs.
    CBootSequence* Boot() const { return mBoot.get(); }
    bool HasSplashPicture() const { return mSplash != nullptr; }
    // The demo scene of the archives into the scene manager, with a new
    // world (the boot's level preload, or at once without the boot). The
    // preload places the scene's camera at the hero's saved position before
    // the level streams.
    static void BuildDemoScene(bool preload = false);
    // Whether the last boot went on without a login: its online wait ran
    // out with no server answering. The main menu's first cloud check then
    // has no server copy to wait for.
    static bool& LoginGivenUp();
    // The notice the boot on top waits on: 1 for the age notice, 2 for the
    // version notes, 0 for none (no boot on top, another step, or a screen
    // queued to replace it: a session that took the server's copy starts
    // the boot again, and the notice up then belongs to the boot that goes).
    static int32_t NoticeUp();

private:
    // Tells the session's notifications whether this boot has handed over
    // to the main menu.
    void MarkHandOver();

    int32_t mEntryMode;
    std::unique_ptr<CGameBootHost> mHost;
    std::unique_ptr<CBootSequence> mBoot;
    vertix::video::ITexture* mSplash = nullptr;
};

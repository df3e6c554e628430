// The game's holder of one movie: every screen, the system popups and the
// HUD own one. It loads a packaged movie into a player of the UI runtime,
// advances, draws and feeds touches to it, and finds clips by dotted path.
// The first movie loaded starts the runtime with the game's host
// (swf_host.h); the last one unloaded shuts it down and deletes the host.
//
// The owner calls Unload before deleting a movie. Main thread only: the
// loaded-movie count and the text-refresh flag are plain globals.
#pragma once

#include <cstdint>
#include <string>

#include "ui/script/character_handle.h"
#include "ui/script/ref_counted.h"

namespace kqf {
struct CoreEvent;
}
namespace vertix::video {
class IVideoDriver;
}
namespace swf {
class Player;
class Root;
}  // namespace swf
class CGameState;

class CSwfMovie {
public:
    CSwfMovie();
    // Frees the file name only; the owner unloads first.
    ~CSwfMovie();
    CSwfMovie(const CSwfMovie&) = delete;
    CSwfMovie& operator=(const CSwfMovie&) = delete;

    // Loads "<base name>.xxx" of `name` (directories and extension dropped).
    // True when the player has a movie root: a missing or damaged file is
    // logged by the runtime, leaves a player without a movie (every later
    // call harmless, every handle empty) and answers false. Its text
    // fields named "STR_<table>_<key>" get their texts in the current
    // language (swf_host.h).
    bool Load(const char* name);
    // Advances by the application's last frame time; a ResetInput asked for
    // meanwhile is done when the advance has returned.
    void Update();
    // The same by a time of the caller's (a screen that keeps its own clock).
    void Advance(int32_t ms);
    void Render();
    // Touches only (216 began, 217 moved, 218 ended), one finger at a time.
    void HandleInput(const kqf::CoreEvent& event);
    void ResetInput();
    void Unload();
    // An empty handle when nothing matches or without a movie.
    swf::CharacterHandle FindCharacter(const char* path);
    // Calls a function of the movie's root clip, dropping its result;
    // nothing without a player or root.
    void CallRoot(const char* function, const swf::ASValue* args, int32_t count);

    // The packaged name the player was asked for.
    const std::string& GetFileName() const { return mFileName; }
    swf::Player* GetPlayer() const { return mPlayer.get(); }
    swf::Root* GetRoot() const { return mRoot; }
    float GetScaleX() const { return mScaleX; }
    float GetScaleY() const { return mScaleY; }
    int64_t GetActiveTouchId() const { return mActiveTouchId; }

    // The packaged name of a requested movie name.
    static std::string PackagedName(const char* name);
    // The application's last frame time in ms (the environment's in tests).
    static int32_t FrameTimeMs();
    // Movies with a player; 0 while the runtime is not running.
    static int32_t LoadedCount();
    static bool TextRefreshDone();
    // Cleared by the loading screen's entry and the options' hard reset.
    static void ClearTextRefreshDone();
    // The movie of a stacked screen (the environment's answer, else the
    // menu's screen movie), or null.
    static CSwfMovie* MovieOfState(CGameState* state);
    // A language change: the named fields of the topmost screen of every
    // screen type on the machine get the current language's texts, after
    // their fonts were mapped to its font files again when `remapFonts`.
    static void LocaliseScreens(bool remapFonts);
    // The refresh's default closing of the confirm boxes opened before it.
    static void CloseRefreshPopups();

    // Where the holder gets what lives above it, for tests and for the
    // layers that come later: the screen size (screen 0), the frame time in
    // ms, the video driver the runtime draws with, the popups to close at
    // the first text refresh and the movie of a stacked screen. Null
    // restores the game's own (the popups' confirm boxes; a menu's screen
    // movie).
    struct Environment {
        void (*screenSize)(int32_t& width, int32_t& height) = nullptr;
        int32_t (*frameTimeMs)() = nullptr;
        vertix::video::IVideoDriver* (*videoDriver)() = nullptr;
        void (*closeRefreshPopups)() = nullptr;
        CSwfMovie* (*movieOfState)(CGameState* state) = nullptr;
    };
    static void SetEnvironment(const Environment& environment);
    // The running game's own frame time and video driver, which the game
    // hands over when it starts; an environment's null entries fall back to
    // them, and without them a frame takes no time and there is no driver.
    static void SetGameEnvironment(int32_t (*frameTimeMs)(),
                                   vertix::video::IVideoDriver* (*videoDriver)());

private:
    void StartRuntime();
    static void ShutdownRuntime();
    void RefreshTexts();

    float mScaleX = 0;
    float mScaleY = 0;
    int64_t mActiveTouchId = -1;
    bool mInUpdate = false;
    bool mResetPending = false;
    swf::RefPtr<swf::Player> mPlayer;
    std::string mFileName;
    swf::Root* mRoot = nullptr;
};

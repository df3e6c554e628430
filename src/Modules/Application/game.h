// The game as the application object drives it: created in the
// application's Init, started on the first frame once the engine device
// exists, stepped and drawn every later frame, paused and resumed by the
// lifecycle events, destroyed at teardown.
//
// The game's own start-up, frame and shutdown are not written yet; until they
// are, the program installs a maker for a stand-in game (the demo scene), and
// tests install their own.
#pragma once

#include <cstdint>

class CGame {
public:
    using Maker = CGame* (*)();

    virtual ~CGame() = default;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // Which game Create makes; null makes none.
    static void SetMaker(Maker maker);
    // Makes the game singleton when none exists and records the launch time
    // of day; null when no game can be made.
    static CGame* Create();
    // The game, null before Create and after Destroy.
    static CGame* GetInstance();
    // Shuts the game down, deletes it, then clears and deletes the game-flow
    // state machine. Nothing without a game.
    static void Destroy();

    // The first frame, after the engine device was made (it may be missing
    // when its creation failed).
    virtual void Init() = 0;
    virtual void Update(int32_t deltaMs) = 0;
    virtual void Render() = 0;
    // Before the game is deleted.
    virtual void Shutdown() {}
    // The framework's current orientation, every frame it is known.
    virtual void OnOrientationChanged(int32_t orientation) { (void)orientation; }

    virtual void PauseGame() { mPaused = true; }
    virtual void ResumeGame() { mPaused = false; }
    bool IsPaused() const { return mPaused; }

protected:
    CGame() = default;

private:
    bool mPaused = false;
};

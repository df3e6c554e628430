// What the application object needs of the game's other parts while they
// are not written yet: the cut-scene movie player, launch tracking and the
// current level. Each is reached through
// a slot that stays empty (so the application's calls do nothing) until the
// part that provides it is installed; tests install recording versions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include "session_utilities.h"

#include "online_manager.h"

// Process-wide flags shared by the lifecycle handler, the movie-player
// listener and the orientation check.
struct SApplicationFlags {
    bool movieFinished = true;
    bool rotationFree = true;
    bool movieStarted = false;
    bool movieInterrupted = false;
    int32_t landscapeAngle = 90;
    bool willTerminate = false;
    bool keepAliveSent = false;
    // Seconds since local midnight at the last start or resume.
    int32_t launchTimeOfDay = 0;
};
SApplicationFlags& ApplicationFlags();
// Back to the initial values (a new session, and tests).
void ResetApplicationFlags();

// The full-screen movie player of the cut-scenes.
class IMoviePlayer {
public:
    virtual ~IMoviePlayer() = default;
    // Continues (starts) playback.
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Removes the playback observers and dismisses the player.
    virtual void Close() = 0;
    // Starts the interrupted movie again from its stored name and options.
    virtual void Update() = 0;
};

namespace MoviePlayer {
// The player in use, or null; the caller keeps ownership.
void SetCurrent(IMoviePlayer* player);
IMoviePlayer* GetCurrent();
// Each does nothing while no player exists.
void Play();
void Stop();
void Close();
void Update();
}  // namespace MoviePlayer

// TrackLaunch and its tracker are the session utilities' (session_utilities.h).

// Whether the game server facade exists (made with the server manager at
// start-up; the loopback session has none).
bool ServerFacadeExists();
void SetServerFacadeExists(bool exists);

// The current level, at most one.
class CLevel {
public:
    virtual ~CLevel() = default;
    // The level in use, or null; the caller keeps ownership.
    static void SetCurrent(CLevel* level);
    static CLevel* GetCurrent();

    // Visual effects pause and resume with the app.
    virtual void OnBackground() = 0;
    virtual void OnForeground() = 0;
    // The streamed city follows the active camera.
    virtual void SetStreamingCameraPosition(float x, float y, float z) = 0;
    // The level's own pause stops the world step.
    virtual bool IsPaused() const { return false; }
    virtual bool IsStopped() const { return false; }
    // The two command texts the statistics overlay shows.
    virtual std::string CommandStatus() const { return std::string(); }
    virtual std::string CommandScreen() const { return mCommandScreen; }
    // The HUD's fades write theirs here.
    void SetCommandScreen(const char* text) { mCommandScreen = text; }
    // Waits for the level's pending loading task, then publishes the
    // frame's objects.
    virtual void FinishFrame() {}

private:
    std::string mCommandScreen;
};

// The device's own music player (the one the user plays their library
// with). Nobody plays music on this host, so its state is the setting
// "music.playing" (default off) until a test or the program sets it.
#pragma once

#include <cstdint>

namespace platform {

enum MusicPlaybackState : int32_t {
    kMusicStopped = 0,
    kMusicPlaying = 1,
    kMusicPaused = 2,
};

int32_t DeviceMusicPlaybackState();
void SetDeviceMusicPlaybackState(int32_t state);
// Pauses the player when it plays; counts the pauses for tests.
void PauseDeviceMusic();
uint32_t DeviceMusicPauseCount();
// Back to the setting's state, no pauses counted.
void ResetDeviceMusic();

}  // namespace platform

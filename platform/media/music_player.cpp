/*
 * Holds the music state in one atomic value, filled from the setting at the first query and then
 * kept until a set, a pause or a reset.
 */
#include "platform/music_player.h"

#include <atomic>

#include "platform/settings.h"

namespace platform {
namespace {

// -1: not set yet, read from the setting at the first query.
std::atomic<int32_t> gState{-1};
std::atomic<uint32_t> gPauses{0};

}  // namespace

int32_t DeviceMusicPlaybackState() {
    int32_t state = gState.load();
    if (state < 0) {
        state = GetSettingBool("music.playing", false) ? kMusicPlaying : kMusicStopped;
        gState.store(state);
    }
    return state;
}

void SetDeviceMusicPlaybackState(int32_t state) {
    // Negative states become stopped, because -1 is reserved for "not set yet".
    gState.store(state < 0 ? kMusicStopped : state);
}

void PauseDeviceMusic() {
    // Asked through the query so that an unread setting counts too.
    if (DeviceMusicPlaybackState() == kMusicPlaying) {
        gState.store(kMusicPaused);
        gPauses.fetch_add(1);
    }
}

uint32_t DeviceMusicPauseCount() {
    return gPauses.load();
}

void ResetDeviceMusic() {
    gState.store(-1);
    gPauses.store(0);
}

}  // namespace platform

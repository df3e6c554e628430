// The demo's overlay movie, run headless: the UI runtime's player loads
// overlay.swf through a host whose one file opener reads the game's file
// system, and the game's frame advances it by the framework's frame time.
// Its traces go to the console; nothing is drawn yet.
#pragma once

#include <cstdint>

namespace vertix::io {
class CFileSystem;
}

// Loads the movie into a player placed in a screen of that size; false
// (with a console line) when the movie or the viewport cannot be used. A
// movie already running is stopped first.
bool StartDemoOverlayMovie(vertix::io::CFileSystem* files, const char* name, int32_t screenWidth,
                           int32_t screenHeight);
// Advances the running movie by the frame's milliseconds; nothing without one.
void UpdateDemoOverlayMovie(int32_t deltaMs);
// Lets the movie, its player and the host go.
void StopDemoOverlayMovie();
bool DemoOverlayMovieRunning();
